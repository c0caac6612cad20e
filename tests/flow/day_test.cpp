// A day of play: the budget, the score, damage and death with its slow motion, the kill banner,
// the weapon models' set-up, and what either end of a day puts away and decides.
#include <gtest/gtest.h>

#include "actors/weapon_script.h"
#include "core/link_script.h"
#include "core/save_script.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

TEST(DayBudget, ThirtyTwoBitArithmeticGivesTheBudget) {
  // The pairs sit on both sides of a rise, such as 5 and 6, 31 and 32, 100 and 101. The rise is
  // not one for every five days: that pace, which holds up to day 11, would give 16 on day 31,
  // where 15 is expected.
  const std::pair<int, int> days[] = {{1, 10},  {5, 10},  {6, 11},  {10, 11}, {11, 12}, {31, 15}, {32, 16},
                                      {61, 21}, {86, 26}, {100, 29}, {101, 30}, {171, 43}, {196, 48}};
  for (auto [day, budget] : days) EXPECT_EQ(GAMEPLAY_Script::Day_Budget(day), budget) << "day " << day;
}

// Adds only a suite name to the fixture, and a base for the tests that run for both ends of a day.
class Day : public test::GameFixture {};

TEST_F(Day, ScoreCountsWeakPointKillsFourTimesAndTheDay) {
  // A fatal failure inside a helper only leaves the helper. The wrapper ends the test too, so it
  // does not go on with a day that never started.
  ASSERT_NO_FATAL_FAILURE(start_day(7));
  // An ordinary kill is worth the day's number and a weak-point kill four times that: 3 * 7 + 2 *
  // 28 = 77. Day 7's budget is 11, so five kills leave the 6 of "6/11".
  for (int i = 0; i < 3; ++i) game->Zombie_Kill_Init(false);
  for (int i = 0; i < 2; ++i) game->Zombie_Kill_Init(true);
  EXPECT_EQ(game->Player_Score, 77);
  EXPECT_EQ(game->Zombie_Kill_Count, 5);
  frames(120);
  EXPECT_EQ(game->Player_Score_UI_Text->text, "77");
  EXPECT_EQ(game->Zombie_Die_Count_UI_Text->text, "6/11");
  EXPECT_FALSE(game->Help_Text_OJ->live()) << "help only on day 1";
}

TEST_F(Day, FatalHitSlowsTimeForOnePointFiveRealSeconds) {
  ASSERT_NO_FATAL_FAILURE(start_day(3));
  game->Player_HP = 20;
  frames(120);
  ASSERT_EQ(game->Player_HP_UI_Text->text, "HP 20") << "the display has caught up before the hit";
  // More than the 20 left, so the HP has to stop at 0 and not go to -10.
  game->Player_HP_Minus(30);
  EXPECT_EQ(state(), GAME_STATE::GAME_OVER_INIT);
  EXPECT_FLOAT_EQ(game->Player_HP, 0);
  EXPECT_FLOAT_EQ(engine->time_scale(), 0.2f);
  EXPECT_TRUE(game->Player_Damage_Effect_OJ->live());
  frames(1);
  // Eased, it would still read 20 after a slow-motion frame.
  EXPECT_EQ(game->Player_HP_UI_Text->text, "HP 0") << "the display snaps to 0";
  EXPECT_FLOAT_EQ(game->Player_HP_UI_Bar_Img->fill_amount, 0);
  // With the frame above this makes about 1.47 s, just short of 1.5. At a time scale of 0.2 only
  // 0.29 s of game time has passed, so a timer run on scaled time would still be far from done
  // after the next 0.1 s.
  engine->run_seconds(1.45f);
  EXPECT_EQ(state(), GAME_STATE::GAME_OVER_INIT);
  engine->run_seconds(0.1f);
  EXPECT_EQ(state(), GAME_STATE::GAME_OVER);
  EXPECT_FLOAT_EQ(engine->time_scale(), 1);
  EXPECT_TRUE(game->Fail_Text_OJ->live());
  // Hits and kills after death change nothing.
  game->Player_HP_Minus(10);
  game->Zombie_Kill_Init(true);
  EXPECT_EQ(game->Zombie_Kill_Count, 0);
  EXPECT_EQ(game->Player_Score, 0);
  // Just over the three seconds for which the caption stands before the panel replaces it.
  engine->run_seconds(3.05f);
  EXPECT_TRUE(game->GameOver_UI_OJ->live());
  EXPECT_EQ(Link_Script::of(*engine).User_Play_Day, 3) << "nothing is paid or advanced";
}

TEST_F(Day, HitsOutsidePlayAreIgnored) {
  ASSERT_NO_FATAL_FAILURE(start_day(2));
  // Pausing is the way out of play here; the hit that follows must leave the full 100 HP alone.
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  game->Player_HP_Minus(50);
  EXPECT_FLOAT_EQ(game->Player_HP, 100);
}

TEST_F(Day, KillBannerStaysOneSecondAfterTheLatestKill) {
  ASSERT_NO_FATAL_FAILURE(start_day(2));
  game->Zombie_Kill_Init(false);
  EXPECT_TRUE(game->Kill_Normal_Text_OJ->live());
  engine->run_seconds(0.5f);
  game->Zombie_Kill_Init(true);
  EXPECT_FALSE(game->Kill_Normal_Text_OJ->live());
  EXPECT_TRUE(game->Kill_Weak_Point_Text_OJ->live());
  // 1.45 s after the first kill but only 0.95 s after the second. A timer the second kill did not
  // restart would have hidden the banner by now; the next 0.1 s takes it past the second kill's
  // own second.
  engine->run_seconds(0.95f);
  EXPECT_TRUE(game->Kill_Weak_Point_Text_OJ->live()) << "the first kill's second is over, not the latest's";
  engine->run_seconds(0.1f);
  EXPECT_FALSE(game->Kill_Weak_Point_Text_OJ->live());
  EXPECT_FALSE(game->Kill_Normal_Text_OJ->live());
}

TEST_F(Day, ClearingDayFourWithANewBestScore) {
  ASSERT_NO_FATAL_FAILURE(start_day(4));
  Link_Script& link = Link_Script::of(*engine);
  link.User_Score = 100;
  // An odd amount to begin with, so that paying 50 gives 57 and adding to the purse can be told
  // from overwriting it.
  link.User_Gold = 7;
  // No mix of day 4's ten kills makes 120, so the day ends here as the last kill ends it.
  game->Player_Score = 120;
  // The kill count, timer, slow motion and state are all set by hand because no kill goes through
  // Zombie_Kill_Init in this test.
  game->Zombie_Kill_Count = game->Zombie_Make_MAX;
  game->Result_View_Time = 0;
  engine->set_time_scale(0.2f);
  game->GamePlay_State = GAME_STATE::GAME_CLEAR_INIT;
  ASSERT_TRUE(run_until(GAME_STATE::GAME_CLEAR));
  EXPECT_TRUE(game->Clear_Text_OJ->live());
  engine->run_seconds(3.05f);
  ASSERT_TRUE(game->Result_UI_OJ->live());
  EXPECT_TRUE(game->AD_Button_OJ->live());
  EXPECT_EQ(link.User_Score, 120);
  EXPECT_TRUE(game->Result_Best_Img_OJ->live());
  EXPECT_EQ(link.User_Play_Day, 5);
  EXPECT_EQ(link.User_MAX_Day, 5);
  EXPECT_EQ(link.User_Gold, 57);
  EXPECT_EQ(game->Result_Score_Count_Text->text, "120");
  EXPECT_EQ(game->Result_Gold_Count_Text->text, "50");
  // Read back through the save script, since the link's own fields would look right even if
  // nothing had been written.
  EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data("User_MAX_Day"), 5) << "saved";
  EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data("User_Gold"), 57);
  tap_button("Result_Tap_Button");
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  EXPECT_EQ(game->Player_Day->text, "5");
}

TEST_F(Day, EveryWeaponModelStartsALaterDayRefilled) {
  ASSERT_NO_FATAL_FAILURE(start_day(2));
  ASSERT_EQ(game->Weapon_Script.size(), game->Weapon_OJ.size());
  // What a day of firing, reloading and zooming leaves behind, on every model.
  for (auto& [k, w] : game->Weapon_Script) {
    // Each value differs from what a new day should give, so a field the set-up forgets shows up
    // below.
    w->Magazine_NOW = 1;
    w->Totoal_Bullet = 3;
    w->Level = 4;
    w->Zoom_State = ZOOM_STATE::ZOOM_IN;
    w->Reload_State = RELOAD_STATE::RELOAD_START;
  }
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  // Giving up is the short way to the end of a day. The next one then starts in the same engine,
  // on the weapon scripts spoiled above.
  tap_button("GIVEUP_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_OVER));
  engine->run_seconds(3.1f);
  tap_button("GameOver_Tap_Button");
  ASSERT_NO_FATAL_FAILURE(enter_day());

  ASSERT_EQ(game->Weapon_Script.size(), game->Weapon_OJ.size());
  for (size_t k = 0; k < game->Weapon_OJ.size(); ++k) {
    SCOPED_TRACE("model " + std::to_string(k));
    WEAPON_Script& w = *game->Weapon_Script.at(static_cast<int>(k));
    // The map's key, the object's place in Weapon_OJ and the script's Index must all be the same
    // number.
    EXPECT_EQ(&w.object(), game->Weapon_OJ[k]);
    EXPECT_EQ(w.Index, static_cast<int>(k));
    EXPECT_EQ(w.Level, 1);
    // 100 spare rounds, then the first magazine loaded from them.
    EXPECT_EQ(w.Magazine_NOW, std::min(w.Magazine_MAX, 100));
    // A Magazine_MAX of 30 should give 30 loaded with Totoal_Bullet at 100; one of 150 should give
    // 100 loaded and 0 left.
    EXPECT_EQ(w.Totoal_Bullet, w.Magazine_MAX <= 100 ? 100 : 0);
    EXPECT_EQ(w.Zoom_State, ZOOM_STATE::ZOOM_OUT);
    EXPECT_EQ(w.Reload_State, RELOAD_STATE::IDLE);
    EXPECT_EQ(w.object().active_self(), static_cast<int>(k) == game->Now_Weapon_Index);
  }
}

TEST_F(Day, BestMarkOnlyForAScoreAboveTheBest) {
  // Day 1 cleared by ten ordinary kills scores 10, against these bests in turn.
  struct Case {
    int best;
    bool new_best;
  };
  ASSERT_NO_FATAL_FAILURE(start_day(1));
  Link_Script& link = Link_Script::of(*engine);
  // Covers a tie and one point to either side of 10. Both cases without a new best follow one with
  // it, so the mark must also be taken down again, not just left unset.
  for (Case c : {Case{0, true}, Case{10, false}, Case{9, true}, Case{11, false}}) {
    SCOPED_TRACE("best " + std::to_string(c.best));
    link.User_Score = c.best;
    // Ten kills use up day 1's budget, at one point each. Every round must come to 10 again, so
    // the score and the count have to start from 0 with each new day.
    for (int i = 0; i < 10; ++i) game->Zombie_Kill_Init(false);
    ASSERT_TRUE(run_until(GAME_STATE::GAME_CLEAR));
    engine->run_seconds(3.05f);
    ASSERT_TRUE(game->Result_UI_OJ->live());
    EXPECT_EQ(game->Result_Best_Img_OJ->active_self(), c.new_best);
    EXPECT_EQ(link.User_Score, c.new_best ? 10 : c.best);
    EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data("User_Score"), link.User_Score) << "saved";
    tap_button("Result_Tap_Button");
    ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
    // Clearing the day moved this on to 2, where a kill scores 2 and ten no longer make the whole
    // budget.
    link.User_Play_Day = 1;
    ASSERT_NO_FATAL_FAILURE(enter_day());
  }
}

// Either end of a day puts the weapon models and the flashbang's flash away with the panel.
class DayEnd : public Day, public ::testing::WithParamInterface<bool> {};

TEST_P(DayEnd, WeaponModelsAndTheFlashGoAwayWithThePanel) {
  const bool cleared = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_day(2));
  WEAPON_Script& gun = *game->Weapon_Script.at(game->Now_Weapon_Index);
  game->Flashbang_Particle_OJ->set_active(true);  // as a throw leaves it
  if (cleared) {
    // The last of these kills ends the day by itself; nothing else has to be called.
    for (int i = 0; i < game->Zombie_Make_MAX; ++i) game->Zombie_Kill_Init(false);
  } else {
    tap_button("Option_Button");
    ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
    tap_button("GIVEUP_Button");
  }
  const GAME_STATE end = cleared ? GAME_STATE::GAME_CLEAR : GAME_STATE::GAME_OVER;
  SceneObject* panel = cleared ? game->Result_UI_OJ : game->GameOver_UI_OJ;
  ASSERT_TRUE(run_until(end));
  // Stops just before the caption's three seconds are up, and the 0.15 s below goes just past
  // them, so the gun and the panel must change over within that gap.
  engine->run_seconds(2.9f);
  EXPECT_TRUE(gun.object().live()) << "shown through the caption";
  EXPECT_FALSE(panel->live());
  engine->run_seconds(0.15f);
  ASSERT_TRUE(panel->live());
  for (auto& [k, w] : game->Weapon_Script) EXPECT_FALSE(w->object().active_self()) << "model " << k;
  EXPECT_FALSE(game->Flashbang_Particle_OJ->active_self());
}

TEST_P(DayEnd, ALateKillCountsForNothingAndAClearedDayPaysOnce) {
  const bool cleared = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_day(2));
  Link_Script& link = Link_Script::of(*engine);
  // Taken before any kill, so the check at the end sees the whole pay, and sees it once.
  const int gold = link.User_Gold;
  if (cleared) {
    for (int i = 0; i < game->Zombie_Make_MAX; ++i) game->Zombie_Kill_Init(false);
  } else {
    // One real kill, so the numbers that must not change are not just zeros.
    game->Zombie_Kill_Init(false);
    tap_button("Option_Button");
    ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
    tap_button("GIVEUP_Button");
  }
  const int kills = game->Zombie_Kill_Count, score = game->Player_Score;
  // An arrow or a barrel may still kill in the slow motion, under the caption and on the panel.
  const GAME_STATE end = cleared ? GAME_STATE::GAME_CLEAR : GAME_STATE::GAME_OVER;
  // The first of three late kills: this one before the end state is reached, the next under the
  // caption, the last with the panel up.
  game->Zombie_Kill_Init(true);
  ASSERT_TRUE(run_until(end));
  game->Zombie_Kill_Init(false);
  engine->run_seconds(3.05f);
  ASSERT_TRUE((cleared ? game->Result_UI_OJ : game->GameOver_UI_OJ)->live());
  game->Zombie_Kill_Init(true);
  // Time for a second payment or another change of state to happen, if a late kill could set one
  // off.
  engine->run_seconds(1);
  EXPECT_EQ(state(), end);
  EXPECT_EQ(game->Zombie_Kill_Count, kills);
  EXPECT_EQ(game->Player_Score, score);
  // Clearing day 2 pays 30 and giving up pays nothing. 60 here would mean that the day was paid
  // twice.
  EXPECT_EQ(link.User_Gold, gold + (cleared ? 30 : 0));
  EXPECT_EQ(link.User_Play_Day, cleared ? 3 : 2);
}

// Runs each DayEnd test once with true and once with false. The names returned become part of the
// test names, so they must differ and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(ClearedOrLost, DayEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Cleared" : "GivenUp"; });

TEST_F(Day, LastKillClearsAndAnOlderDayLeavesTheHighestDay) {
  ASSERT_NO_FATAL_FAILURE(start_day(1));
  Link_Script& link = Link_Script::of(*engine);
  // Both are set well above what this day can reach: clearing day 1 leads to day 2, and the score
  // of 25 is far below 1000.
  link.User_MAX_Day = 9;
  link.User_Score = 1000;
  // Even i are weak-point kills, so five of them at 4 and five ordinary ones at 1 make 25. The
  // tenth changes the state within the call, before any frame has run.
  for (int i = 0; i < 10; ++i) game->Zombie_Kill_Init(i % 2 == 0);
  EXPECT_EQ(state(), GAME_STATE::GAME_CLEAR_INIT);
  EXPECT_EQ(game->Player_Score, 25);
  EXPECT_FLOAT_EQ(engine->time_scale(), 0.2f);
  ASSERT_TRUE(run_until(GAME_STATE::GAME_CLEAR));
  engine->run_seconds(3.05f);
  EXPECT_FALSE(game->Result_Best_Img_OJ->live());
  EXPECT_EQ(link.User_Play_Day, 2);
  EXPECT_EQ(link.User_MAX_Day, 9);
  EXPECT_EQ(link.User_Score, 1000);
}

}  // namespace
