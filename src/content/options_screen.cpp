// The options screen, over the main menu or, with its give-up button, as the pause screen:
// the sound and aiming-sensitivity sliders, the version, and the buttons along the bottom.
#include <string>

#include "content/layout.h"
#include "content/scene_parts.h"
#include "ui/text_ids.h"
#include "flow/gameplay_script.h"

namespace ud::content {
namespace {

// A slider 0..1 over the whole rectangle, which takes the finger; the engine draws its track,
// fill and handle from the value, so it needs no images of its own.
Slider& slider(Engine& e, const std::string& name, SceneObject& parent, const At& at) {
  SceneObject& o = e.create(name, &parent);
  place(o, at).raycast_target = true;
  auto& s = o.add<Slider>();
  s.min_value = 0;
  s.max_value = 1;
  s.value = 0.5f;
  return s;
}

}  // namespace

void build_options_screen(ScreenBuild& s) {
  Engine& e = s.engine;
  SceneObject* box = nullptr;
  SceneObject& screen = popup(e, "Option_UI", s.canvas, {820, 560}, box);
  s.gameplay.Option_UI_OJ = &screen;

  label(e, "Option_Title", *box, {{0.5f, 1}, {0, -24}, {600, 60}}, text::kOptionsTitle, 44).bold = true;
  label(e, "Sound_Caption", *box, {{0, 1}, {40, -150}, {240, 56}}, text::kSound, 30, theme::kLabel,
        TextAlign::Left);
  s.gameplay.Sound_Slider = &slider(e, "Sound_Slider", *box, {{1, 1}, {-40, -150}, {460, 56}});
  label(e, "Sensitivity_Caption", *box, {{0, 1}, {40, -250}, {240, 56}}, text::kSensitivity, 30,
        theme::kLabel, TextAlign::Left);
  s.gameplay.Control_Slider = &slider(e, "Control_Slider", *box, {{1, 1}, {-40, -250}, {460, 56}});
  s.gameplay.Version_Text =
      &label(e, "Version_Text", *box, {{0.5f, 0}, {0, 140}, {400, 36}}, -1, 22, theme::kMuted);

  Button_Script& give_up = text_button(e, "GIVEUP_Button", *box, {{0, 0}, {40, kPopupButtonBottom}, {300, 88}},
                                       s.operation, theme::kAction, text::kGiveUp, 32);
  s.gameplay.GiveUp_Button_OJ = &give_up.object();
  give_up.object().set_active(false);
  text_button(e, "Option_Exit_Button", *box, {{1, 0}, {-40, kPopupButtonBottom}, {300, 88}}, s.operation,
              theme::kGood, text::kClose, 32);
}

}  // namespace ud::content
