// Values a player can edit in the saved data, each written into the store before the game starts
// and then played for a day by the bot: nothing crashes, the screens still work, and what the
// game goes on with is sane.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "bot/autoplay.h"
#include "core/link_script.h"
#include "platform/device.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

struct Hostile {
  const char* name;
  std::function<void(PreferenceStore&)> write;
  // A day so far on that its zombies never run out: ten minutes of it are played instead.
  bool endless = false;
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

class HostileValues : public test::GameFixture, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileValues, GameStartsAndTheBotPlaysADay) {
  // A first run writes the saved data; the player edits it while the game is not running.
  start_game();
  engine->run_frames(3);
  engine.reset();
  {
    PreferenceStore store(data_dir);
    GetParam().write(store);
    ASSERT_TRUE(store.flush());
  }
  restart_game();
  Link_Script& link = Link_Script::of(*engine);
  Autoplay bot(*engine, {1, true});
  for (int i = 0; i < 60 * 60 * 10 && !bot.done(); ++i) {
    bot.before_frame();
    engine->step(1.0f / 60);
  }
  if (GetParam().endless) {
    EXPECT_TRUE(bot.done() || state() == GAME_STATE::GAME_PLAY);
    EXPECT_GT(game->Zombie_Kill_Count, 0);
  } else {
    ASSERT_TRUE(bot.done()) << "the bot did not get through a day; state " << static_cast<int>(state());
  }
  EXPECT_GE(link.Option_Language, 0);
  EXPECT_LT(link.Option_Language, 15);
  EXPECT_GE(link.User_MAX_Day, 1);
  EXPECT_TRUE(std::isfinite(link.Option_Control));
  EXPECT_TRUE(std::isfinite(link.Option_Sound));
}

// A cleared day at the end of the numbers: the pay and the next day stop at the largest int.
class LargestNumbers : public test::GameFixture {};

TEST_F(LargestNumbers, ClearAtTheLargestDayAndGoldWrapsNeither) {
  start_game();
  Link_Script& link = Link_Script::of(*engine);
  link.User_Gold = std::numeric_limits<int>::max() - 5;
  link.User_MAX_Day = link.User_Play_Day = std::numeric_limits<int>::max();
  game->Game_Clear_Result();
  EXPECT_EQ(link.User_Gold, std::numeric_limits<int>::max());
  EXPECT_EQ(link.User_Play_Day, std::numeric_limits<int>::max());
  EXPECT_EQ(link.User_MAX_Day, std::numeric_limits<int>::max());
  link.Add_Gold(-int64_t{5} * std::numeric_limits<int>::max());
  EXPECT_EQ(link.User_Gold, 0);
  // A kill on that day scores the largest number, not a negative one.
  game->Zombie_Make_MAX = 100;
  game->GamePlay_State = GAME_STATE::GAME_PLAY;
  game->Player_HP = 100;
  game->Zombie_Kill_Init(true);
  EXPECT_EQ(game->Player_Score, std::numeric_limits<int>::max());
}

INSTANTIATE_TEST_SUITE_P(
    Store, HostileValues,
    ::testing::Values(
        Hostile{"GoldNegative", [](PreferenceStore& s) { s.set_int("User_Gold", -5000); }},
        Hostile{"GoldPastTwoBillion", [](PreferenceStore& s) { s.set_int("User_Gold", 2147483647); }},
        Hostile{"MaxDayZero", [](PreferenceStore& s) { s.set_int("User_MAX_Day", 0); }},
        Hostile{"MaxDayABillion", [](PreferenceStore& s) { s.set_int("User_MAX_Day", 1000000000); }, true},
        Hostile{"MaxDayNegative", [](PreferenceStore& s) { s.set_int("User_MAX_Day", -3); }},
        Hostile{"Language99", [](PreferenceStore& s) { s.set_int("Language", 99); }},
        Hostile{"LanguageNegative", [](PreferenceStore& s) { s.set_int("Language", -1); }},
        Hostile{"GunFlagSeven", [](PreferenceStore& s) { s.set_int("User_Gun_Buy_Check_3", 7); }},
        Hostile{"FlashbangsNegative", [](PreferenceStore& s) { s.set_int("User_Flashbang", -2); }},
        Hostile{"SoundFive", [](PreferenceStore& s) { s.set_float("Sound", 5); }},
        Hostile{"SoundMinusOne", [](PreferenceStore& s) { s.set_float("Sound", -1); }},
        Hostile{"ControlNaN", [](PreferenceStore& s) { s.set_float("Control", std::numeric_limits<float>::quiet_NaN()); }},
        Hostile{"ControlHuge", [](PreferenceStore& s) { s.set_float("Control", 1e30f); }},
        Hostile{"FreeGoldTimeNotANumber", [](PreferenceStore& s) { s.set_string("Time_Free_Gold", "tomorrow"); }},
        Hostile{"GoldStoredAsText", [](PreferenceStore& s) { s.set_string("User_Gold", "lots"); }},
        Hostile{"DayStoredAsFloat", [](PreferenceStore& s) { s.set_float("User_MAX_Day", 12.5f); }}),
    [](const ::testing::TestParamInfo<Hostile>& i) { return std::string(i.param.name); });

}  // namespace
