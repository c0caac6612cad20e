// The options' display-name row with its popup of keys, and the ranking view's offline note in
// the player's language: what the game hands the game-services client.
#include <gtest/gtest.h>

#include "core/link_script.h"
#include "services/gpgs.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

class DisplayName : public test::GameFixture {
 protected:
  std::string text(const std::string& name) { return engine->find(name)->get<Text>()->text; }
  void type(const std::string& keys) {
    for (char c : keys)
      tap_button(c == ' ' ? "Name_Key_Space" : c == '<' ? "Name_Key_Delete" : std::string("Name_Key_") + c);
  }
};

TEST_F(DisplayName, TheOptionsRowChangesTheNameToOneTheBoardsTake) {
  start_game();
  services->name = "AB";
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::OPTION));
  EXPECT_EQ(text("Name_Value_Text"), "AB");

  struct Case {
    const char* keys;     // typed after the name shown, '<' deleting
    const char* edited;   // what the popup shows
    bool taken;           // OK closes the popup with it
  };
  const Case cases[] = {
      {"<Z", "AZ", true},
      {"<<", "", false},                    // empty
      {" Q", "AZ Q", true},
      {" ", "AZ Q ", false},                // a space at the end
      {"1234567890123456789012345", "AZ Q12345678901234567890", true},  // 24 at most
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string before = services->name;
    tap_button("Name_Change_Button");
    ASSERT_TRUE(live("Name_Popup"));
    EXPECT_EQ(text("Name_Edit_Text"), before);
    type(c.keys);
    EXPECT_EQ(text("Name_Edit_Text"), c.edited);
    tap_button("Name_OK_Button");
    EXPECT_EQ(live("Name_Popup"), !c.taken);
    EXPECT_EQ(services->name, c.taken ? c.edited : before);
    if (!c.taken) tap_button("Name_Cancel_Button");
    EXPECT_FALSE(live("Name_Popup"));
    EXPECT_EQ(text("Name_Value_Text"), services->name);
  }
  // Closing the options with the popup open leaves it closed the next time.
  tap_button("Name_Change_Button");
  test::press_back(*engine);
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::OPTION));
  EXPECT_FALSE(live("Name_Popup"));
}

TEST_F(DisplayName, TheRankingViewIsGivenTheOfflineNoteInThePlayersLanguage) {
  next_language = SystemLanguage::Korean;
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  services->signed_in = true;
  tap_button("Ranking_Button");
  EXPECT_EQ(services->leaderboard_views, 1);
  EXPECT_EQ(services->offline_note, "오프라인: 이 기기의 점수입니다.");
}

}  // namespace
