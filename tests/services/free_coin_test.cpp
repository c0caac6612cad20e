// The free-gold panel in the game scene: the hourly gold and its countdown against clocks the
// test sets, and the install rewards' rows as apps come and go.
#include <gtest/gtest.h>

#include "ui/text_ids.h"
#include "core/link_script.h"
#include "core/save_script.h"
#include "platform/input.h"
#include "services/free_coin_ui_script.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
const std::array<std::string, 3> kApps = {"com.undeaddays.nightwatch", "com.undeaddays.deadroad",
                                          "com.undeaddays.lastbunker"};

InputEvent app_event(InputEvent::Kind kind) { return {kind, 0, TouchPhase::Began, {}}; }

class FreeGold : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    open_menu();
  }
  void open_menu() {
    start_game();
    ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  }
  FREE_COIN_UI_Script& panel() { return *game->Free_Coin_Script; }
  void open_panel() {
    tap_button("Time_Free_Gold_Button");
    ASSERT_TRUE(panel().object().live());
  }
  // A frame of the open panel, 16 ms of real time after the last.
  std::string frame_text() {
    pass_time(16);
    frames(1);
    return panel().Time_Free_Coin_TimeText->text;
  }
  void background_and_back() {
    engine->input().push(app_event(InputEvent::Kind::AppPause));
    frames(1);
    engine->input().push(app_event(InputEvent::Kind::AppResume));
    frames(1);
  }
  // Takes the hourly gold; the clocks then stand at the moment it was taken.
  void take_gold() {
    int before = Link_Script::of(*engine).User_Gold;
    tap_button("Time_Free_Coin_Button");
    ASSERT_EQ(Link_Script::of(*engine).User_Gold, before + 100);
  }
  int gold() { return Link_Script::of(*engine).User_Gold; }
  int state() { return Link_Script::of(*engine).Time_FreeGold_State; }
};

TEST_F(FreeGold, PaysAHundredOnceThenCountsDownTheHourAndOffersItAgain) {
  open_panel();
  EXPECT_EQ(frame_text(), "GET");
  const int start = gold();
  take_gold();
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data("User_Gold"), start + 100);  // saved at once
  EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data("Time_FreeGold_State"), 1);

  // Since the gold was taken (each check's frame adds its 16 ms) -> what the button reads.
  const std::vector<std::pair<int64_t, std::string>> countdown = {
      {16, "59:59"},          {61 * kSecond, "58:59"},       {30 * kMinute, "30:00"},
      {59 * kMinute, "01:00"}, {kHour - 500, "00:00"},
  };
  int64_t passed = 0;
  for (const auto& [since, text] : countdown) {
    pass_time(since - 16 - passed);
    passed = since;
    EXPECT_EQ(frame_text(), text) << since << " ms after";
    tap_button("Time_Free_Coin_Button");
    EXPECT_EQ(gold(), start + 100) << "paid again " << since << " ms after";
    EXPECT_EQ(state(), 1);
  }
  pass_time(500);
  frames(1);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data("Time_FreeGold_State"), 0);
  EXPECT_EQ(frame_text(), "GET");
  take_gold();
}

TEST_F(FreeGold, TheClockSetAheadWhileClosedIsMeasuredWhenThePanelOpens) {
  open_panel();
  take_gold();
  tap_button("FreeCoin_Exit_Button");
  EXPECT_FALSE(panel().object().live());
  pass_time(10 * kMinute);
  wall_clock.advance_ms(3 * kHour);
  open_panel();
  EXPECT_EQ(frame_text(), "49:59");
  pass_time(50 * kMinute);
  frames(1);
  EXPECT_EQ(frame_text(), "GET");
}

// The clock set forward while the panel stays open, with the app in the background meanwhile or
// (on a desktop) not: the wait goes on as if the clock had not been touched.
TEST_F(FreeGold, TheClockSetAheadWhileThePanelStaysOpenGivesNoGoldEarly) {
  for (bool background : {true, false}) {
    SCOPED_TRACE(background ? "from the background" : "while in front");
    open_panel();
    take_gold();
    const int paid = gold();
    EXPECT_EQ(frame_text(), "59:59");
    if (background) engine->input().push(app_event(InputEvent::Kind::AppPause));
    frames(1);
    wall_clock.advance_ms(3 * kHour);
    if (background) engine->input().push(app_event(InputEvent::Kind::AppResume));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(frame_text(), "59:59");
      EXPECT_EQ(state(), 1);
    }
    tap_button("Time_Free_Coin_Button");
    EXPECT_EQ(gold(), paid);
    pass_time(kHour);
    frame_text();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(frame_text(), "GET");
    tap_button("FreeCoin_Exit_Button");
  }
}

// Moving the clock back is never corrected: the wait grows, and only its minutes and seconds show.
TEST_F(FreeGold, TheClockSetBackLengthensTheWait) {
  open_panel();
  take_gold();
  wall_clock.advance_ms(-(90 * kMinute + 15 * kSecond + 500));
  EXPECT_EQ(frame_text(), "30:15");  // 2:30:15 and a half left
  pass_time(kHour);
  EXPECT_EQ(frame_text(), "30:15");  // 1:30:15 left
  EXPECT_EQ(state(), 1);
}

TEST_F(FreeGold, TheWaitSurvivesARestartOfTheGameAndOfTheDevice) {
  open_panel();
  take_gold();
  const int paid = gold();
  pass_time(10 * kMinute);
  restart_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  EXPECT_EQ(gold(), paid);
  EXPECT_EQ(state(), 1);
  open_panel();
  EXPECT_EQ(frame_text(), "49:59");

  // The device restarts: the countdown follows the wall clock, uncorrected.
  pass_time(5 * kMinute);
  boot_clock.set_ms(kMinute);
  restart_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  open_panel();
  EXPECT_EQ(frame_text(), "44:59");
}

// A stored moment that is not a number, or not a date: no gold, no crash, and the hour counted
// from the panel's opening, as when nothing is stored.
TEST_F(FreeGold, AStoredMomentThatIsNoDateGivesNoGold) {
  for (const char* stored : {"soon", "3155378976000000000", "-1", ""}) {
    SCOPED_TRACE(stored);
    Link_Script::of(*engine).Time_FreeGold_State = 1;
    Link_Script::of(*engine).Player_Data_Save();
    SAVE_Script::of(*engine).Save_Set_Data("Time_Free_Gold", std::string(stored));
    SAVE_Script::of(*engine).Save_Data();
    restart_game();
    ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
    const int before = gold();
    open_panel();
    EXPECT_EQ(frame_text(), "59:59");
    tap_button("Time_Free_Coin_Button");
    EXPECT_EQ(gold(), before);
    EXPECT_EQ(state(), 1);
  }
}

TEST_F(FreeGold, EachInstallRewardIsPaidOnceAndStaysComplete) {
  auto row = [&](size_t i) { return panel().Free_Coin_Game_Script.at(i); };
  auto looks = [&](size_t i) {
    return std::array<bool, 3>{row(i)->Install_OJ->live(), row(i)->Get_OJ->live(), row(i)->Complete_OJ->live()};
  };
  constexpr std::array<bool, 3> kInstall{true, false, false}, kGet{false, true, false}, kComplete{false, false, true};
  open_panel();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(looks(i), kInstall) << i;
    EXPECT_EQ(row(i)->Install_Reword_Text->text, "x10,000");
  }
  // Not installed: the store page, and no gold.
  const int start = gold();
  tap_button("Karbix_Game_2");
  EXPECT_EQ(urls->opened(), std::vector<std::string>{"market://details?id=" + kApps[1]});
  EXPECT_EQ(gold(), start);

  // Installed meanwhile: back from the store, the row offers its reward.
  packages.set_installed(kApps[1], true);
  background_and_back();
  EXPECT_EQ(looks(1), kGet);
  EXPECT_EQ(row(1)->Get_Reword_Text->text, "x10,000");
  EXPECT_EQ(looks(0), kInstall);
  tap_button("Karbix_Game_2");
  EXPECT_EQ(gold(), start + 10'000);
  EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data(kApps[1]), 100);
  EXPECT_EQ(looks(1), kComplete);
  tap_button("Karbix_Game_2");
  EXPECT_EQ(gold(), start + 10'000);
  EXPECT_EQ(urls->opened().size(), 1u);

  // Taken is final: removing the app, or a new process, changes nothing.
  packages.set_installed(kApps[1], false);
  background_and_back();
  EXPECT_EQ(looks(1), kComplete);
  restart_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  EXPECT_EQ(gold(), start + 10'000);
  open_panel();
  EXPECT_EQ(looks(1), kComplete);
  tap_button("Karbix_Game_2");
  EXPECT_EQ(gold(), start + 10'000);
  EXPECT_EQ(looks(0), kInstall);
  EXPECT_EQ(looks(2), kInstall);
}

// No store to open: the press says so where the rows' caption stood, pays nothing, and the note
// goes once a store page opens or the panel opens again.
TEST_F(FreeGold, AStorePageThatCannotOpenIsSaid) {
  open_panel();
  SceneObject* note = panel().Store_Fail_OJ;
  SceneObject* caption = panel().Install_Caption_OJ;
  ASSERT_TRUE(note && caption);
  EXPECT_FALSE(note->live());
  const int start = gold();
  urls->set_error("xdg-open is not installed");
  tap_button("Karbix_Game_1");
  EXPECT_EQ(urls->opened().size(), 1u);
  EXPECT_TRUE(note->live());
  EXPECT_FALSE(caption->live());
  EXPECT_EQ(note->get<Text>()->text, Link_Script::of(*engine).Text_Data(text::kStorePageFailed));
  EXPECT_EQ(gold(), start);
  urls->set_error("");
  tap_button("Karbix_Game_1");
  EXPECT_FALSE(note->live()) << "the store opened this time";
  EXPECT_TRUE(caption->live());

  urls->set_error("xdg-open is not installed");
  tap_button("Karbix_Game_3");
  ASSERT_TRUE(note->live());
  tap_button("FreeCoin_Exit_Button");
  open_panel();
  EXPECT_FALSE(note->live());
  EXPECT_TRUE(caption->live());
}

TEST_F(FreeGold, AnInstallCheckThatFailsOffersTheStore) {
  packages.set_installed(kApps[0], true);
  packages.set_error("package manager gone");
  for (bool release : {true, false}) {
    Link_Script::of(*engine).Serive_ON = release;
    test::LogCapture log;
    panel().Free_Coin_Init();
    EXPECT_TRUE(panel().Free_Coin_Game_Script[0]->Install_OJ->live());
    EXPECT_EQ(log.count("exception : package manager gone"), release ? 0 : 3) << log.all();
  }
}

// A drift that leaves the corrected clock no valid date keeps the wait running, with one developer
// warning, none in a release build.
TEST_F(FreeGold, ACorrectedClockThatIsNoDateKeepsTheWaitAndWarnsOnlyTheDeveloper) {
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release" : "developer");
    restart_game();
    ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
    Link_Script::of(*engine).Serive_ON = release;
    Link_Script::of(*engine).Time_FreeGold_State = 0;  // the last round's wait
    open_panel();
    take_gold();
    panel().DateTime_Range = -(int64_t{1} << 62);  // the packed now minus it names no kind
    test::LogCapture log;
    frame_text();
    frame_text();
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(log.count(LogLevel::Warning, "free gold:"), release ? 0 : 1) << log.all();
  }
}

TEST_F(FreeGold, TheBackKeyClosesThePanel) {
  open_panel();
  test::press_back(*engine);
  EXPECT_FALSE(panel().object().live());
  EXPECT_TRUE(game->Title_UI_OJ->live());
}

}  // namespace
