// The options screen, over the main menu or, with its give-up button, as the pause screen:
// the sound and aiming-sensitivity sliders and the version on its first page, the window, frame
// rate, 3D resolution, view and effects on its second, and the buttons along the bottom.
#include <iterator>
#include <string>

#include "content/layout.h"
#include "content/scene_parts.h"
#include "ui/text_ids.h"
#include "flow/gameplay_script.h"
#include "flow/option_page_script.h"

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
  SceneObject& screen = popup(e, "Option_UI", s.canvas, {1040, 560}, box);
  s.gameplay.Option_UI_OJ = &screen;
  auto& pages = screen.add<Option_Page_Script>();

  label(e, "Option_Title", *box, {{0.5f, 1}, {0, -24}, {600, 60}}, text::kOptionsTitle, 44).bold = true;

  // The first page: sound and aiming, and the version.
  SceneObject& main = group(e, "Option_Main_Page", *box);
  pages.Main_Page_OJ.reset(&main);
  label(e, "Sound_Caption", main, {{0, 1}, {60, -150}, {300, 56}}, text::kSound, 30, theme::kLabel,
        TextAlign::Left);
  s.gameplay.Sound_Slider = &slider(e, "Sound_Slider", main, {{1, 1}, {-60, -150}, {560, 56}});
  label(e, "Sensitivity_Caption", main, {{0, 1}, {60, -250}, {300, 56}}, text::kSensitivity, 30,
        theme::kLabel, TextAlign::Left);
  s.gameplay.Control_Slider = &slider(e, "Control_Slider", main, {{1, 1}, {-60, -250}, {560, 56}});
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
}

}  // namespace ud::content
