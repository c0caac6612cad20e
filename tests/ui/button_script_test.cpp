// Buttons: the press and release reports to the panel, in order and before the click; drags
// that report only the press; sound per button type; renamed reports.
#include <gtest/gtest.h>

#include "ui/ui_fixture.h"

using namespace ud;
using test::ReportLog;

namespace {

using Buttons = test::UiScene;
using Got = std::vector<std::string>;

TEST_F(Buttons, TapReportsDownThenUpToThePanelThenClicksOnTheEffectSource) {
  SoundManager& player = SoundManager::of(engine);
  // Differs from the player's starting volume of 1, so the 0.2 found on the effect source below
  // must have been set by the click.
  player.Sound_Volume = 0.2f;
  SceneObject& panel = engine.create("Operation_Script");
  auto& log = panel.add<ReportLog>();
  Button_Script& b = button("Start_Button", panel);
  EXPECT_EQ(b.Transform_Name, "Start_Button");

  test::tap(engine, b.object());

  EXPECT_EQ(log.got, (Got{"down Start_Button", "up Start_Button"}));
  EXPECT_EQ(log.voices_at_report, (std::vector<int>{0, 0}));  // the report comes first
  AudioSource& effect = *player.Audio_Source_Effect;
  EXPECT_EQ(effect.voice_count(), 1);  // the real click, 0.04 s, one frame in
  EXPECT_FLOAT_EQ(effect.volume, 0.2f);
  EXPECT_FALSE(effect.loop);
  EXPECT_TRUE(player.Audio_Source_Loop->is_playing());  // the ambience carries on under it
}

TEST_F(Buttons, SoundFollowsTheButtonTypeAndADragReportsOnlyThePress) {
  struct Case {
    const char* what;
    SOUND_BUTTON_TYPE type;
    int index;
    bool drag_away;
    Got reports;
    int clicks;
  };
  // UP_EVENT sounds on a release over the button, so dragging away gives 0 clicks; DOWN_EVENT
  // sounds at the press, so the same drag still gives 1. NO_SOUND and index -1 silence the button
  // but leave both reports in place.
  const Case cases[] = {
      {"up, tapped", SOUND_BUTTON_TYPE::UP_EVENT, sound::kClick, false, {"down B", "up B"}, 1},
      {"up, dragged away", SOUND_BUTTON_TYPE::UP_EVENT, sound::kClick, true, {"down B"}, 0},
      {"down, tapped", SOUND_BUTTON_TYPE::DOWN_EVENT, sound::kClick, false, {"down B", "up B"}, 1},
      {"down, dragged away", SOUND_BUTTON_TYPE::DOWN_EVENT, sound::kClick, true, {"down B"}, 1},
      {"no sound", SOUND_BUTTON_TYPE::NO_SOUND, sound::kClick, false, {"down B", "up B"}, 0},
      {"index -1", SOUND_BUTTON_TYPE::UP_EVENT, sound::kNone, false, {"down B", "up B"}, 0},
  };
  SoundManager& player = player_with_long_click();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LogCapture errors;
    SceneObject& panel = engine.create("Panel");
    auto& log = panel.add<ReportLog>();
    Button_Script& b = button("B", panel);
    b.Sound_Button_Type = c.type;
    b.Sound_Index = c.index;
    // The player outlives each case, so a click still sounding from the previous one would be
    // added to this case's voice count.
    player.Audio_Source_Effect->stop();

    // Taken before the gesture; the drag ends 300 to the right of it, off the button, so no
    // release is reported.
    Vec2 at = test::screen_center(b.object());
    if (c.drag_away)
      test::drag(engine, at, at + Vec2{300, 0});
    else
      test::tap(engine, b.object());

    EXPECT_EQ(log.got, c.reports);
    EXPECT_EQ(player.Audio_Source_Effect->voice_count(), c.clicks);
    EXPECT_EQ(errors.count(LogLevel::Error, ""), 0) << errors.all();
    panel.destroy();
    b.object().destroy();
    // Lets the destroyed panel and button go before the next case creates its own "Panel" and "B"
    // in the same place.
    engine.step(1.0f / 60);
  }
}

TEST_F(Buttons, RenamedButtonReportsTheNewNameOnPressAndRelease) {
  SceneObject& panel = engine.create("Panel");
  auto& log = panel.add<ReportLog>();
  Button_Script& b = button("Gun_Button_0", panel);
  // Renamed after the button was set up, so a name kept from creation would show up in the log as
  // Gun_Button_0.
  b.Change_OJ_Name("Gun_Button_3");
  test::tap(engine, b.object());
  EXPECT_EQ(log.got, (Got{"down Gun_Button_3", "up Gun_Button_3"}));
}

TEST_F(Buttons, EveryComponentOnThePanelHearsTheReportAndAMissingReceiverIsAnError) {
  SceneObject& panel = engine.create("Panel");
  auto& first = panel.add<ReportLog>();
  auto& second = panel.add<ReportLog>();
  Button_Script& b = button("B", panel);
  test::tap(engine, b.object());
  // Two entries are one press and one release: a report goes to each component on the panel, not
  // just the first that handles it.
  EXPECT_EQ(first.got.size(), 2u);
  EXPECT_EQ(second.got.size(), 2u);

  SceneObject& deaf = engine.create("Deaf_Panel");
  // Placed away from the first button, which is still in the scene and would otherwise compete for
  // the tap.
  Button_Script& lost = button("Lost_Button", deaf, {0, 200});
  test::LogCapture logs;
  test::tap(engine, lost.object());
  EXPECT_EQ(logs.count(LogLevel::Error, "Button_Down_Event"), 1) << logs.all();
  EXPECT_EQ(logs.count(LogLevel::Error, "Button_Up_Event"), 1) << logs.all();
}

TEST_F(Buttons, APressAfterThePanelWasDestroyedIsLoggedAndReportsNothing) {
  SceneObject& panel = engine.create("Panel");
  panel.add<ReportLog>();
  Button_Script& b = button("B", panel);
  panel.destroy();
  // From here on the `panel` reference must not be used.
  engine.step(1.0f / 60);  // the panel is freed; the button stays
  test::LogCapture logs;
  test::tap(engine, b.object());
  EXPECT_FALSE(b.Panel_Transform);
  // One line for the press and one for the release; the next check picks out the release's line by
  // its event name.
  EXPECT_EQ(logs.count(LogLevel::Error, "lost its Panel_Transform"), 2) << logs.all();
  EXPECT_EQ(logs.count(LogLevel::Error, "Button_Up_Event is not reported"), 1) << logs.all();
}

}  // namespace
