// The autoplay bot in the game scene, headless: what it does to a day when it holds its fire,
// and what it reports.
#include <gtest/gtest.h>

#include "bot/autoplay.h"
#include "core/link_script.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

class AutoplayTest : public test::GameFixture {
 protected:
  // Plays until the bot is done, at most `limit` frames; false when it never finishes.
  bool play(Autoplay& bot, int limit = 60 * 60 * 10) {
    for (int i = 0; i < limit && !bot.done(); ++i) {
      bot.before_frame();
      engine->step(1.0f / 60);
    }
    return bot.done();
  }
};

TEST_F(AutoplayTest, HoldingFireLosesDayOneWithNothingPaid) {
  start_game();
  Link_Script& link = Link_Script::of(*engine);
  const int gold = link.User_Gold;
  Autoplay bot(*engine, {1, false});
  ASSERT_TRUE(play(bot));
  ASSERT_EQ(bot.reports().size(), 1u);
  const DayReport& r = bot.reports()[0];
  EXPECT_EQ(r.day, 1);
  EXPECT_EQ(r.result, "over");
  EXPECT_EQ(r.kills, 0);
  EXPECT_EQ(r.score, 0);
  EXPECT_EQ(r.gold, gold);
  EXPECT_EQ(link.User_Gold, gold);
  EXPECT_EQ(link.User_MAX_Day, 1);
  EXPECT_GT(r.frames, 60u);
}

// A finger that only drags and taps, through the input queue, clears the first day with the gun
// a new player owns; the day's rules pay out as for any player.
TEST_F(AutoplayTest, DraggingOntoTheZombiesClearsDayOneWithThePistol) {
  start_game();
  Link_Script& link = Link_Script::of(*engine);
  Autoplay bot(*engine, {1, true});
  ASSERT_TRUE(play(bot));
  const DayReport& r = bot.reports()[0];
  EXPECT_EQ(r.result, "clear");
  EXPECT_EQ(r.weapon, 0);
  EXPECT_EQ(game->Now_Weapon_Index, game->Use_Weapon_Index[0]);
  EXPECT_EQ(r.kills, 10);
  EXPECT_EQ(game->Normal_Kill_Count + game->WeakPoint_Kill_Count, 10);
  EXPECT_EQ(r.score, game->Normal_Kill_Count + 4 * game->WeakPoint_Kill_Count);
  EXPECT_EQ(link.User_Score, r.score);
  EXPECT_EQ(link.User_MAX_Day, 2);
  EXPECT_EQ(link.User_Play_Day, 2);
  EXPECT_EQ(link.User_Gold, 20);
  EXPECT_EQ(engine->device().preferences().get_int("User_Gold"), 20);
}

TEST(AutoplayReport, JsonLineHasEveryKeyInOrder) {
  DayReport r;
  r.day = 3;
  r.result = "clear";
  r.kills = 10;
  r.gold = 1250;
  EXPECT_EQ(to_json(r),
            "{\"day\":3,\"result\":\"clear\",\"kills\":10,\"weak_point_kills\":0,\"score\":0,\"best_score\":0,"
            "\"gold\":1250,\"flashbangs\":0,\"weapon\":0,\"frames\":0,\"game_seconds\":0.000,\"wall_ms\":0.0}");
}

}  // namespace
