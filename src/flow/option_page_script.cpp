// The options screen's pages and the second page's rows.
#include "flow/option_page_script.h"

#include <algorithm>
#include <utility>

#include "actors/language_script.h"
#include "core/link_script.h"
#include "ui/text_ids.h"

namespace ud {
namespace {

using R = OPTION_ROW;
// Rows stand in OPTION_ROW order because Option_Row_Button_Name uses the enum value as an index.
// The assertion below compares only the counts, so a new row must go in at the same position here
// as in the enum.
constexpr std::pair<R, std::string_view> kRowNames[] = {
    {R::Fullscreen, "Option_Fullscreen_Button"},     {R::VSync, "Option_VSync_Button"},
    {R::Frame_Cap, "Option_Frame_Cap_Button"},       {R::Render_Scale, "Option_Render_Scale_Button"},
    {R::Invert_Look, "Option_Invert_Look_Button"},   {R::Reduced_Flashes, "Option_Reduced_Flashes_Button"},
    {R::Rumble, "Option_Rumble_Button"},
};
static_assert(std::size(kRowNames) == kOptionRowCount);

// The value after `now` in `values`; the first when `now` is not among them.
template <size_t N>
int next_of(const std::array<int, N>& values, int now) {
  const auto at = std::find(values.begin(), values.end(), now);
  // With the frame caps 30, 60, 120, 0: 60 gives 120, 0 is last and wraps to 30, and a value
  // outside the list such as 45 also gives 30. The end test comes first, so `at + 1` is never
  // formed from the end iterator.
  return at == values.end() || at + 1 == values.end() ? values.front() : *(at + 1);
}

std::string on_off(Engine& e, bool on) { return Language_Text_With(e, on ? text::kOn : text::kOff, ""); }

}  // namespace

std::string_view Option_Row_Button_Name(OPTION_ROW row) { return kRowNames[static_cast<size_t>(row)].second; }

// A linear search by exact name; the empty result is what lets Button_Down_Event ignore buttons
// that are not rows.
std::optional<OPTION_ROW> Option_Row_Of(std::string_view button_name) {
  for (const auto& [row, name] : kRowNames)
    if (name == button_name) return row;
  return std::nullopt;
}

Option_Page_Script::Option_Page_Script() {
  handle("Button_Down_Event", [this](const std::string& name) { Button_Down_Event(name); });
  // Rows act on the press, so the release is accepted and does nothing.
  handle("Button_Up_Event", [](const std::string&) {});
}

void Option_Page_Script::on_enable() {
  Page_View(false);
  Value_Text_Init();
}

void Option_Page_Script::tick() {
  // Runs on each tick while the second page is live, which is how a change made outside this class
  // reaches the row.
  if (SceneObject* more = More_Page_OJ.get(); more && more->live()) Value_Text_Init();
}

void Option_Page_Script::Page_View(bool more) {
  // Keys that switched the page keep the focus on the switch, now the other page's.
  UI& ui = engine().ui();
  // Read before either page changes state, so the test concerns the button focused when the switch
  // was requested.
  const SceneObject* focus = ui.focused();
  const bool on_switch = focus && (focus->name() == "Option_More_Button" || focus->name() == "Option_Main_Button");
  if (SceneObject* o = Main_Page_OJ.get()) o->set_active(!more);
  if (SceneObject* o = More_Page_OJ.get()) o->set_active(more);
  SceneObject* page = more ? More_Page_OJ.get() : Main_Page_OJ.get();
  // The names cross over: the second page holds the button leading back to the main one. Focus on
  // anything else is left alone.
  if (on_switch && page) ui.set_focus(page->find_descendant(more ? "Option_Main_Button" : "Option_More_Button"));
}

void Option_Page_Script::Button_Down_Event(const std::string& Button_OJ_Name) {
  if (Button_OJ_Name == "Option_More_Button") {
    Page_View(true);
    Value_Text_Init();
    return;
  }
  if (Button_OJ_Name == "Option_Main_Button") {
    Page_View(false);
    return;
  }
  const auto row = Option_Row_Of(Button_OJ_Name);
  if (!row) return;
  // Step comes before the refresh so that the label shows the new value at once.
  Step(*row, Link_Script::of(engine()));
  Value_Text_Init();
}

void Option_Page_Script::Step(OPTION_ROW row, Link_Script& link) {
  DisplaySettings& d = engine().display();
  switch (row) {
    case R::Fullscreen:
      // From the window as it is: F11 may have switched it since the screen opened.
      link.Option_Fullscreen = d.fullscreen ? 0 : 1;
      d.fullscreen = link.Option_Fullscreen != 0;
      break;
    case R::VSync:
      link.Option_VSync = link.Option_VSync ? 0 : 1;
      d.vsync = link.Option_VSync != 0;
      break;
    case R::Frame_Cap:
      link.Option_Frame_Cap = next_of(kFrameCaps, link.Option_Frame_Cap);
      d.target_frame_rate = link.Option_Frame_Cap;
      break;
    case R::Render_Scale:
      link.Option_Render_Scale = next_of(kRenderScales, link.Option_Render_Scale);
      // The option is kept in whole percent and the display takes a fraction: 70 becomes 0.7.
      d.render_scale = static_cast<float>(link.Option_Render_Scale) / 100.0f;
      break;
    // This row and the two after it change only the stored option; no display setting mirrors
    // them.
    case R::Invert_Look: link.Option_Invert_Look = link.Option_Invert_Look ? 0 : 1; break;
    case R::Reduced_Flashes: link.Option_Reduced_Flashes = link.Option_Reduced_Flashes ? 0 : 1; break;
    case R::Rumble: link.Option_Rumble = link.Option_Rumble ? 0 : 1; break;
  }
}

std::string Option_Page_Script::Value_Of(OPTION_ROW row) {
  Engine& e = engine();
  const Link_Script& link = Link_Script::of(e);
  switch (row) {
    // Read from the display, not from the stored option, which F11 may have left behind.
    case R::Fullscreen: return on_off(e, e.display().fullscreen);
    case R::VSync: return on_off(e, link.Option_VSync != 0);
    case R::Frame_Cap:
      return link.Option_Frame_Cap > 0 ? std::to_string(link.Option_Frame_Cap)
                                       : Language_Text_With(e, text::kUnlimited, "");
    case R::Render_Scale: return Language_Text_With(e, text::kPercent, std::to_string(link.Option_Render_Scale));
    case R::Invert_Look: return on_off(e, link.Option_Invert_Look != 0);
    case R::Reduced_Flashes: return on_off(e, link.Option_Reduced_Flashes != 0);
    case R::Rumble: return on_off(e, link.Option_Rumble != 0);
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return {};
}

void Option_Page_Script::Value_Text_Init() {
  for (size_t i = 0; i < kOptionRowCount; ++i) {
    Text* t = Value_Text[i].get();
    if (!t) continue;
    std::string value = Value_Of(static_cast<OPTION_ROW>(i));
    // Assigned only on a difference, because tick repeats this call and the text is usually
    // unchanged.
    if (t->text != value) t->text = std::move(value);
  }
}

}  // namespace ud
