// The play screen as a new player meets it: the day-1 tip that goes once it has taught its lesson.
#include <gtest/gtest.h>

#include "platform/input.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

class PlayScreen : public test::GameFixture {
 protected:
  void finger_down() { engine->input().push(InputEvent::touch(0, TouchPhase::Began, {640, 360})); }
  void finger_up() { engine->input().push(InputEvent::touch(0, TouchPhase::Ended, {640, 360})); }
};

// Up while the player has not aimed yet, however long; held aiming counts, lifted does not; gone
// a short fade after enough of it, and back in full on the next day 1.
TEST_F(PlayScreen, TheDayOneTipGoesAfterSomeSecondsOfAiming) {
  ASSERT_NO_FATAL_FAILURE(enter_quiet_day());
  ASSERT_TRUE(game->Help_Text_OJ->live());
  frames(60 * 20);
  EXPECT_TRUE(game->Help_Text_OJ->live()) << "gone before it taught anything";

  finger_down();
  frames(60 * 4);
  finger_up();
  frames(60 * 10);
  EXPECT_TRUE(game->Help_Text_OJ->live()) << "four seconds of aiming, then none";
  finger_down();
  frames(60 * 4);
  EXPECT_FALSE(game->Help_Text_OJ->live()) << "eight seconds of aiming in all";
  finger_up();
  frames(2);

  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  tap_button("GIVEUP_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_OVER));
  engine->run_seconds(3.5f);
  tap_button("GameOver_Tap_Button");
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  ASSERT_NO_FATAL_FAILURE(enter_day());
  ASSERT_TRUE(game->Help_Text_OJ->live());
  const Text* words = game->Help_Text_OJ->get_in_children<Text>().front();
  EXPECT_FLOAT_EQ(words->color.a, 1) << "the next day 1 starts the tip afresh";
  finger_down();
  frames(60 * 3);
  EXPECT_TRUE(game->Help_Text_OJ->live()) << "the aiming of the day before does not count";
}

TEST_F(PlayScreen, TheDayOneTipGoesAfterTheFirstKill) {
  ASSERT_NO_FATAL_FAILURE(enter_quiet_day());
  frames(30);
  const Image& plate = *game->Help_Text_OJ->get<Image>();
  const float full = plate.color.a;
  game->Zombie_Kill_Init(false);
  frames(6);
  ASSERT_TRUE(game->Help_Text_OJ->live()) << "it fades rather than vanish";
  EXPECT_LT(plate.color.a, 0.9f * full);
  frames(60);
  EXPECT_FALSE(game->Help_Text_OJ->live());
}

}  // namespace
