// The game scene's side of the rewarded videos: starting one from the menus and the day-end
// panels, and paying for it.
#include <cstdint>

#include "core/link_script.h"
#include "flow/gameplay_script.h"
#include "services/admob_script.h"

namespace ud {

void GAMEPLAY_Script::Ad_Show_Init() {
  Link_Script& link = Link_Script::of(engine());
  if (!link.Network_Connect_Check()) return;
  Show_OJ(Loading_OJ, true);
  AdMob_Script& ads = AdMob_Script::of(engine());
  // The wrapper outlives the scene; an outcome after this controller went is dropped.
  Ref<GAMEPLAY_Script> self(this);
  ads.AD_Receive_Delegate = [self](AD_CALL_BACK_STATE state) {
    if (GAMEPLAY_Script* g = self.get()) g->AD_Receive_Delegate(state);
  };
  ads.Reward_Show();
}

void GAMEPLAY_Script::AD_Receive_Delegate(AD_CALL_BACK_STATE state) {
  Link_Script& link = Link_Script::of(engine());
  switch (state) {
    case AD_CALL_BACK_STATE::AD_FAIL: Show_OJ(AdFail_OJ, true); break;
    case AD_CALL_BACK_STATE::REWORD_OK:
      if (GamePlay_State == GAME_STATE::GAME_CLEAR) {
        // The play day is already the next one, whose clear paid × 10: the text shows both.
        link.Add_Gold(int64_t{link.User_Play_Day} * 20);
        Set_Text(Result_Gold_Count_Text,
                 link.String_Format(STRING_FORMAT::INTEGER_COMMA, int64_t{link.User_Play_Day} * 30));
        link.Player_Data_Save();
        Show_OJ(AD_Button_OJ, false);
      } else {
        link.Add_Gold(link.Free_Gold);
        link.Player_Data_Save();
        Show_OJ(GetGold_Popup_OJ, true);
        Set_Text(GetGold_Popup_Text, link.String_Format(STRING_FORMAT::INTEGER_COMMA, link.Free_Gold));
      }
      break;
    case AD_CALL_BACK_STATE::AD_END:
    case AD_CALL_BACK_STATE::AD_CANCEL: break;
  }
  Show_OJ(Loading_OJ, false);
}

}  // namespace ud
