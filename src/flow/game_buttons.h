// The game scene's buttons that its controller answers: their scene-object names, read once
// into a kind, so the controller switches on kinds and the names stand in one table.
#pragma once

#include <optional>
#include <string_view>

namespace ud {

enum class GAME_BUTTON {
  Option_Button,
  Option_Exit_Button,
  Top_Gold_Button,
  FreeGold_Button,
  Shop_Exit_Button,
  GetGold_Exit_Button,
  Shop_FreeGold_Button,
  AD_Button,
  GameOver_FreeGold_Button,
  NotAd_Exit_Button,
  Time_Free_Gold_Button,
  Ranking_Button,
  Gotoreview_Button,
  Review_Exit_Button,
  Left_Button,
  Right_Button,
  Tap_To_Start_Button,
  Gun_Select_Exit_Button,
  Gunbuy_Buy_Button,
  Gunbuy_Exit_Button,
  Flashbang_Button,
  /// Any "Gun_List_" + entry button of the gun list.
  Gun_List,
  Fire_Button,
  Change_Button,
  Zoom_Button,
  Reload_Button,
  Grenade_Button,
  GIVEUP_Button,
  GameOver_Tap_Button,
  Result_Tap_Button,
};

/// The start of the gun list's button names.
inline constexpr std::string_view kGunListPrefix = "Gun_List_";

/// The button a scene-object name names, compared exactly; Gun_List for kGunListPrefix and
/// anything after it; nothing for any other name.
std::optional<GAME_BUTTON> Game_Button_Of(std::string_view name);
/// The scene-object name of `button`; for Gun_List, kGunListPrefix.
std::string_view Game_Button_Name(GAME_BUTTON button);

}  // namespace ud
