// A day of play: the budget, the score, damage and death with its slow motion, the kill banner
// and the rules of a cleared day.
#include <gtest/gtest.h>

#include "core/link_script.h"
#include "core/save_script.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

TEST(DayBudget, ThirtyTwoBitArithmeticGivesTheBudget) {
  const std::pair<int, int> days[] = {{1, 10},  {5, 10},  {6, 11},  {10, 11}, {11, 12}, {31, 15}, {32, 16},
                                      {61, 21}, {86, 26}, {100, 29}, {101, 30}, {171, 43}, {196, 48}};
  for (auto [day, budget] : days) EXPECT_EQ(GAMEPLAY_Script::Day_Budget(day), budget) << "day " << day;
}

class Day : public test::GameFixture {
 protected:
  // Starts play day `day` with the first gun, straight through the gun list.
  void play(int day) {
    start_game();
    Link_Script& link = Link_Script::i();
    link.User_MAX_Day = std::max(link.User_MAX_Day, day);
    link.User_Play_Day = day;
    ASSERT_NO_FATAL_FAILURE(enter_day());
  }
};

TEST_F(Day, ScoreCountsWeakPointKillsFourTimesAndTheDay) {
  play(7);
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
  play(3);
  game->Player_HP = 20;
  game->Player_HP_Minus(30);
  EXPECT_EQ(state(), GAME_STATE::GAME_OVER_INIT);
  EXPECT_FLOAT_EQ(game->Player_HP, 0);
  EXPECT_FLOAT_EQ(engine->time_scale(), 0.2f);
  EXPECT_TRUE(game->Player_Damage_Effect_OJ->live());
  frames(1);
  EXPECT_EQ(game->Player_HP_UI_Text->text, "HP 0") << "the display snaps to 0";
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
  engine->run_seconds(3.05f);
  EXPECT_TRUE(game->GameOver_UI_OJ->live());
  EXPECT_EQ(Link_Script::i().User_Play_Day, 3) << "nothing is paid or advanced";
}

TEST_F(Day, HitsOutsidePlayAreIgnored) {
  play(2);
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  game->Player_HP_Minus(50);
  EXPECT_FLOAT_EQ(game->Player_HP, 100);
}

TEST_F(Day, KillBannerStaysOneSecondAfterTheLatestKill) {
  play(2);
  game->Zombie_Kill_Init(false);
  EXPECT_TRUE(game->Kill_Normal_Text_OJ->live());
  engine->run_seconds(0.5f);
  game->Zombie_Kill_Init(true);
  EXPECT_FALSE(game->Kill_Normal_Text_OJ->live());
  EXPECT_TRUE(game->Kill_Weak_Point_Text_OJ->live());
  engine->run_seconds(0.95f);
  EXPECT_TRUE(game->Kill_Weak_Point_Text_OJ->live()) << "the first kill's second is over, not the latest's";
  engine->run_seconds(0.1f);
  EXPECT_FALSE(game->Kill_Weak_Point_Text_OJ->live());
  EXPECT_FALSE(game->Kill_Normal_Text_OJ->live());
}

TEST_F(Day, ClearingDayFourWithANewBestScore) {
  play(4);
  Link_Script& link = Link_Script::i();
  link.User_Score = 100;
  link.User_Gold = 7;
  // No mix of day 4's ten kills makes 120, so the day ends here as the last kill ends it.
  game->Player_Score = 120;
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
  EXPECT_EQ(SAVE_Script::i().Load_INT_Data("User_MAX_Day"), 5) << "saved";
  EXPECT_EQ(SAVE_Script::i().Load_INT_Data("User_Gold"), 57);
  tap_button("Result_Tap_Button");
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  EXPECT_EQ(game->Player_Day->text, "5");
}

TEST_F(Day, LastKillClearsAndAnOlderDayLeavesTheHighestDay) {
  play(1);
  Link_Script& link = Link_Script::i();
  link.User_MAX_Day = 9;
  link.User_Score = 1000;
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
