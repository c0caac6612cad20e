// UI widgets under the root "Canvas": rectangles laid out by anchors, texts, images, sliders,
// and the pointer dispatch that turns fingers into presses and releases on them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"

namespace ud {

/// An axis-aligned rectangle; x, y is the bottom-left corner.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Vec2 center() const { return {x + w / 2, y + h / 2}; }
  bool overlaps(const Rect& o) const {
    return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
};

/// The layout of a UI object inside its parent's rectangle. The object's local position (x, y)
/// is the offset of its pivot from its anchor point; its local scale scales it about the pivot.
class UIRect : public Component {
 public:
  /// Size in canvas units; where the anchors are apart, added to the span between them.
  Vec2 size{100, 100};
  /// Anchors as fractions of the parent's rectangle (0, 0 bottom left; 1, 1 top right).
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  /// The point of the rectangle that the position places, as fractions of its size.
  Vec2 pivot{0.5f, 0.5f};
  /// True when the rectangle takes pointer input (and so blocks what lies under it).
  bool raycast_target = false;

  /// Anchors both corners at one point of the parent (fractions 0..1).
  void anchor(Vec2 at) { anchor_min = anchor_max = at; }
  /// Stretches over the whole parent, with `inset` canvas units on every side.
  void stretch(float inset = 0) {
    anchor_min = {0, 0};
    anchor_max = {1, 1};
    size = {-2 * inset, -2 * inset};
  }
  /// The laid-out rectangle in canvas units (the Canvas is 0, 0 to its reference size).
  Rect canvas_rect() const;
  /// The laid-out rectangle in screen pixels.
  Rect screen_rect() const;
};

/// The UI root: its rectangle is the reference resolution, scaled to fit the screen at 16:9
/// with bars where the screen is wider or taller.
class Canvas : public Component {
 public:
  Vec2 reference{1280, 720};
  /// Canvas units to screen pixels.
  float scale() const;
  /// The canvas's area on the screen, in pixels.
  Rect screen_area() const;
  Vec2 to_screen(Vec2 canvas_point) const;
  Vec2 to_canvas(Vec2 screen_point) const;

 protected:
  void on_create() override;
  void on_destroy() override;
};

/// The UI input dispatcher's settings, on the scene object "EventSystem".
class EventSystem : public Component {
 public:
  /// How far, in screen pixels, a finger must move before a press becomes a drag.
  int pixel_drag_threshold = 10;

 protected:
  void on_create() override;
  void on_destroy() override;
};

enum class TextAlign { Left, Center, Right };

/// A text label filling its object's rectangle.
class Text : public Component {
 public:
  std::string text;
  /// Font size in canvas units at the reference resolution.
  float font_size = 28;
  Color color{1, 1, 1, 1};
  TextAlign align = TextAlign::Center;
  bool bold = false;
};

enum class FillOrigin { Left, Right, Bottom, Top };

/// A coloured image filling its object's rectangle; `fill_amount` shows a part of it.
class Image : public Component {
 public:
  Color color{1, 1, 1, 1};
  /// Part shown, 0..1, from `fill_origin` (a health bar empties towards it).
  float fill_amount = 1;
  FillOrigin fill_origin = FillOrigin::Left;
  /// Resource path of the picture; empty draws a plain rectangle in `color`.
  std::string sprite;
  /// Corner radius in canvas units for plain rectangles.
  float corner_radius = 0;
};

/// A press or release that the UI delivers to a component.
struct PointerEvent {
  int finger_id = 0;
  /// Screen pixels.
  Vec2 position;
  /// Where the finger went down.
  Vec2 press_position;
  /// True once the finger moved past the drag threshold since it went down.
  bool dragging = false;
};

/// Implemented by components that react to fingers on their object's rectangle. The UI sends a
/// press to the topmost live, enabled rectangle that takes pointer input (or the nearest object
/// above it with a handler), and the moves and the release of that finger to the same handler.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void on_pointer_down(const PointerEvent&) {}
  virtual void on_pointer_drag(const PointerEvent&) {}
  virtual void on_pointer_up(const PointerEvent&) {}
};

/// A horizontal slider; a finger on it sets the value from its position.
class Slider : public Component, public PointerHandler {
 public:
  float value = 0;
  float min_value = 0;
  float max_value = 1;
  /// Sets the value, clamped to min..max.
  void set_value(float v);
  /// The value as a fraction 0..1 of the range.
  float normalized() const;

  void on_pointer_down(const PointerEvent& e) override;
  void on_pointer_drag(const PointerEvent& e) override;

 private:
  void set_from_screen(Vec2 p);
};

/// The UI as a whole: the canvas, hit testing and the pointer dispatch.
class UI {
 public:
  /// The canvas (the first one that is not destroyed, live ones first), or nullptr.
  Canvas* canvas() const;
  /// The event system chosen the same way, or nullptr (the drag threshold then is 10 pixels).
  EventSystem* event_system() const;
  int drag_threshold() const {
    EventSystem* e = event_system();
    return e ? e->pixel_drag_threshold : 10;
  }
  /// The topmost live, enabled rectangle taking pointer input at a screen point, or nullptr.
  UIRect* hit_test(Vec2 screen_point) const;
  /// The objects under the canvas in drawing order (sibling order, depth first), live only.
  std::vector<SceneObject*> draw_order() const;

  /// A finger holding a press on the object whose component took it.
  struct HeldPress {
    int finger_id;
    const SceneObject* object;
  };
  /// The presses held now on objects that are still there, in the order the fingers went down
  /// (for the pressed look).
  std::vector<HeldPress> held_presses() const {
    std::vector<HeldPress> out;
    for (const Press& p : presses_)
      if (const SceneObject* o = p.target.get()) out.push_back({p.finger_id, o});
    return out;
  }
  /// Binds a control to buttons by name: the control going down presses the first of them that
  /// is live and not covered, as a finger on its centre would, and going up releases it. A
  /// button bound to an action (Fire to Flashbang) takes no menu focus; Confirm's buttons do.
  void bind(Control c, std::vector<std::string> names) { bindings_[static_cast<size_t>(c)] = std::move(names); }
  /// The button the menu focus is on while it is live and not covered, else nullptr.
  SceneObject* focused() const;
  /// Puts the focus on `object` (nullptr: none).
  void set_focus(SceneObject* object) { focus_ = object; }
  /// What the focus may land on now, in drawing order: live, enabled, uncovered rectangles that
  /// take the finger and have a handler, except the buttons bound to an action.
  std::vector<SceneObject*> focusable() const;

  /// Sets the language texts are drawn in, by the game's code ("en", "kr", "th", ...).
  void set_text_language(std::string code) { text_language_ = std::move(code); }
  /// The language texts are drawn in; "en" until set.
  const std::string& text_language() const { return text_language_; }

 private:
  friend class Engine;
  friend class Canvas;
  friend class EventSystem;
  /// Delivers the frame's touch events to the handlers.
  void dispatch(const std::vector<InputEvent>& events);
  void forget(SceneObject* object);
  void control(const InputEvent& e);
  void move_focus(Control direction);
  bool press(int finger_id, UIRect& hit, Vec2 position);
  void release(size_t press_index, Vec2 position);

  // A finger outlives what it pressed: the press holds both by reference.
  struct Press {
    int finger_id;
    Ref<SceneObject> target;
    Ref<Component> handler;
    Vec2 press_position;
    bool dragging;
  };
  std::vector<Canvas*> canvases_;
  std::vector<EventSystem*> event_systems_;
  std::vector<Press> presses_;
  std::array<std::vector<std::string>, kControlCount> bindings_;
  Ref<SceneObject> focus_;
  std::string text_language_ = "en";
};

}  // namespace ud
