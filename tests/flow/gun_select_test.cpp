// The gun list in its four entry states, buying guns and flashbangs, too little gold, the
// rolling gold counter and the flashbang count.
#include <gtest/gtest.h>

#include <limits>

#include "core/link_script.h"
#include "core/save_script.h"
#include "flow/gun_select_list_script.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

// Usable and Owned look the same on screen: both are unlocked rows with the free text live and no
// price. entry() tells them apart by index alone, row 0 being Usable.
enum class Entry { Usable, Locked, Buyable, Owned };

class GunSelect : public test::GameFixture {
 protected:
  // Opens the gun-selection screen with this progress saved.
  void open(int max_day, int gold, std::array<int, 6> owned = {1, 0, 0, 0, 0, 0}) {
    // A test may call open() more than once, as the loops and the day-hundred test do, so each
    // call starts again from make_engine().
    make_engine();
    start_game();
    Link_Script& link = Link_Script::of(*engine);
    // Both days get the same value, so a test's day number holds whichever of the two the list
    // goes by.
    link.User_MAX_Day = max_day;
    link.User_Play_Day = max_day;
    link.User_Gold = gold;
    link.User_Gun_Buy_Check = owned;
    link.User_Review = 1;  // the review popup would cover the menu
    // The values go into the save before the restart, so the screen is reached by a game started
    // on that progress and not by one changed while running.
    link.Player_Data_Save();
    restart_game();
    ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
    tap_button("Tap_To_Start_Button");
    ASSERT_TRUE(run_until(GAME_STATE::GUN_SELECT));
  }
  // Reads a row's state from its widgets and checks on the way that they agree, so a half-updated
  // row fails even when the returned state is the expected one.
  Entry entry(size_t i) const {
    GUN_SELECT_LIST_Script& e = *game->Gun_Select_List.at(i);
    bool locked = e.Unlock_OJ->live();
    EXPECT_EQ(locked, e.Gun_Unlock_Text->enabled()) << "entry " << i;
    EXPECT_EQ(locked, !e.Use_OJ->live()) << "entry " << i;
    // Locked comes before the other states: an owned gun whose day is not reached returns here,
    // and its price and free text are not looked at.
    if (locked) return Entry::Locked;
    // Gun_Use_Text_OJ being live is what marks a row as for sale; such a row must also show the
    // gold icon and a price.
    if (e.Gun_Use_Text_OJ->live()) {
      EXPECT_TRUE(e.Gold_Icon_Img_OJ->live());
      EXPECT_FALSE(e.Gun_Price_Text->text.empty());
      return Entry::Buyable;
    }
    EXPECT_TRUE(e.Gun_Free_Text_OJ->live());
    EXPECT_TRUE(e.Gun_Price_Text->text.empty());
    return i == 0 ? Entry::Usable : Entry::Owned;
  }
  std::vector<Entry> entries() const {
    std::vector<Entry> out;
    for (size_t i = 0; i < 6; ++i) out.push_back(entry(i));
    return out;
  }
};

TEST_F(GunSelect, NewInstallHasTheFirstGunReadyAndTheRestLocked) {
  open(1, 0);
  EXPECT_EQ(entries(), (std::vector<Entry>{Entry::Usable, Entry::Locked, Entry::Locked, Entry::Locked,
                                           Entry::Locked, Entry::Locked}));
  // The unlock caption is disabled, not hidden, on entries that are not locked.
  EXPECT_TRUE(game->Gun_Select_List[0]->Gun_Unlock_Text->object().active_self());
  tap_button("Gun_List_1");
  EXPECT_EQ(game->Gun_Buy_Index, 1);
  EXPECT_EQ(state(), GAME_STATE::GUN_SELECT) << "a locked entry only records the tap";
  EXPECT_FALSE(game->Gunbuy_OJ->live());
  tap_button("Gun_List_0");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PLAY));
  // Rows and weapon numbers differ: row 0 leads to weapon 8, and row 1 leads to weapon 19 in the
  // next test.
  EXPECT_EQ(Link_Script::of(*engine).Play_Select_Weapon_Index, 8);
  EXPECT_EQ(game->Now_Weapon_Index, 8);
}

TEST_F(GunSelect, BuyingAGunOnDayTenSavesAndTheCounterRolls) {
  // Day 10 unlocks row 1 but not row 2, and 1,500 gold covers the price of 1,000 with 500 left
  // over.
  open(10, 1500);
  EXPECT_EQ(entry(1), Entry::Buyable);
  EXPECT_EQ(game->Gun_Select_List[1]->Gun_Price_Text->text, "1,000");
  EXPECT_EQ(entry(2), Entry::Locked);
  EXPECT_EQ(game->Player_Gold->text, "1,500");
  tap_button("Gun_List_1");
  ASSERT_TRUE(game->Gunbuy_OJ->live());
  // Pictures are numbered from the first row after the free gun, so row 1 lights picture 0 and no
  // other.
  for (size_t j = 0; j < game->Gunbuy_Img_OJ.size(); ++j)
    EXPECT_EQ(game->Gunbuy_Img_OJ[j]->live(), j == 0) << "picture " << j;
  tap_button("Gunbuy_Buy_Button");
  Link_Script& link = Link_Script::of(*engine);
  EXPECT_EQ(link.User_Gold, 500);
  EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data("User_Gun_Buy_Check_1"), 1);
  EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data("User_Gold"), 500);
  EXPECT_FALSE(game->Gunbuy_OJ->live());
  EXPECT_EQ(entry(1), Entry::Owned);
  EXPECT_EQ(state(), GAME_STATE::GUN_SELECT) << "buying does not start the day";
  // The counter rolls down over a few frames instead of jumping.
  frames(2);
  // The second character is the comma, and stoi would stop at it. With a twelfth of the gap closed
  // each frame, two frames bring 1,500 to about 1,340, still four digits.
  int shown = std::stoi(std::string(game->Player_Gold->text).erase(1, 1));
  EXPECT_LT(shown, 1500);
  EXPECT_GT(shown, 500);
  frames(120);
  EXPECT_EQ(game->Player_Gold->text, "500");
  tap_button("Gun_List_1");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PLAY));
  EXPECT_EQ(game->Now_Weapon_Index, 19);
}

// Amounts a float cannot hold (past 2^24, and the largest gold there is) show exactly, both
// standing still and at the end of a roll to them.
TEST_F(GunSelect, TheGoldCounterShowsLargeAmountsExactly) {
  struct Case {
    int gold;
    const char* shown;
  };
  // 16777217 is 2^24 + 1, the first whole number a float skips. The largest int would round up to
  // 2^31, which no longer fits an int.
  for (Case c : {Case{16777217, "16,777,217"}, Case{123456789, "123,456,789"},
                 Case{std::numeric_limits<int>::max(), "2,147,483,647"}}) {
    SCOPED_TRACE(c.gold);
    open(1, c.gold);
    frames(3);
    EXPECT_EQ(game->Player_Gold->text, c.shown) << "held";
    Link_Script& link = Link_Script::of(*engine);
    // Easing closes a twelfth of the gap a frame: from two billion, 6 s bring it within a half.
    link.User_Gold = 0;
    frames(360);
    EXPECT_EQ(game->Player_Gold->text, "0");
    // Gold is zero at this point, so the sum lands exactly on c.gold; added to gold still held,
    // the largest case would pass the range of int.
    link.Add_Gold(int64_t{c.gold});
    frames(2);
    EXPECT_NE(game->Player_Gold->text, c.shown) << "the counter rolls";
    frames(360);
    EXPECT_EQ(game->Player_Gold->text, c.shown) << "rolled";
  }
}

TEST_F(GunSelect, TooLittleGoldOpensTheGoldPanelAndChangesNothing) {
  // 999 is one short of the price of row 1, the closest amount that must be refused.
  open(20, 999);
  tap_button("Gun_List_1");
  tap_button("Gunbuy_Buy_Button");
  EXPECT_TRUE(game->Shop_Panel_OJ->live());
  EXPECT_TRUE(game->Gunbuy_OJ->live()) << "the purchase popup stays under the gold panel";
  EXPECT_EQ(Link_Script::of(*engine).User_Gold, 999);
  EXPECT_EQ(Link_Script::of(*engine).User_Gun_Buy_Check[1], 0);
}

TEST_F(GunSelect, DayHundredUnlocksEveryEntryAndOwnedGunsAboveTheDayShowLocked) {
  open(100, 0, {1, 1, 0, 1, 0, 0});
  EXPECT_EQ(entries(), (std::vector<Entry>{Entry::Usable, Entry::Owned, Entry::Buyable, Entry::Owned,
                                           Entry::Buyable, Entry::Buyable}));
  EXPECT_EQ(game->Gun_Select_List[5]->Gun_Price_Text->text, "50,000");
  // The owned flags are the same as before and only the day drops from 100 to 30, so the change in
  // row 3 comes from the day alone.
  open(30, 0, {1, 1, 0, 1, 0, 0});
  EXPECT_EQ(entry(3), Entry::Locked) << "owned, but its day is not reached";
  tap_button("Gun_List_3");
  EXPECT_EQ(state(), GAME_STATE::GUN_SELECT);
}

TEST_F(GunSelect, FlashbangsCostTheirPrice) {
  struct Case {
    int gold;
    bool bought;
  };
  // 200 is below the price of 250, while 250 meets it exactly and must leave 0: having just enough
  // counts as enough.
  for (Case c : {Case{200, false}, Case{250, true}}) {
    SCOPED_TRACE(c.gold);
    open(1, c.gold);
    tap_button("Flashbang_Button");
    frames(1);
    Link_Script& link = Link_Script::of(*engine);
    EXPECT_EQ(game->Shop_Panel_OJ->live(), !c.bought);
    EXPECT_EQ(link.User_Gold, c.bought ? 0 : c.gold);
    EXPECT_EQ(link.User_Flashbang, c.bought ? 11 : 10);
    EXPECT_EQ(game->Flashbang_Count->text, c.bought ? "x11" : "x10");
    EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data("User_Flashbang"), c.bought ? 11 : 10);
    // open() sets days, gold and guns but not flashbangs, so each round wipes the save and writes
    // the wipe out; a bought flashbang would otherwise carry into the next round's count.
    SAVE_Script::of(*engine).DeleteAll_Data();
    SAVE_Script::of(*engine).Save_Data();
  }
}

TEST_F(GunSelect, FlashbangCountGroupsDigitsHereAndNotOnThePlayScreen) {
  open(1, 0);
  // 1000 is the smallest count that takes a separator, so it is enough to tell the two screens'
  // formats apart.
  Link_Script::of(*engine).User_Flashbang = 1000;
  frames(1);
  EXPECT_EQ(game->Flashbang_Count->text, "x1,000");
  tap_button("Gun_List_0");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PLAY));
  frames(1);
  EXPECT_EQ(game->Grenade_UI_Text->text, "x1000");
}

}  // namespace
