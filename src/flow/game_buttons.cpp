// The table of the game scene's button names.
#include "flow/game_buttons.h"

#include <array>
#include <utility>

namespace ud {
namespace {

using B = GAME_BUTTON;
// The enum value doubles as the index into this table, so a new button goes in at the same
// position in both lists. Gun_List has just the prefix, since its names differ in what follows.
constexpr std::pair<B, std::string_view> kNames[] = {
    {B::Option_Button, "Option_Button"},
    {B::Option_Exit_Button, "Option_Exit_Button"},
    {B::Top_Gold_Button, "Top_Gold_Button"},
    {B::FreeGold_Button, "FreeGold_Button"},
    {B::Shop_Exit_Button, "Shop_Exit_Button"},
    {B::GetGold_Exit_Button, "GetGold_Exit_Button"},
    {B::Shop_FreeGold_Button, "Shop_FreeGold_Button"},
    {B::AD_Button, "AD_Button"},
    {B::GameOver_FreeGold_Button, "GameOver_FreeGold_Button"},
    {B::NotAd_Exit_Button, "NotAd_Exit_Button"},
    {B::Time_Free_Gold_Button, "Time_Free_Gold_Button"},
    {B::Ranking_Button, "Ranking_Button"},
    {B::Gotoreview_Button, "Gotoreview_Button"},
    {B::Review_Exit_Button, "Review_Exit_Button"},
    {B::Left_Button, "Left_Button"},
    {B::Right_Button, "Right_Button"},
    {B::Tap_To_Start_Button, "Tap_To_Start_Button"},
    {B::Gun_Select_Exit_Button, "Gun_Select_Exit_Button"},
    {B::Gunbuy_Buy_Button, "Gunbuy_Buy_Button"},
    {B::Gunbuy_Exit_Button, "Gunbuy_Exit_Button"},
    {B::Flashbang_Button, "Flashbang_Button"},
    {B::Gun_List, kGunListPrefix},
    {B::Fire_Button, "Fire_Button"},
    {B::Change_Button, "Change_Button"},
    {B::Zoom_Button, "Zoom_Button"},
    {B::Reload_Button, "Reload_Button"},
    {B::Grenade_Button, "Grenade_Button"},
    {B::GIVEUP_Button, "GIVEUP_Button"},
    {B::GameOver_Tap_Button, "GameOver_Tap_Button"},
    {B::Result_Tap_Button, "Result_Tap_Button"},
};

// Each kind at its own place, so a name is one index away.
constexpr bool in_order() {
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (static_cast<size_t>(kNames[i].first) != i) return false;
  // The loop alone would accept a table with its last rows missing. Result_Tap_Button is 29, so
  // the size must be 30; an enumerator added after it has to take its place here.
  return std::size(kNames) == static_cast<size_t>(B::Result_Tap_Button) + 1;
}
static_assert(in_order(), "kNames lists every GAME_BUTTON once, in the enum's order");

}  // namespace

std::optional<GAME_BUTTON> Game_Button_Of(std::string_view name) {
  // Tested before the table because no row equals a full name such as "Gun_List_3". The suffix is
  // dropped, so a caller that needs the entry reads it from the name.
  if (name.starts_with(kGunListPrefix)) return B::Gun_List;
  for (const auto& [button, n] : kNames)
    if (n == name) return button;
  return std::nullopt;
}

// No bounds check: the button must be a declared enumerator. The view refers to a string literal,
// so it stays valid for the whole run.
std::string_view Game_Button_Name(GAME_BUTTON button) { return kNames[static_cast<size_t>(button)].second; }

}  // namespace ud
