// The options screen, over the main menu or, with its give-up button, as the pause screen:
// the sound and aiming-sensitivity sliders and the version on its first page, the window, frame
// rate, 3D resolution, view and effects on its second, and the buttons along the bottom.
#include <iterator>
#include <string>
#include <string_view>

#include "content/layout.h"
#include "content/scene_parts.h"
#include "ui/text_ids.h"
#include "flow/gameplay_script.h"
#include "flow/option_page_script.h"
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
void build_name_row(Engine& e, SceneObject& screen, SceneObject& page) {
  SceneObject& row = group(e, "Name_Row", page);
  auto& script = row.add<Display_Name_Script>();
  label(e, "Name_Caption", row, {{0, 1}, {60, -310}, {240, 56}}, text::kDisplayName, 30, theme::kLabel,
        TextAlign::Left);
  script.Name_Value_Text =
      &label(e, "Name_Value_Text", row, {{0, 1}, {310, -310}, {290, 56}}, -1, 28, theme::kLabel, TextAlign::Left);
  text_button(e, "Name_Change_Button", row, {{1, 1}, {-60, -306}, {180, 64}}, row, theme::kQuiet,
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
  SceneObject& screen = popup(e, "Option_UI", s.canvas, {1040, 560}, box);
  s.gameplay.Option_UI_OJ = &screen;
  auto& pages = screen.add<Option_Page_Script>();

  label(e, "Option_Title", *box, {{0.5f, 1}, {0, -24}, {600, 60}}, text::kOptionsTitle, 44).bold = true;

  // The first page: sound and aiming, and the version.
  SceneObject& main = group(e, "Option_Main_Page", *box);
  pages.Main_Page_OJ.reset(&main);
  label(e, "Sound_Caption", main, {{0, 1}, {60, -130}, {300, 56}}, text::kSound, 30, theme::kLabel,
        TextAlign::Left);
  s.gameplay.Sound_Slider = &slider(e, "Sound_Slider", main, {{1, 1}, {-60, -130}, {560, 56}});
  label(e, "Sensitivity_Caption", main, {{0, 1}, {60, -220}, {300, 56}}, text::kSensitivity, 30,
        theme::kLabel, TextAlign::Left);
  s.gameplay.Control_Slider = &slider(e, "Control_Slider", main, {{1, 1}, {-60, -220}, {560, 56}});
  s.gameplay.Version_Text =
      &label(e, "Version_Text", main, {{0.5f, 0}, {0, 140}, {400, 36}}, -1, 22, theme::kMuted);
  text_button(e, "Option_More_Button", main, {{0.5f, 0}, {0, kPopupButtonBottom}, {300, 88}}, screen,
              theme::kQuiet, text::kMoreOptions, 28);

  // The second page: two columns of a caption and a button showing the value in force.
  SceneObject& more = group(e, "Option_More_Page", *box);
  pages.More_Page_OJ.reset(&more);
  struct Row {
    OPTION_ROW row;
    int caption;
    const char* name;
  };
  constexpr Row kRows[] = {
      {OPTION_ROW::Fullscreen, text::kFullscreen, "Fullscreen"},
      {OPTION_ROW::VSync, text::kVSync, "VSync"},
      {OPTION_ROW::Frame_Cap, text::kFrameCap, "Frame_Cap"},
      {OPTION_ROW::Render_Scale, text::kRenderScale, "Render_Scale"},
      {OPTION_ROW::Invert_Look, text::kInvertLook, "Invert_Look"},
      {OPTION_ROW::Reduced_Flashes, text::kReducedFlashes, "Reduced_Flashes"},
      {OPTION_ROW::Rumble, text::kRumble, "Rumble"},
  };
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& r = kRows[i];
    const float x = i < 4 ? 40.0f : 540.0f;
    const float y = -100.0f - 84.0f * static_cast<float>(i < 4 ? i : i - 4);
    label(e, std::string("Option_") + r.name + "_Caption", more, {{0, 1}, {x, y}, {290, 64}}, r.caption, 26,
          theme::kLabel, TextAlign::Left);
    Button_Script& b = button(e, std::string(Option_Row_Button_Name(r.row)), more, {{0, 1}, {x + 300, y}, {160, 64}},
                              screen, theme::kPlate);
    Text& value = fill_label(e, std::string("Option_") + r.name + "_Value", b.object(), -1, 26);
    value.bold = true;
    pages.Value_Text[static_cast<size_t>(r.row)].reset(&value);
  }
  text_button(e, "Option_Main_Button", more, {{0.5f, 0}, {0, kPopupButtonBottom}, {300, 88}}, screen,
              theme::kQuiet, text::kBack, 32);
  more.set_active(false);

  Button_Script& give_up = text_button(e, "GIVEUP_Button", *box, {{0, 0}, {40, kPopupButtonBottom}, {300, 88}},
                                       s.operation, theme::kAction, text::kGiveUp, 32);
  s.gameplay.GiveUp_Button_OJ = &give_up.object();
  give_up.object().set_active(false);
  text_button(e, "Option_Exit_Button", *box, {{1, 0}, {-40, kPopupButtonBottom}, {300, 88}}, s.operation,
              theme::kGood, text::kClose, 32);
  build_name_row(e, screen, main);
}

}  // namespace ud::content
