// UI layout by anchors, the canvas's fit to the screen, hit testing and the pointer dispatch.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ui.h"

namespace ud {
namespace {
// The rectangle and accumulated scale of an object in canvas units.
void layout(const SceneObject& o, Rect& rect, Vec2& scale) {
  // The recursion up the parents ends at a Canvas, which starts afresh from its reference size
  // whatever lies above it.
  if (const Canvas* c = o.get<Canvas>()) {
    rect = {0, 0, c->reference.x, c->reference.y};
    scale = {1, 1};
    return;
  }
  // Used as it stands only for a top object when there is no canvas at all.
  Rect parent{0, 0, 1280, 720};
  Vec2 pscale{1, 1};
  if (o.parent()) {
    layout(*o.parent(), parent, pscale);
  } else if (Canvas* c = o.engine().ui().canvas()) {
    parent = {0, 0, c->reference.x, c->reference.y};
  }
  const UIRect* r = o.get<UIRect>();
  if (!r) {
    // A plain object in the UI passes its parent's rectangle on, moved and scaled.
    Vec3 p = o.local_position();
    Vec3 s = o.local_scale();
    // Width and height stay the parent's; the object's own scale reaches its children only through
    // `scale`.
    rect = {parent.x + p.x * pscale.x, parent.y + p.y * pscale.y, parent.w, parent.h};
    scale = {pscale.x * s.x, pscale.y * s.y};
    return;
  }
  // Anchors are fractions of the parent's rectangle. In a parent 1280 wide, anchors 0 and 1 with
  // size -40 give a width of 1240; both at 0.5 with size 200 give 200, placed about x 640.
  float ax0 = parent.x + r->anchor_min.x * parent.w, ax1 = parent.x + r->anchor_max.x * parent.w;
  float ay0 = parent.y + r->anchor_min.y * parent.h, ay1 = parent.y + r->anchor_max.y * parent.h;
  Vec3 s = o.local_scale();
  Vec3 p = o.local_position();
  float w = ((ax1 - ax0) + r->size.x * pscale.x) * s.x;
  float h = ((ay1 - ay0) + r->size.y * pscale.y) * s.y;
  // The pivot point is placed first and the rectangle laid around it: a pivot of 0.5 at 640 with
  // width 200 starts at 540. Scaling therefore leaves the pivot where it is.
  float px = ax0 + (ax1 - ax0) * r->pivot.x + p.x * pscale.x;
  float py = ay0 + (ay1 - ay0) * r->pivot.y + p.y * pscale.y;
  rect = {px - r->pivot.x * w, py - r->pivot.y * h, w, h};
  scale = {pscale.x * s.x, pscale.y * s.y};
}

void collect_draw_order(SceneObject& o, std::vector<SceneObject*>& out) {
  // An object that is not live hides its whole branch. Parents come before their children, so what
  // is later in the list lies on top.
  if (!o.live()) return;
  out.push_back(&o);
  for (SceneObject* c : o.children()) collect_draw_order(*c, out);
}
}  // namespace

Rect UIRect::canvas_rect() const {
  Rect r;
  Vec2 s;
  layout(object(), r, s);
  return r;
}

Rect UIRect::screen_rect() const {
  Rect r = canvas_rect();
  Canvas* c = engine().ui().canvas();
  // Without a canvas there is nothing to convert by, and canvas units are returned as they are.
  if (!c) return r;
  Vec2 a = c->to_screen({r.x, r.y});
  float k = c->scale();
  return {a.x, a.y, r.w * k, r.h * k};
}

float Canvas::scale() const {
  const DisplaySettings& d = engine().display();
  // The smaller ratio keeps the whole reference on screen. A 1280 x 720 reference on a 1920 x 1200
  // display gets min(1.5, 1.67) = 1.5.
  return std::min(static_cast<float>(d.width) / reference.x, static_cast<float>(d.height) / reference.y);
}

Rect Canvas::screen_area() const {
  const DisplaySettings& d = engine().display();
  float k = scale();
  float w = reference.x * k, h = reference.y * k;
  // Centred, with the spare room split between both sides: in that example the area is 1920 x 1080
  // and starts at y 60.
  return {(static_cast<float>(d.width) - w) / 2, (static_cast<float>(d.height) - h) / 2, w, h};
}

Vec2 Canvas::to_screen(Vec2 p) const {
  Rect a = screen_area();
  return {a.x + p.x * scale(), a.y + p.y * scale()};
}

// The inverse of to_screen; a point in the margins comes out outside the reference rectangle.
Vec2 Canvas::to_canvas(Vec2 p) const {
  Rect a = screen_area();
  float k = scale();
  return {(p.x - a.x) / k, (p.y - a.y) / k};
}

void Canvas::on_create() { engine().ui().canvases_.push_back(this); }
void Canvas::on_destroy() { std::erase(engine().ui().canvases_, this); }
void EventSystem::on_create() { engine().ui().event_systems_.push_back(this); }
void EventSystem::on_destroy() { std::erase(engine().ui().event_systems_, this); }

namespace {
// During a scene change the old one is still there until the end of the frame.
template <class T>
T* pick(const std::vector<T*>& all) {
  // The first live one wins, else the first not destroyed, else null. Callers must allow for null.
  T* fallback = nullptr;
  for (T* t : all) {
    if (t->object().destroyed()) continue;
    if (t->object().live()) return t;
    if (!fallback) fallback = t;
  }
  return fallback;
}
}  // namespace

Canvas* UI::canvas() const { return pick(canvases_); }
EventSystem* UI::event_system() const { return pick(event_systems_); }

void Slider::set_value(float v) { value = std::clamp(v, min_value, max_value); }

float Slider::normalized() const {
  // An empty or reversed range gives 0, which also avoids dividing by zero.
  return max_value > min_value ? (value - min_value) / (max_value - min_value) : 0;
}

void Slider::set_from_screen(Vec2 p) {
  const UIRect* r = object().get<UIRect>();
  if (!r) return;
  Rect s = r->screen_rect();
  // A slider from x 100, 200 wide and ranging 0..10, pressed at x 150 gives t = 0.25 and the value
  // 2.5. Beyond the ends t is clamped, so a drag may leave the rectangle.
  float t = s.w > 0 ? (p.x - s.x) / s.w : 0;
  set_value(min_value + std::clamp(t, 0.0f, 1.0f) * (max_value - min_value));
}

void Slider::on_pointer_down(const PointerEvent& e) { set_from_screen(e.position); }
void Slider::on_pointer_drag(const PointerEvent& e) { set_from_screen(e.position); }

std::vector<SceneObject*> UI::draw_order() const {
  std::vector<SceneObject*> out;
  if (Canvas* c = canvas()) collect_draw_order(c->object(), out);
  return out;
}

UIRect* UI::hit_test(Vec2 p) const {
  UIRect* hit = nullptr;
  for (SceneObject* o : draw_order()) {
    UIRect* r = o->get<UIRect>();
    // No early exit: the last match in draw order is the topmost.
    if (r && r->raycast_target && r->enabled() && r->screen_rect().contains(p)) hit = r;
  }
  return hit;
}

namespace {
// The fingers a control presses with: out of the way of real fingers and of the look finger.
constexpr int kControlFinger = kLookFinger + 1;

// Rests on the order of the enum: the controls before Confirm are the actions. control() likewise
// takes FocusNext and everything after it as focus moves.
bool is_action(Control c) { return static_cast<int>(c) < static_cast<int>(Control::Confirm); }

// True when the rectangle takes the finger at its centre, itself or through a child.
bool uncovered(const UI& ui, const UIRect& r) {
  // Climbs from the topmost hit to look for `r`. A label on a button does not cover it, whereas a
  // panel from another branch does.
  const UIRect* top = ui.hit_test(r.screen_rect().center());
  for (const SceneObject* o = top ? &top->object() : nullptr; o; o = o->parent())
    if (o == &r.object()) return true;
  return false;
}

PointerHandler* handler_of(SceneObject& o, Component*& owner) {
  // PointerHandler is reached by a cast across from Component, so the component is handed back as
  // well: a press keeps that one and can tell when it is gone. `owner` is set only on success.
  for (Component* c : o.get_all<Component>())
    if (auto* h = dynamic_cast<PointerHandler*>(c); h && c->active_and_enabled()) {
      owner = c;
      return h;
    }
  return nullptr;
}

bool takes_fingers(const SceneObject& o) {
  const UIRect* r = o.get<UIRect>();
  return r && r->raycast_target && r->enabled();
}
}  // namespace

bool UI::press(int finger_id, UIRect& hit, Vec2 position) {
  // The press goes to the nearest object, from the hit one upwards, that handles fingers.
  for (SceneObject* o = &hit.object(); o; o = o->parent()) {
    Component* owner = nullptr;
    PointerHandler* handler = handler_of(*o, owner);
    if (!handler) continue;
    // Recorded before the handler is called, so that a forget() from inside it finds the press.
    presses_.push_back({finger_id, o, owner, position, false});
    handler->on_pointer_down({finger_id, position, position, false});
    return true;
  }
  return false;
}

void UI::release(size_t index, Vec2 position) {
  // Copied and erased before the handler runs, since it may change presses_ and make the index
  // stale.
  Press p = presses_[index];
  presses_.erase(presses_.begin() + static_cast<std::ptrdiff_t>(index));
  Component* owner = p.handler.get();
  if (!owner) return;
  // A finger that jumped past the threshold with no move event in between still counts as a drag.
  if (!p.dragging && (position - p.press_position).length() >= static_cast<float>(drag_threshold()))
    p.dragging = true;
  if (owner->active_and_enabled())
    dynamic_cast<PointerHandler*>(owner)->on_pointer_up({p.finger_id, position, p.press_position, p.dragging});
}

SceneObject* UI::focused() const {
  SceneObject* o = focus_.get();
  // Checked anew at each call. focus_ itself is kept, so an object that was only covered has the
  // focus again once the cover goes.
  if (!o || !o->live() || !takes_fingers(*o) || !uncovered(*this, *o->get<UIRect>())) return nullptr;
  return o;
}

std::vector<SceneObject*> UI::focusable() const {
  std::vector<SceneObject*> out;
  for (SceneObject* o : draw_order()) {
    if (!takes_fingers(*o)) continue;
    // Objects bound by name to an action are left out of the focus order; their own control
    // presses them.
    bool bound = false;
    for (int c = 0; c < kControlCount && !bound; ++c)
      if (is_action(static_cast<Control>(c)))
        for (const std::string& name : bindings_[static_cast<size_t>(c)]) bound = bound || name == o->name();
    if (bound || !uncovered(*this, *o->get<UIRect>())) continue;
    bool handled = false;
    // Looks upwards as press() does, so an object counts when pressing it would reach some
    // handler.
    for (SceneObject* p = o; p && !handled; p = p->parent()) {
      Component* owner = nullptr;
      handled = handler_of(*p, owner) != nullptr;
    }
    if (handled) out.push_back(o);
  }
  return out;
}

void UI::move_focus(Control c) {
  const std::vector<SceneObject*> all = focusable();
  if (all.empty()) return;
  SceneObject* now = focused();
  auto at = std::find(all.begin(), all.end(), now);
  // With no usable focus, the first move in any direction only lands on the first object in draw
  // order.
  if (!now || at == all.end()) {
    focus_ = all.front();
    return;
  }
  if (c == Control::FocusNext || c == Control::FocusPrevious) {
    size_t i = static_cast<size_t>(at - all.begin());
    // Adding size - 1 steps back without going below zero in unsigned arithmetic: of three, index
    // 0 goes to (0 + 2) % 3 = 2.
    i = c == Control::FocusNext ? (i + 1) % all.size() : (i + all.size() - 1) % all.size();
    focus_ = all[i];
    return;
  }
  const Vec2 dir = c == Control::FocusUp     ? Vec2{0, 1}
                   : c == Control::FocusDown ? Vec2{0, -1}
                   : c == Control::FocusLeft ? Vec2{-1, 0}
                                             : Vec2{1, 0};
  const Vec2 from = now->get<UIRect>()->screen_rect().center();
  SceneObject* best = nullptr;
  float best_score = 0;
  for (SceneObject* o : all) {
    if (o == now) continue;
    const Vec2 d = o->get<UIRect>()->screen_rect().center() - from;
    const float along = d.x * dir.x + d.y * dir.y;
    // Must lie at least one pixel ahead, which rules out objects level with or behind the focus.
    if (along < 1) continue;
    // Straight on beats nearer but off to the side.
    const float score = along + 2 * std::fabs(d.x * dir.y - d.y * dir.x);
    if (!best || score < best_score) {
      best = o;
      best_score = score;
    }
  }
  // With nothing in that direction the focus stays; only next and previous wrap round.
  if (best) focus_ = best;
}

void UI::control(const InputEvent& e) {
  // Each control has a finger of its own, so several can be held at once and each release finds
  // its own press.
  const int finger = kControlFinger + static_cast<int>(e.control);
  auto held = std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.finger_id == finger; });
  if (!e.down) {
    // Released where it was pressed, so the distance is zero and no drag comes of it.
    if (held != presses_.end()) release(static_cast<size_t>(held - presses_.begin()), held->press_position);
    return;
  }
  if (e.control >= Control::FocusNext) {
    move_focus(e.control);
    return;
  }
  if (held != presses_.end()) presses_.erase(held);  // its release was never seen
  UIRect* target = nullptr;
  // Confirm presses the focused object and falls back on its bound names when there is none.
  if (e.control == Control::Confirm)
    if (SceneObject* f = focused()) target = f->get<UIRect>();
  if (!target)
    for (const std::string& name : bindings_[static_cast<size_t>(e.control)]) {
      for (SceneObject* o : draw_order())
        if (o->name() == name && takes_fingers(*o) && uncovered(*this, *o->get<UIRect>())) {
          target = o->get<UIRect>();
          break;
        }
      if (target) break;
    }
  // The centre is the very point that uncovered() has tested.
  if (target) press(finger, *target, target->screen_rect().center());
}

void UI::dispatch(const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::Control) {
      control(e);
      continue;
    }
    if (e.kind != InputEvent::Kind::Touch) continue;
    auto press_it = std::find_if(presses_.begin(), presses_.end(),
                                 [&](const Press& p) { return p.finger_id == e.finger_id; });
    if (e.phase == TouchPhase::Began) {
      // A finger that begins again replaces its old press, whose handler gets no on_pointer_up.
      if (press_it != presses_.end()) presses_.erase(press_it);
      if (UIRect* hit = hit_test(e.position)) press(e.finger_id, *hit, e.position);
      continue;
    }
    // This finger did not go down on a handler, so its moves and release are not the UI's.
    if (press_it == presses_.end()) continue;
    Component* owner = press_it->handler.get();
    if (!owner) {
      // Removed (or its object destroyed) while the finger was down: the rest of this press
      // goes nowhere.
      log_warning("ui: finger " + std::to_string(e.finger_id) + " lost the handler it pressed; its " +
                  (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled ? "release" : "move") +
                  " is ignored");
      presses_.erase(press_it);
      continue;
    }
    if (e.phase == TouchPhase::Moved || e.phase == TouchPhase::Stationary) {
      // Once set, dragging stays set even if the finger comes back. Moves below the threshold are
      // not passed on.
      if (!press_it->dragging &&
          (e.position - press_it->press_position).length() >= static_cast<float>(drag_threshold()))
        press_it->dragging = true;
      // The handler may change presses_, so press_it must not be used after this call.
      if (press_it->dragging && owner->active_and_enabled())
        dynamic_cast<PointerHandler*>(owner)->on_pointer_drag({e.finger_id, e.position, press_it->press_position, true});
      continue;
    }
    // An ended and a cancelled touch both come here.
    release(static_cast<size_t>(press_it - presses_.begin()), e.position);
  }
}

void UI::forget(SceneObject* object) {
  // Drops presses that began on the object, are handled by it, or have lost their handler, without
  // calling on_pointer_up.
  std::erase_if(presses_, [&](const Press& p) {
    const Component* h = p.handler.get();
    return !h || p.target.id() == object->id() || &h->object() == object;
  });
}

}  // namespace ud
