// With the device set to each of the fifteen languages, a walk through every screen finds every
// fixed label showing that language's text.
#include <gtest/gtest.h>

#include <set>

#include "actors/alldata.h"
#include "actors/language_script.h"
#include "core/link_script.h"
#include "services/free_coin_ui_script.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

// Plays through the game once per language, moving between screens by button taps and switching on
// directly the popups and captions that would need special conditions. At each stop the live
// labels are compared with that language's table and remembered in seen. At the end every label
// under the Canvas, hidden ones included, is held against seen, so a screen the walk leaves out is
// reported. The steps depend on their order: each tap needs the screen that the step before it
// left open.
struct Language {
  SystemLanguage system;
  int index;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Language. Without it a failing case would show the raw bytes of the struct.
void PrintTo(const Language& l, std::ostream* os) { *os << ALLDATA::Language_Kind[static_cast<size_t>(l.index)]; }

class LanguagesWalk : public test::GameFixture, public ::testing::WithParamInterface<Language> {
 protected:
  // Every live fixed label shows its entry of the current table; remembers which were seen.
  void check_live_labels(const std::string& where) {
    // The table is picked by the test parameter and not by the language the game settled on, so a
    // wrong choice by the game shows up as differing text.
    const auto& table = *(*ALLDATA::of(*engine).TEXT_DATA)[static_cast<size_t>(GetParam().index)];
    for (LANGUAGE_Script* label : engine->find("Canvas")->get_in_children<LANGUAGE_Script>()) {
      if (label->Text_Index == -1) continue;
      // A failure here leaves only this function; the walk itself goes on to the next screen.
      ASSERT_TRUE(table.count(label->Text_Index)) << label->Text_Index;
      EXPECT_EQ(label->Language_Text->text, table.at(label->Text_Index).Text_Data)
          << where << ": " << label->object().name();
      seen.insert(label);
    }
  }
  // Holds addresses, so a label counts as seen only if the same object is still there at the end.
  std::set<LANGUAGE_Script*> seen;
};

TEST_P(LanguagesWalk, EveryLabelOfEveryScreenShowsTheLanguage) {
  next_language = GetParam().system;
  make_engine();
  start_game();
  // Confirms that the device language reached the game before any text is compared; otherwise
  // every label would fail for the same cause.
  ASSERT_EQ(Link_Script::of(*engine).Option_Language, GetParam().index);
  // A player on day 100 owning every other gun sees both the owned and the buyable captions.
  Link_Script::of(*engine).User_MAX_Day = 100;
  Link_Script::of(*engine).User_Gun_Buy_Check = {1, 1, 0, 1, 0, 1};
  Link_Script::of(*engine).User_Review = 1;
  Link_Script::of(*engine).Player_Data_Save();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  check_live_labels("main menu");
  game->Shop_NoGold_Text_OJ->set_active(true);
  // Each popup is switched off again before the next one, leaving the menu clear for the taps that
  // follow.
  for (SceneObject* popup : {game->Shop_Panel_OJ, game->GetGold_Popup_OJ, game->Review_Popup_OJ, game->AdFail_OJ,
                             game->Loading_OJ}) {
    popup->set_active(true);
    check_live_labels(popup->name());
    popup->set_active(false);
  }
  // The free-gold panel, each row in each of its looks.
  tap_button("Time_Free_Gold_Button");
  check_live_labels("free-gold panel");
  game->Free_Coin_Script->Store_Fail_OJ->set_active(true);
  check_live_labels("free-gold panel, no store");
  game->Free_Coin_Script->Store_Fail_OJ->set_active(false);
  for (FREE_COIN_GAME_Script* row : game->Free_Coin_Script->Free_Coin_Game_Script)
    for (SceneObject* look : {row->Install_OJ, row->Get_OJ, row->Complete_OJ}) {
      // The looks are not switched off in between: the check needs a label to be live, not to be
      // the only one showing.
      look->set_active(true);
      check_live_labels("free-gold row " + look->name());
    }
  tap_button("FreeCoin_Exit_Button");
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::OPTION));
  check_live_labels("options");
  tap_button("Name_Change_Button");
  check_live_labels("name popup");
  tap_button("Name_Cancel_Button");
  tap_button("Option_More_Button");
  check_live_labels("options, second page");
  tap_button("Option_Exit_Button");
  tap_button("Tap_To_Start_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GUN_SELECT));
  check_live_labels("gun selection");
  // Entry 2 is not owned in {1, 1, 0, 1, 0, 1}, so the tap opens the purchase popup instead of
  // starting play.
  tap_button("Gun_List_2");
  ASSERT_TRUE(game->Gunbuy_OJ->live());
  for (SceneObject* picture : game->Gunbuy_Img_OJ) {
    picture->set_active(true);
    check_live_labels("purchase popup " + picture->name());
  }
  tap_button("Gunbuy_Exit_Button");
  // Swaps ownership of entries 1 to 5 while entry 0 stays owned. Over the two passes each of those
  // five shows both its owned and its buyable caption. The list has to be initialised again to
  // take up the changed data.
  Link_Script::of(*engine).User_Gun_Buy_Check = {1, 0, 1, 0, 1, 0};
  game->Gun_Select_List_Init();
  check_live_labels("gun list, the other guns owned");
  // Locked entries show their unlock captions.
  Link_Script::of(*engine).User_MAX_Day = 1;
  game->Gun_Select_List_Init();
  check_live_labels("locked gun list");
  // Entry 0 can still be played on day 1 with the others locked, so this tap leads into play.
  tap_button("Gun_List_0");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PLAY));
  check_live_labels("play");
  for (SceneObject* caption : {game->Clear_Text_OJ, game->Fail_Text_OJ, game->Kill_Normal_Text_OJ,
                               game->Kill_Weak_Point_Text_OJ, game->Help_Text_OJ}) {
    caption->set_active(true);
    check_live_labels(caption->name());
  }
  // The same button that opened the options from the main menu pauses the game during play.
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  check_live_labels("pause");
  tap_button("GIVEUP_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_OVER));
  engine->run_seconds(3.1f);
  check_live_labels("game over");
  game->Result_UI_OJ->set_active(true);
  game->Result_Best_Img_OJ->set_active(true);
  check_live_labels("day result");

  // The first entry is always ready to play: its price and lock captions never show.
  const std::set<std::string> never_shown = {"Gun_Use_Text_0", "Gun_Unlock_Text_0"};
  std::vector<std::string> unseen;
  // Passing true brings in inactive labels too, which check_live_labels leaves out. A new screen
  // with labels therefore needs its own stop in the walk, or its labels are listed here.
  for (LANGUAGE_Script* label : engine->find("Canvas")->get_in_children<LANGUAGE_Script>(true))
    if (label->Text_Index != -1 && !seen.count(label) && !never_shown.count(label->object().name()))
      unseen.push_back(label->object().name());
  EXPECT_TRUE(unseen.empty()) << "labels the walk never saw: " << ::testing::PrintToString(unseen);
}

// Each index must be the language's place in ALLDATA::Language_Kind, because it selects both the
// expected table and the name of the case. Index 0 is also what a device language reported as
// Other must lead to.
INSTANTIATE_TEST_SUITE_P(
    Fifteen, LanguagesWalk,
    ::testing::Values(Language{SystemLanguage::Other, 0}, Language{SystemLanguage::Korean, 1},
                      Language{SystemLanguage::Japanese, 2}, Language{SystemLanguage::ChineseSimplified, 3},
                      Language{SystemLanguage::ChineseTraditional, 4}, Language{SystemLanguage::Portuguese, 5},
                      Language{SystemLanguage::Spanish, 6}, Language{SystemLanguage::Indonesian, 7},
                      Language{SystemLanguage::French, 8}, Language{SystemLanguage::German, 9},
                      Language{SystemLanguage::Italian, 10}, Language{SystemLanguage::Russian, 11},
                      Language{SystemLanguage::Thai, 12}, Language{SystemLanguage::Turkish, 13},
                      Language{SystemLanguage::Vietnamese, 14}),
    [](const ::testing::TestParamInfo<Language>& info) {
      // GoogleTest needs these names to be unique and made of letters, digits and underscores, so
      // a code containing a hyphen could not be used as it is.
      return ALLDATA::Language_Kind[static_cast<size_t>(info.param.index)];
    });

}  // namespace
