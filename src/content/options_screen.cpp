// The options screen, over the main menu or, with its give-up button, as the pause screen:
// the sound and aiming-sensitivity sliders, the version, and the buttons along the bottom.
#include <string>
#include <string_view>

#include "content/layout.h"
#include "content/scene_parts.h"
#include "ui/text_ids.h"
#include "flow/gameplay_script.h"
#include "services/display_name_script.h"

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

// The characters of the name popup's keys, the delete key last: what the boards take.
constexpr std::string_view kNameKeys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-_<";

std::string key_name(char c) {
  switch (c) {
    case ' ': return "Name_Key_Space";
    case '.': return "Name_Key_Dot";
    case '-': return "Name_Key_Dash";
    case '_': return "Name_Key_Underscore";
    case '<': return "Name_Key_Delete";
    default: return std::string("Name_Key_") + c;
  }
}

// The display-name row of the options and the popup over them that changes the name.
void build_name_row(Engine& e, SceneObject& screen, SceneObject& box) {
  SceneObject& row = group(e, "Name_Row", box);
  auto& script = row.add<Display_Name_Script>();
  label(e, "Name_Caption", row, {{0, 1}, {40, -340}, {240, 56}}, text::kDisplayName, 30, theme::kLabel,
        TextAlign::Left);
  script.Name_Value_Text =
      &label(e, "Name_Value_Text", row, {{0, 1}, {290, -340}, {290, 56}}, -1, 28, theme::kLabel, TextAlign::Left);
  text_button(e, "Name_Change_Button", row, {{1, 1}, {-40, -336}, {180, 64}}, row, theme::kQuiet,
              text::kChangeName, 26);

  SceneObject* keys = nullptr;
  // Its top stays under the banner's strip.
  SceneObject& pop = popup(e, "Name_Popup", screen, {1260, 620}, keys);
  script.Name_Popup_OJ = &pop;
  label(e, "Name_Popup_Title", *keys, {{0.5f, 1}, {0, -10}, {600, 50}}, text::kYourName, 38).bold = true;
  plate(e, "Name_Edit_Plate", *keys, {{0.5f, 1}, {0, -66}, {720, 60}}, theme::kPlate, 8);
  script.Name_Edit_Text = &label(e, "Name_Edit_Text", *keys, {{0.5f, 1}, {0, -66}, {700, 60}}, -1, 38);
  // Ten keys a row, five each side of the middle, which a popup over the play screen keeps free
  // like every screen does (where the crosshair is).
  for (size_t i = 0; i < kNameKeys.size(); ++i) {
    const size_t column = i % 10, line = i / 10;
    const float x = column < 5 ? 68.0f + 100.0f * float(column) : 812.0f + 100.0f * float(column - 5);
    const float y = 505.0f - 72.0f * float(line);
    const char c = kNameKeys[i];
    const std::string name = key_name(c);
    Button_Script& key = button(e, name, *keys, centre({x - 640, y - 360}, {96, 64}), row, theme::kQuiet);
    // Each cap shows its own character, the same in every language.
    Text& cap = fill_label(e, name + "_Label", key.object(), -1, 30, 2);
    cap.text = c == ' ' ? std::string("[ ]") : std::string(1, c);
    cap.bold = true;
  }
  text_button(e, "Name_Cancel_Button", *keys, {{0, 0}, {40, kPopupButtonBottom}, kPopupButton}, row, theme::kQuiet,
              text::kCancel, 32);
  text_button(e, "Name_OK_Button", *keys, {{1, 0}, {-40, kPopupButtonBottom}, kPopupButton}, row, theme::kGood,
              text::kOk, 32);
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
  build_name_row(e, screen, *box);
}

}  // namespace ud::content
