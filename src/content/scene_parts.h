// The pieces the game scene is built from, each in its own file of src/content/.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace ud {
class FREE_COIN_UI_Script;
class GAMEPLAY_Script;
class Link_Script;
}  // namespace ud

namespace ud::content {

/// Makes one carried weapon model per row of the weapon models' table
/// (assets/110_DataFile/weapon_models.json), as children of `holder`, in weapon index order,
/// each with a configured WEAPON_Script and a muzzle point; all hidden. Returns them by index,
/// or the first fault (the table missing or malformed, a model refused), naming the file: every
/// model is in the player's reach, so the game cannot start without one.
Result<std::vector<SceneObject*>> build_weapon_models(Engine& engine, SceneObject& holder);

// --- The screens -------------------------------------------------------------------------------

/// What every screen builder needs: the engine, the UI root the screen goes under, the object
/// whose controller receives the buttons, and that controller, whose fields the builder wires.
struct ScreenBuild {
  Engine& engine;
  SceneObject& canvas;
  SceneObject& operation;
  GAMEPLAY_Script& gameplay;
};

/// The flashbang's full-screen white flash with its particle effect (play_screen.cpp); it goes
/// under the play screen.
void build_flashbang_flash(ScreenBuild& s);
/// The play screen: status, crosshair, captions, banners, effects and the combat buttons.
void build_play_screen(ScreenBuild& s);
/// "Option_Button", the one button the main menu and the play screen share (main_menu.cpp):
/// it goes after the play screen and before the menus, whose gun-selection backdrop covers it.
void build_option_button(ScreenBuild& s);
/// The menus' container: the title screen, the gun-selection screen, the gold counter and the
/// free-gold entry.
void build_main_menu(ScreenBuild& s);
/// The gun-selection screen under the menus' container `parent`.
void build_gun_select_screen(ScreenBuild& s, SceneObject& parent);
/// The gun purchase popup (gun_select_screen.cpp); it goes with the popups, over the screens.
void build_gunbuy_popup(ScreenBuild& s);
/// The options screen, also the pause screen.
void build_options_screen(ScreenBuild& s);
/// The game-over panel and the day-result panel.
void build_day_end_panels(ScreenBuild& s);
/// The gold panel, the gold popup, the review and no-video popups, the free-gold panel, the
/// loading overlay and the banner area.
void build_popups(ScreenBuild& s);
/// The free-gold panel (free_coin_panel.cpp), configured from kFreeCoinSettingsPath; it goes with
/// the popups.
void build_free_coin_panel(ScreenBuild& s);

/// The labels whose text the game's code writes (numbers, counts, prices, the version): they
/// carry no text index. Every other label of the scene shows a text of the language tables.
inline constexpr std::array<std::string_view, 53> kCodeWrittenLabels = {
    "Player_Day",           "Player_Gold",          "Flashbang_Price",
    "Flashbang_Count",      "Gun_Price_Text_0",     "Gun_Price_Text_1",
    "Gun_Price_Text_2",     "Gun_Price_Text_3",     "Gun_Price_Text_4",
    "Gun_Price_Text_5",     "Version_Text",         "Now_Day_UI_Text",
    "Player_HP_UI_Text",    "Player_Score_UI_Text", "Zombie_Die_Count_UI_Text",
    "Reload_UI_Text",       "Grenade_UI_Text",      "Result_Score_Count_Text",
    "Result_Gold_Count_Text", "GetGold_Popup_Text", "Gunbuy_Price_Text_0",
    "Gunbuy_Price_Text_1",  "Gunbuy_Price_Text_2",  "Gunbuy_Price_Text_3",
    "Gunbuy_Price_Text_4",  "Time_Free_Coin_TimeText", "Time_Free_Coin_Amount",
    "Free_Coin_Game_Name_0", "Free_Coin_Game_Name_1", "Free_Coin_Game_Name_2",
    "Install_Reword_Text_0", "Install_Reword_Text_1", "Install_Reword_Text_2",
    "Get_Reword_Text_0",    "Get_Reword_Text_1",    "Get_Reword_Text_2",
    "Shop_Gold_Amount",     "Gun_Lock_Price_Text_0", "Gun_Lock_Price_Text_1",
    "Gun_Lock_Price_Text_2", "Gun_Lock_Price_Text_3", "Gun_Lock_Price_Text_4",
    "Gun_Lock_Price_Text_5", "GameOver_Score_Text", "Option_Fullscreen_Value",
    "Option_VSync_Value",   "Option_Frame_Cap_Value", "Option_Render_Scale_Value",
    "Option_Invert_Look_Value", "Option_Reduced_Flashes_Value", "Option_Rumble_Value",
    "Name_Value_Text", "Name_Edit_Text"};
inline const auto& code_written_labels() { return kCodeWrittenLabels; }
/// The caps of the name popup's keys, which show their own character in every language.
inline bool is_key_cap_label(std::string_view name) {
  return name.starts_with("Name_Key_") && name.ends_with("_Label");
}

// --- The configured values ---------------------------------------------------------------------

/// Where the scene's configured values live, under the assets root.
inline constexpr const char* kGameSettingsPath = "config/game_settings.json";

/// Reads the configured values (prices, unlock days, rewards, version, review address, day
/// tables) from kGameSettingsPath into `link`. Every member is required: a missing or malformed
/// file, or a member that is absent or of the wrong shape, is an error naming the file and the
/// member (the first one met); the game cannot start on it.
Status load_game_settings(Engine& engine, Link_Script& link);
/// The same from the file's text. The members of the right shape are applied even when another
/// is refused; one of the wrong shape keeps its construction value; unknown members are logged.
Status apply_game_settings(std::string_view json_text, Link_Script& link);

/// Where the free-gold panel's configured values live, under the assets root: the hourly gold,
/// the maker's three other apps (package identifiers and names) and their install rewards.
inline constexpr const char* kFreeCoinSettingsPath = "config/free_coin.json";
/// Reads them from the file's text into `panel` and `app_names` (the rows' titles). As with the
/// game settings, a member that is absent or of the wrong shape keeps its construction value (the
/// latter logged by name); false when the text is not a JSON object.
bool apply_free_coin_settings(std::string_view json_text, FREE_COIN_UI_Script& panel,
                              std::array<std::string, 3>& app_names);

}  // namespace ud::content
