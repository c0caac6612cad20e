// The menus' container: the title screen with the day chooser, the gold counter shared with the
// gun-selection screen, the free-gold entry, and the options button shared with play.
#include <tuple>

#include "content/layout.h"
#include "content/scene_parts.h"
#include "ui/text_ids.h"
#include "content/view_effects.h"
#include "flow/gameplay_script.h"

namespace ud::content {
namespace {

void build_title(ScreenBuild& s, SceneObject& menu) {
  Engine& e = s.engine;
  SceneObject& title = group(e, "Title_UI", menu);
  s.gameplay.Title_UI_OJ = &title;

  // The level stays visible behind the title: plates only where there is text to read.
  // Under the top bar of gold and options.
  Image& head = plate(e, "Title_Plate", title, {{0.5f, 1}, {0, -116}, {700, 170}}, theme::kPlate, 18);
  label(e, "Title_Text", head.object(), {{0.5f, 1}, {0, -10}, {660, 100}}, text::kTitle, 80,
        theme::kBlood)
      .bold = true;
  label(e, "Tagline_Text", head.object(), {{0.5f, 0}, {0, 14}, {660, 36}}, text::kTagline, 24,
        theme::kMuted);

  // The day chooser sits in the middle; its arrows stay outside the centre's free square.
  Image& day = plate(e, "Day_Plate", title, centre({0, -30}, {240, 160}), theme::kPlate, 16);
  label(e, "Day_Caption", day.object(), {{0.5f, 1}, {0, -8}, {220, 36}}, text::kDayCaption, 26,
        theme::kMuted);
  Text& day_number = label(e, "Player_Day", day.object(), {{0.5f, 0}, {0, 8}, {220, 100}}, -1, 76);
  day_number.bold = true;
  s.gameplay.Player_Day = &day_number;
  for (auto [name, x, text_index] : {std::tuple{"Left_Button", -200.0f, text::kPreviousDay},
                                     std::tuple{"Right_Button", 200.0f, text::kNextDay}}) {
    Button_Script& arrow = text_button(e, name, title, centre({x, -30}, {120, 120}), s.operation,
                                       theme::kQuiet, text_index, 56);
    auto& look = arrow.object().add<Day_Arrow_View>();
    look.plate = arrow.object().get<Image>();
    look.label = arrow.object().get_in_children<Text>(true).front();
  }

  text_button(e, "Tap_To_Start_Button", title, {{0.5f, 0}, {0, 96}, {520, 112}}, s.operation,
              theme::kAction, text::kTapToStart, 42);
  text_button(e, "Ranking_Button", title, {{0, 0}, {40, 96}, {240, 96}}, s.operation, theme::kQuiet,
              text::kRanking, 30);
  text_button(e, "FreeGold_Button", title, {{1, 0}, {-40, 96}, {240, 96}}, s.operation, theme::kGood,
              text::kFreeGold, 30);
}

// One counter for both menu screens, so it lives beside them rather than in either.
void build_gold_counter(ScreenBuild& s, SceneObject& menu) {
  Engine& e = s.engine;
  SceneObject& bar = group(e, "Gold_Counter", menu);
  Button_Script& gold = button(e, "Top_Gold_Button", bar, {{1, 1}, {-184, -16}, {300, 80}},
                               s.operation, theme::kPlate);
  SceneObject& g = gold.object();
  coin(e, "Top_Gold_Coin", g, {{0, 0.5f}, {16, 0}, {48, 48}});
  Text& amount = label(e, "Player_Gold", g, {{0, 0.5f}, {74, 0}, {160, 60}}, -1, 36, theme::kGold,
                       TextAlign::Left);
  amount.bold = true;
  s.gameplay.Player_Gold = &amount;
  // A plus badge says "get more"; drawn, so it needs no text.
  Image& badge = plate(e, "Top_Gold_Plus", g, {{1, 0.5f}, {-14, 0}, {44, 44}}, theme::kGood, 8);
  plate(e, "Top_Gold_Plus_H", badge.object(), centre({0, 0}, {24, 6}), theme::kLabel, 2);
  plate(e, "Top_Gold_Plus_V", badge.object(), centre({0, 0}, {6, 24}), theme::kLabel, 2);
}

void build_time_free_gold(ScreenBuild& s, SceneObject& menu) {
  Engine& e = s.engine;
  SceneObject& entry = group(e, "Time_Free_Gold", menu);
  s.gameplay.Time_Free_Gold_OJ = &entry;
  text_button(e, "Time_Free_Gold_Button", entry, {{1, 0}, {-40, 216}, {240, 96}}, s.operation,
              theme::kGood, text::kGoldGift, 30);
}

}  // namespace

void build_main_menu(ScreenBuild& s) {
  SceneObject& menu = group(s.engine, "MainMenu_UI", s.canvas);
  s.gameplay.MainMenu_UI_OJ = &menu;
  build_title(s, menu);
  build_gun_select_screen(s, menu);
  // After the gun-selection screen, so its backdrop does not cover the counter.
  build_gold_counter(s, menu);
  build_time_free_gold(s, menu);
}

void build_option_button(ScreenBuild& s) {
  text_button(s.engine, "Option_Button", s.canvas, {{1, 1}, {-24, -16}, {144, 80}}, s.operation,
              theme::kQuiet, text::kOptions, 24);
}

}  // namespace ud::content
