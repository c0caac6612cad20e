// Zombie waves: the first zombie on the first play frame, the timer's pace by day, the limit of
// ten standing, no burst after a pause, the day tables, and kills that count in play and in the
// pause but not once the day is given up.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "actors/zombie_script.h"
#include "core/link_script.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

class Waves : public test::GameFixture {
 protected:
  // Leaves the day ready to play with no zombie made yet, so that a test can watch the first frame
  // itself. A test that needs ordinary health has to set it again afterwards.
  void play(int day) {
    ASSERT_NO_FATAL_FAILURE(start_day(day));
    // Nobody shoots in these days; the zombies must not end them by force.
    ASSERT_NO_FATAL_FAILURE(hold_view_on_sky());
    game->Player_HP = 1e9f;
  }
  // Counts the entries of the map, which include a killed zombie until its body is removed.
  int standing() const { return static_cast<int>(game->Zombie_Script.size()); }
  // Steps until `n` zombies have been made this day, at most `limit` frames.
  bool made(int n, int limit = 60 * 10) {
    // Looks at the number made, not the number standing, so kills do not disturb it. The default
    // of 600 frames is ten seconds at 60 frames a second, well over the longest wait of three.
    for (int i = 0; i < limit && game->Zombie_Make_Count < n; ++i) frames(1);
    return game->Zombie_Make_Count >= n;
  }
};

TEST_F(Waves, FirstZombieOnTheFirstPlayFrameThenOneEveryTwoToThreeSeconds) {
  play(1);
  EXPECT_EQ(standing(), 0);
  frames(1);
  ASSERT_EQ(standing(), 1) << "the first comes on the first frame of play";
  EXPECT_GE(game->Make_Zombie_Time, 2);
  EXPECT_LE(game->Make_Zombie_Time, 3);
  double last = engine->time();
  for (int n = 2; n <= 10; ++n) {
    ASSERT_TRUE(made(n));
    const double gap = engine->time() - last;
    // The timer can only run out on a frame, so each gap may be off by one frame of 1/60 second at
    // either end.
    EXPECT_GE(gap, 2 - 1.0 / 60) << "zombie " << n;
    EXPECT_LE(gap, 3 + 1.0 / 60) << "zombie " << n;
    last = engine->time();
  }
  // Eight seconds is more than twice the longest interval, so an eleventh zombie would have shown
  // up if the budget allowed one.
  engine->run_seconds(8);
  EXPECT_EQ(game->Zombie_Make_Count, 10) << "the budget of day 1";
  EXPECT_EQ(game->Make_Zombie_ID_Count, 10);
  std::set<std::string> names;
  // The map key, the script's name and the object's name must agree for each zombie; the set then
  // shows that no name was given twice.
  for (auto& [id, z] : game->Zombie_Script) {
    EXPECT_EQ(z->Name, std::to_string(id));
    EXPECT_EQ(z->object().name(), std::to_string(id));
    EXPECT_EQ(z->Level, 1);
    names.insert(z->Name);
  }
  EXPECT_EQ(names.size(), 10u);
}

// Each draw of the interval on a given day, over many turns with no zombie to make.
TEST_F(Waves, TheIntervalShortensWithTheDayAndNeverFallsUnderATenth) {
  play(1);
  game->Zombie_Make_MAX = 0;
  struct Pace {
    int day;
    float low, high;
  };
  for (Pace p : {Pace{1, 2, 3}, Pace{51, 1.5f, 2.5f}, Pace{101, 1, 2}, Pace{191, 0.1f, 1.1f}, Pace{301, 0.1f, 0.1f}}) {
    Link_Script::of(*engine).User_Play_Day = p.day;
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < 400; ++i) {
      game->Make_Zombie_Time = -1;
      game->Make_Enemy_Operation();
      low = std::min(low, game->Make_Zombie_Time);
      high = std::max(high, game->Make_Zombie_Time);
    }
    EXPECT_GE(low, p.low - 1e-5f) << "day " << p.day;
    EXPECT_LE(high, p.high + 1e-5f) << "day " << p.day;
    EXPECT_LT(low, p.low + 0.05f) << "day " << p.day;
    EXPECT_GT(high, p.high - 0.05f) << "day " << p.day;
  }
  EXPECT_EQ(standing(), 0) << "a spent budget makes nothing";
}

TEST_F(Waves, TenStandAtMostAndAFreedPlaceIsFilledUpToTheBudget) {
  play(6);
  // The budget must be above ten, or the day would stop making zombies before the limit on those
  // standing came into play.
  ASSERT_EQ(game->Zombie_Make_MAX, 11);
  // Ten zombies at no more than three seconds each need at most 30 seconds; 40 are allowed.
  ASSERT_TRUE(made(10, 60 * 40));
  engine->run_seconds(15);
  EXPECT_EQ(standing(), 10) << "the eleventh attempt finds ten and is skipped";
  EXPECT_EQ(game->Zombie_Make_Count, 10);
  // The amount is negative because a hit is passed as a change in health; this one kills.
  game->Zombie_Script.begin()->second->Zombi_Hit_Operation(-100, {}, {}, false, "Pistol");
  engine->run_seconds(2.9f);
  EXPECT_EQ(game->Zombie_Make_Count, 10) << "the dead one holds its place until it is removed";
  ASSERT_TRUE(made(11, 60 * 7));
  EXPECT_EQ(game->Zombie_Make_Count, 11);
  // Ids start at 0 and the map is ordered by id, so the last key belongs to the eleventh zombie.
  EXPECT_EQ(game->Zombie_Script.rbegin()->first, 10);
  // The body stays in the map until it is removed, so both hits land on the same first entry.
  // Eleven made, less this one and the one removed before, leaves the nine standing below.
  for (int i = 0; i < 2; ++i) game->Zombie_Script.begin()->second->Zombi_Hit_Operation(-100, {}, {}, false, "Pistol");
  engine->run_seconds(10);
  EXPECT_EQ(game->Zombie_Make_Count, 11) << "and no more than the budget";
  EXPECT_EQ(standing(), 9);
}

TEST_F(Waves, AMinuteOfPauseBringsNoBurst) {
  play(1);
  engine->run_seconds(4.5f);
  const int before = game->Zombie_Make_Count;
  const float left = game->Make_Zombie_Time;
  std::vector<Vec3> where;
  for (auto& [id, z] : game->Zombie_Script) where.push_back(z->object().position());
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  engine->run_seconds(60);
  EXPECT_EQ(game->Zombie_Make_Count, before);
  // The timer still runs for the few frames that the tap and the change of state take, hence the
  // small allowance.
  EXPECT_NEAR(game->Make_Zombie_Time, left, 2.5f / 60) << "the timer stood still";
  size_t i = 0;
  // Comparing by position in the map works because no zombie was added or removed during the
  // pause, so the order is that of the first pass.
  for (auto& [id, z] : game->Zombie_Script) EXPECT_EQ(z->object().position(), where[i++]) << "frozen in place";
  tap_button("Option_Exit_Button");
  ASSERT_EQ(state(), GAME_STATE::GAME_PLAY);
  frames(1);
  EXPECT_EQ(game->Zombie_Make_Count, before) << "no zombie made for the minute missed";
  // Runs just past the moment the timer ends. The next interval on day 1 is at least two seconds,
  // so exactly one zombie can appear.
  engine->run_seconds(game->Make_Zombie_Time + 0.05f);
  EXPECT_EQ(game->Zombie_Make_Count, before + 1);
}

TEST_F(Waves, TheDayPicksItsTableOfKinds) {
  play(1);
  Link_Script& link = Link_Script::of(*engine);
  game->Zombie_Make_MAX = game->Zombie_Make_Count = 1000;
  auto kinds_on = [&](int day, int count) {
    link.User_Play_Day = day;
    std::set<int> kinds;
    for (int i = 0; i < count; ++i) {
      const int id = game->Make_Zombie_ID_Count;
      game->Make_Zombie();
      ZOMBIE_Script* z = game->Zombie_Script.at(id).get();
      kinds.insert(z->Index);
      z->Arrow_UI_OJ->destroy();
      z->object().destroy();
      game->Zombie_Script.erase(id);
    }
    engine->step(1.0f / 60);
    return kinds;
  };
  // The shipped tables: the hazmat walks only on the later days.
  EXPECT_EQ(kinds_on(1, 60), (std::set<int>{0, 1}));
  EXPECT_EQ(kinds_on(95, 60).count(4), 1u);
  const std::vector<int> shipped = link.Day_91_100;
  link.Day_91_100 = {2};
  link.Day_81_90 = {3};
  for (int day : {95, 100, 150}) EXPECT_EQ(kinds_on(day, 5), (std::set<int>{2})) << "day " << day;
  EXPECT_EQ(kinds_on(90, 5), (std::set<int>{3}));
}

TEST_F(Waves, AKillCountsWhileTheDayIsPlayedOrPausedButNotOnceItIsGivenUp) {
  play(1);
  game->Player_HP = 100;
  const int gold = Link_Script::of(*engine).User_Gold;
  for (int i = 0; i < 8; ++i) game->Zombie_Kill_Init(false);
  // While paused (an arrow still in flight): it counts, and the day goes on.
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  game->Zombie_Kill_Init(true);
  EXPECT_EQ(game->Zombie_Kill_Count, 9);
  EXPECT_EQ(game->WeakPoint_Kill_Count, 1);
  EXPECT_EQ(state(), GAME_STATE::GAME_PAUSE);
  // Given up: the tenth kill would have turned the lost day into a paid clear.
  tap_button("GIVEUP_Button");
  ASSERT_EQ(state(), GAME_STATE::GAME_OVER_INIT);
  game->Zombie_Kill_Init(false);
  EXPECT_EQ(game->Zombie_Kill_Count, 9);
  EXPECT_EQ(game->Player_Score, 8 + 4);
  ASSERT_TRUE(run_until(GAME_STATE::GAME_OVER, 120));
  engine->run_seconds(3.2f);
  EXPECT_TRUE(game->GameOver_UI_OJ->live());
  EXPECT_FALSE(game->Result_UI_OJ->live());
  EXPECT_EQ(Link_Script::of(*engine).User_Gold, gold) << "a lost day pays nothing";
  EXPECT_EQ(Link_Script::of(*engine).User_Play_Day, 1);
}

}  // namespace
