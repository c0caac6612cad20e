// Building blocks of the screens at the 1280 x 720 reference: placed rectangles, labels from the
// language tables, buttons reporting to the controller, popups over a dim backdrop, the theme.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"
#include "ui/button_script.h"

namespace ud::content {

namespace theme {
inline constexpr Color kBackdrop{0.05f, 0.05f, 0.06f, 1};  // a screen that hides the level
inline constexpr Color kDim{0, 0, 0, 0.7f};                    // a popup's backdrop
inline constexpr Color kPanel{0.11f, 0.11f, 0.13f, 1};
inline constexpr Color kPlate{0.17f, 0.17f, 0.2f, 0.9f};
inline constexpr Color kAction{0.62f, 0.1f, 0.08f, 1};  // the main action of a screen
inline constexpr Color kQuiet{0.27f, 0.28f, 0.31f, 1};  // back, close, cancel
inline constexpr Color kGood{0.14f, 0.46f, 0.22f, 1};   // rewards, buying
inline constexpr Color kLabel{0.95f, 0.93f, 0.88f, 1};
inline constexpr Color kMuted{0.68f, 0.68f, 0.7f, 1};
inline constexpr Color kGold{1.0f, 0.79f, 0.22f, 1};
inline constexpr Color kBlood{0.86f, 0.12f, 0.08f, 1};
}  // namespace theme

/// Where a rectangle goes in its parent: `anchor` is the point of the parent it hangs from and
/// also the point of the rectangle placed there, so `offset` runs inwards from that edge or
/// corner ({0, 1} and {24, -16}: 24 units right of the left edge, 16 below the top).
struct At {
  Vec2 anchor{0.5f, 0.5f};
  Vec2 offset;
  Vec2 size{100, 100};
};
/// Centred in the parent, moved by `offset`.
inline At centre(Vec2 offset, Vec2 size) { return {{0.5f, 0.5f}, offset, size}; }

/// Gives `o` a rectangle placed as `at` says; it takes no finger.
UIRect& place(SceneObject& o, const At& at);
/// An empty container spanning its parent.
SceneObject& group(Engine& e, std::string name, SceneObject& parent);
/// A plain coloured rectangle.
Image& plate(Engine& e, std::string name, SceneObject& parent, const At& at, Color color,
             float corner_radius = 10);
/// A full-parent rectangle of `color` that takes the finger, so nothing under it can be pressed.
Image& blocker(Engine& e, std::string name, SceneObject& parent, Color color);
/// A label showing text `text_index` of the language tables (kept current by a LANGUAGE_Script);
/// text_index -1 makes a label that the game's code writes, with no LANGUAGE_Script.
Text& label(Engine& e, std::string name, SceneObject& parent, const At& at, int text_index,
            float font_size, Color color = theme::kLabel, TextAlign align = TextAlign::Center);
/// The same label spanning its parent with `inset` units on every side.
Text& fill_label(Engine& e, std::string name, SceneObject& parent, int text_index, float font_size,
                 float inset = 6, Color color = theme::kLabel);
/// A button: a rectangle taking the finger, its look, and a Button_Script reporting the object's
/// name to `operation` with a click on release. Its label goes under it ("<name>_Label").
Button_Script& button(Engine& e, std::string name, SceneObject& parent, const At& at,
                      SceneObject& operation, Color color);
/// A button with a label of text `text_index` across it.
Button_Script& text_button(Engine& e, std::string name, SceneObject& parent, const At& at,
                           SceneObject& operation, Color color, int text_index, float font_size);
/// A round gold coin.
Image& coin(Engine& e, std::string name, SceneObject& parent, const At& at);
/// A popup: a hidden full-screen object over a dim backdrop that takes every finger, holding a
/// centred box of `box_size` ("<name>_Box"), returned through `box`.
SceneObject& popup(Engine& e, std::string name, SceneObject& parent, Vec2 box_size, SceneObject*& box);

/// The banner's strip at the top centre of every screen (the standard banner, 320 x 50), and
/// the room the play screen's status leaves under the top edge for it.
inline constexpr Vec2 kBannerSize{320, 50};
inline constexpr float kBannerRoom = 54;

/// The heights, in canvas units, that the play screen keeps free along both its sides: its
/// combat buttons end below, its status starts above, and the off-screen arrow runs between.
inline constexpr float kSideBandBottom = 340;
inline constexpr float kSideBandTop = 600;

/// The room the popups leave for their buttons along the bottom of their box.
inline constexpr float kPopupButtonBottom = 26;
inline constexpr Vec2 kPopupButton{260, 88};

}  // namespace ud::content
