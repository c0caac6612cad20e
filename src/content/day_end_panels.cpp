// The two panels that end a day: game over (free gold for a video, the way back) and the day
// result (a card with score and gold that is tapped to go on, the video for more gold below).
#include "content/layout.h"
#include "content/scene_parts.h"
#include "content/view_effects.h"
#include "ui/text_ids.h"
#include "flow/gameplay_script.h"

namespace ud::content {
namespace {

// The play screen's game-over caption stays shown, dimmed, under the panel: the panel's words go
// on an opaque card below it, clear of it, so the caption reads as the heading over the card and
// never as a word behind the title. The card ends above the day-1 help plate in the corner, and
// its buttons stay under the crosshair's free square.
void build_game_over(ScreenBuild& s) {
  Engine& e = s.engine;
  SceneObject& panel = group(e, "GameOver_UI", s.canvas);
  s.gameplay.GameOver_UI_OJ = &panel;
  blocker(e, "GameOver_Dim", panel, {0.12f, 0, 0, 0.8f});
  Image& card = plate(e, "GameOver_Card", panel, {{0.5f, 0}, {0, 134}, {780, 366}}, theme::kPanel, 18);
  SceneObject& c = card.object();
  label(e, "GameOver_Title", c, {{0.5f, 1}, {0, -14}, {740, 80}}, text::kGameOver, 64, theme::kBlood).bold = true;
  // The day's score, as the day-result card shows it: the caption left of the middle, the number
  // right of it.
  label(e, "GameOver_Score_Caption", c, {{0.5f, 1}, {-190, -104}, {340, 52}}, text::kResultScore, 30,
        theme::kMuted, TextAlign::Right);
  Text& score = label(e, "GameOver_Score_Text", c, {{0.5f, 1}, {190, -100}, {340, 56}}, -1, 40,
                      theme::kLabel, TextAlign::Left);
  score.bold = true;
  auto& view = score.object().add<Day_Score_View>();
  view.game = &s.gameplay;
  view.text = &score;
  label(e, "GameOver_Hint", c, {{0.5f, 0}, {0, 120}, {740, 36}}, text::kGameOverHint, 24, theme::kMuted);
  text_button(e, "GameOver_FreeGold_Button", c, {{0.5f, 0}, {-180, 8}, {340, 88}}, s.operation, theme::kGood,
              text::kGameOverGold, 32);
  text_button(e, "GameOver_Tap_Button", c, {{0.5f, 0}, {180, 8}, {340, 88}}, s.operation, theme::kAction,
              text::kContinue, 32);
  panel.set_active(false);
}

void build_result(ScreenBuild& s) {
  Engine& e = s.engine;
  GAMEPLAY_Script& g = s.gameplay;
  SceneObject& panel = group(e, "Result_UI", s.canvas);
  g.Result_UI_OJ = &panel;
  blocker(e, "Result_Dim", panel, theme::kDim);

  // The whole card is the tap target; the video button stays clear of it below.
  Button_Script& tap = button(e, "Result_Tap_Button", panel, centre({0, 80}, {720, 440}), s.operation,
                              theme::kPanel);
  SceneObject& card = tap.object();
  label(e, "Result_Tap_Button_Label", card, {{0.5f, 0}, {0, 18}, {600, 40}}, text::kTapToContinue, 26,
        theme::kMuted);
  label(e, "Result_Title", card, {{0.5f, 1}, {0, -24}, {640, 72}}, text::kDayCleared, 56, theme::kGold)
      .bold = true;

  label(e, "Result_Score_Caption", card, {{0, 1}, {60, -140}, {260, 56}}, text::kResultScore, 32,
        theme::kMuted, TextAlign::Left);
  Text& score = label(e, "Result_Score_Count_Text", card, {{1, 1}, {-60, -140}, {340, 56}}, -1, 44,
                      theme::kLabel, TextAlign::Right);
  score.bold = true;
  g.Result_Score_Count_Text = &score;

  label(e, "Result_Gold_Caption", card, {{0, 1}, {60, -220}, {260, 56}}, text::kResultGold, 32,
        theme::kMuted, TextAlign::Left);
  coin(e, "Result_Gold_Coin", card, {{1, 1}, {-300, -228}, {40, 40}});
  Text& gold = label(e, "Result_Gold_Count_Text", card, {{1, 1}, {-60, -220}, {220, 56}}, -1, 44,
                     theme::kGold, TextAlign::Right);
  gold.bold = true;
  g.Result_Gold_Count_Text = &gold;

  Image& best = plate(e, "Result_Best_Img", card, {{0.5f, 1}, {0, -300}, {220, 52}}, theme::kBlood, 10);
  fill_label(e, "Result_Best_Label", best.object(), text::kNewBest, 26, 4).bold = true;
  best.object().set_active(false);
  g.Result_Best_Img_OJ = &best.object();

  Button_Script& video = text_button(e, "AD_Button", panel, {{0.5f, 0}, {0, 72}, {440, 100}}, s.operation,
                                     theme::kGood, text::kTripleGold, 30);
  g.AD_Button_OJ = &video.object();
  panel.set_active(false);
}

}  // namespace

void build_day_end_panels(ScreenBuild& s) {
  build_game_over(s);
  build_result(s);
}

}  // namespace ud::content
