// The gun-selection screen: the list in its four entry states, choosing and buying guns,
// buying flashbangs, and the rolling gold counter of the menus.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/link_script.h"
#include "flow/gameplay_script.h"
#include "flow/gun_select_list_script.h"

namespace ud {

// Puts each entry into one of four states, free by position, locked, owned or for sale, by hiding
// all its parts first and then showing the ones that fit. It runs on entering the screen and again
// after a purchase, so a bought gun changes from its price to the free label.
void GAMEPLAY_Script::Gun_Select_List_Init() {
  Link_Script& link = Link_Script::of(engine());
  for (size_t i = 0; i < Gun_Select_List.size(); ++i) {
    GUN_SELECT_LIST_Script* e = Gun_Select_List[i];
    if (!e) continue;
    Show_OJ(e->Unlock_OJ, false);
    if (e->Gun_Unlock_Text) e->Gun_Unlock_Text->set_enabled(false);
    Show_OJ(e->Use_OJ, false);
    Show_OJ(e->Gun_Free_Text_OJ, false);
    Show_OJ(e->Gun_Use_Text_OJ, false);
    Show_OJ(e->Gold_Icon_Img_OJ, false);
    if (e->Gun_Price_Text) e->Gun_Price_Text->text.clear();
    if (i == 0) {
      Show_OJ(e->Use_OJ, true);
      Show_OJ(e->Gun_Free_Text_OJ, true);
      continue;
    }
    // An entry opens on the day itself: with an unlock day of 10 it is locked while User_MAX_Day
    // is 9 and open at 10.
    if (link.User_MAX_Day < link.Gun_Unlock_Day[i]) {
      Show_OJ(e->Unlock_OJ, true);
      if (e->Gun_Unlock_Text) e->Gun_Unlock_Text->set_enabled(true);
      continue;
    }
    Show_OJ(e->Use_OJ, true);
    if (link.User_Gun_Buy_Check[i] == 1) {
      Show_OJ(e->Gun_Free_Text_OJ, true);
    } else {
      Show_OJ(e->Gun_Use_Text_OJ, true);
      Show_OJ(e->Gold_Icon_Img_OJ, true);
      if (e->Gun_Price_Text)
        e->Gun_Price_Text->text = link.String_Format(STRING_FORMAT::INTEGER_COMMA, link.Gun_Use_Price[i]);
    }
  }
}

void GAMEPLAY_Script::Gun_Select_Button(const std::string& name) {
  Link_Script& link = Link_Script::of(engine());
  const std::optional<GAME_BUTTON> button = Game_Button_Of(name);
  if (button == GAME_BUTTON::Gunbuy_Exit_Button) {
    Show_OJ(Gunbuy_OJ, false);
    return;
  }
  if (button == GAME_BUTTON::Flashbang_Button) {
    // Gold equal to the price is enough, so a purchase can bring the gold down to zero but not
    // below it.
    if (link.User_Gold < link.Flashbang_Price) {
      Shop_Popup_Open(true);
      return;
    }
    link.User_Gold -= link.Flashbang_Price;
    link.User_Flashbang += 1;
    link.Player_Data_Save();
    return;
  }
  if (button == GAME_BUTTON::Gunbuy_Buy_Button) {
    // Gun_Buy_Index was set by the last list entry pressed. The cast turns a negative index into a
    // huge one, so the one bound check below covers both ends.
    size_t i = static_cast<size_t>(Gun_Buy_Index);
    if (i >= link.Gun_Use_Price.size()) return;
    int price = link.Gun_Use_Price[i];
    if (link.User_Gold < price) {
      Shop_Popup_Open(true);
      return;
    }
    link.User_Gold -= price;
    link.User_Gun_Buy_Check[i] = 1;
    link.Player_Data_Save();
    Gun_Select_List_Init();
    Show_OJ(Gunbuy_OJ, false);
    return;
  }
  // "Gun_List_" + entry: the entry whose button has that name, in list order.
  for (size_t i = 0; i < Gun_Select_List.size(); ++i) {
    GUN_SELECT_LIST_Script* e = Gun_Select_List[i];
    if (!e || e->object().name() != name) continue;
    // Kept for the buy button, whose name does not say which gun it is for.
    Gun_Buy_Index = static_cast<int>(i);
    if (link.User_MAX_Day < link.Gun_Unlock_Day[i]) return;
    if (link.User_Gun_Buy_Check[i] == 1) {
      // The list position is translated to a weapon model index, entry 1 to model 19 for example;
      // GamePlay_Init reads it when the next step runs GAME_READY_INIT.
      link.Play_Select_Weapon_Index = Use_Weapon_Index[i];
      GamePlay_State = GAME_STATE::GAME_READY_INIT;
      return;
    }
    Show_OJ(Gunbuy_OJ, true);
    for (SceneObject* img : Gunbuy_Img_OJ) Show_OJ(img, false);
    // Entry 3 shows image 2; entry 0 has no image, and the test on i keeps i - 1 from wrapping
    // round.
    if (i >= 1 && i - 1 < Gunbuy_Img_OJ.size()) Show_OJ(Gunbuy_Img_OJ[i - 1], true);
    return;
  }
}

void GAMEPLAY_Script::MainMenu_Gold_Ani_Operation() {
  Link_Script& link = Link_Script::of(engine());
  // Every int is exact in a double, and the step never passes the target, so the rounded value
  // lands on the gold owned and stays in the int range.
  const double target = link.User_Gold;
  // The share of the gap closed in this frame. At 0.02 s it is a tenth, so a rise from 0 to 1000
  // shows 100, then 190; from 0.2 s up it is the whole gap.
  const double t = std::clamp(static_cast<double>(engine().delta_time()) * 5, 0.0, 1.0);
  Player_Gold_Ani += (target - Player_Gold_Ani) * t;
  const auto shown = static_cast<int64_t>(std::nearbyint(Player_Gold_Ani));
  if (Player_Gold) Player_Gold->text = link.String_Format(STRING_FORMAT::INTEGER_COMMA, shown);
}

}  // namespace ud
