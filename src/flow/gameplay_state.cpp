// The game-scene controller's state machine: one step per frame, the button dispatch, the back
// key, the review rule and the live sound option.
#include <cstdlib>

#include "actors/weapon_script.h"
#include "actors/zombie_script.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "services/admob_script.h"
#include "services/free_coin_ui_script.h"
#include "ui/sound_manager.h"

namespace ud {

namespace {
// An unwired object counts as hidden, so the state machine can test a panel without a null check.
bool shown(const SceneObject* o) { return o && o->active_self(); }
}  // namespace

GAMEPLAY_Script* GAMEPLAY_Script::Find(Engine& engine) {
  SceneObject* op = engine.find("Operation_Script");
  return op ? op->get<GAMEPLAY_Script>() : nullptr;
}

// Presses and releases arrive as messages carrying the button's name; the back key calls
// Button_Down_Event directly and so shares its rules.
GAMEPLAY_Script::GAMEPLAY_Script() {
  handle("Button_Down_Event", [this](const std::string& name) { Button_Down_Event(name); });
  handle("Button_Up_Event", [this](const std::string& name) { Button_Up_Event(name); });
}

// Runs the case of one state per frame. The INIT states do their set-up once and move on, and the
// state they set first runs on the next frame. Buttons therefore mostly just set GamePlay_State
// and leave the set-up to the following step.
void GAMEPLAY_Script::GamePlay_Operation() {
  Link_Script& link = Link_Script::of(engine());
  const float dt = engine().delta_time();
  switch (GamePlay_State) {
    case GAME_STATE::IDLE:
      Show_OJ(MainMenu_UI_OJ, true);
      Show_OJ(GamePlay_UI_OJ, false);
      Show_OJ(Option_UI_OJ, false);
      // GAME_OVER and GAME_CLEAR take the visibility of these two panels as the sign that the
      // day's end was already handled. Left showing, they would make the next day skip its closing
      // wait, and a cleared day its pay.
      Show_OJ(GameOver_UI_OJ, false);
      Show_OJ(Result_UI_OJ, false);
      Show_OJ(Title_UI_OJ, true);
      Show_OJ(Gun_Select_UI_OJ, false);
      Show_OJ(Shop_Panel_OJ, false);
      Show_OJ(GetGold_Popup_OJ, false);
      Show_OJ(Time_Free_Gold_OJ, false);
      Show_OJ(AdFail_OJ, false);
      Show_OJ(Review_Popup_OJ, false);
      Show_OJ(Banner_Area_OJ, false);
      AdMob_Script::of(engine()).Banner_LoadAd();
      GamePlay_State = GAME_STATE::MAIN_MENU_INIT;
      break;
    case GAME_STATE::MAIN_MENU_INIT:
      Show_OJ(Title_UI_OJ, true);
      Show_OJ(Gun_Select_UI_OJ, false);
      Show_OJ(Shop_Panel_OJ, false);
      Show_OJ(Time_Free_Gold_OJ, true);
      Set_Text(Player_Day, std::to_string(link.User_Play_Day));
      // Set outright, so the counter starts at the gold owned and rolls only for changes made
      // while a menu is open.
      Player_Gold_Ani = link.User_Gold;
      Set_Text(Player_Gold, link.String_Format(STRING_FORMAT::INTEGER_COMMA, link.User_Gold));
      // The review popup: offered once, on the first visit after day 10 was unlocked.
      if (link.User_Review == 0 && link.User_MAX_Day > 9) {
        Show_OJ(Review_Popup_OJ, true);
        // Marked and saved when the popup is shown, not when it is answered, so closing it without
        // a choice does not bring it back.
        link.User_Review = 1;
        link.Player_Data_Save();
      }
      GamePlay_State = GAME_STATE::MAIN_MENU;
      break;
    case GAME_STATE::MAIN_MENU:
      MainMenu_Gold_Ani_Operation();
      Back_Key_Operation();
      break;
    case GAME_STATE::GUN_SELECT_INIT:
      Show_OJ(Title_UI_OJ, false);
      Show_OJ(Gun_Select_UI_OJ, true);
      Show_OJ(Shop_Panel_OJ, false);
      Show_OJ(Time_Free_Gold_OJ, false);
      Set_Text(Flashbang_Price, link.String_Format(STRING_FORMAT::INTEGER_COMMA, link.Flashbang_Price));
      Gun_Select_List_Init();
      GamePlay_State = GAME_STATE::GUN_SELECT;
      break;
    case GAME_STATE::GUN_SELECT:
      MainMenu_Gold_Ani_Operation();
      // Rewritten every frame, because a flashbang bought on this screen changes the count and
      // Gun_Select_Button does not touch the label.
      Set_Text(Flashbang_Count, "x" + link.String_Format(STRING_FORMAT::INTEGER_COMMA, link.User_Flashbang));
      Back_Key_Operation();
      break;
    case GAME_STATE::OPTION_INIT:
    case GAME_STATE::GAME_PAUSE_INIT:
      Show_OJ(Option_UI_OJ, true);
      Set_Text(Version_Text, link.Game_Version);
      // The sliders must take the stored options before the next state runs: Option_Sound_Live
      // copies the slider back into the option every frame, and a stale position would overwrite
      // it.
      if (Sound_Slider) Sound_Slider->set_value(link.Option_Sound);
      if (Control_Slider) Control_Slider->set_value(link.Option_Control);
      // Both ways in share the set-up above; the state still tells them apart here, so it must not
      // change earlier.
      if (GamePlay_State == GAME_STATE::OPTION_INIT) {
        Show_OJ(GiveUp_Button_OJ, false);
        GamePlay_State = GAME_STATE::OPTION;
      } else {
        // Leaving GAME_PLAY ends the spawning, aiming and firing steps, but the zombies have to be
        // told to stop. The time scale is left as it is.
        Zombie_Stop_Init(true);
        Show_OJ(GiveUp_Button_OJ, true);
        GamePlay_State = GAME_STATE::GAME_PAUSE;
      }
      break;
    case GAME_STATE::OPTION:
    case GAME_STATE::GAME_PAUSE:
      Option_Sound_Live();
      Back_Key_Operation();
      break;
    case GAME_STATE::GAME_READY_INIT:
      // Reads the chosen weapon and the play day from Link_Script, so both must be settled before
      // this state is entered.
      GamePlay_Init();
      // Requested at the start of the day, well ahead of the tap on the result that shows it.
      AdMob_Script::of(engine()).Interstitial_LoadAd();
      GamePlay_State = GAME_STATE::GAME_READY;
      break;
    case GAME_STATE::GAME_READY:
      GamePlay_State = GAME_STATE::GAME_PLAY;
      break;
    case GAME_STATE::GAME_PLAY:
      Player_UI_Operation();
      Screen_Touch_Operation();
      Targeting_Operation();
      Shot_Operation();
      Aim_Move_Operation();
      Make_Enemy_Operation();
      // A step above may already have ended the day; the back key then finds a state with no
      // button for it and does nothing.
      Back_Key_Operation();
      break;
    case GAME_STATE::GAME_OVER_INIT:
      Player_UI_Operation();
      Result_View_Time += dt;
      if (Result_View_Time >= 0.3f) {
        // Back to zero so that GAME_OVER counts its own 3 seconds from the start.
        Result_View_Time = 0;
        // Ends the slow motion begun by Player_HP_Minus. A day given up from the pause panel also
        // passes here, though it never slowed down.
        engine().set_time_scale(1);
        Restart_OJ(Fail_Text_OJ);
        Zombie_Stop_Init(true);
        // The day is over: what the log counted instead of writing is said in one line.
        flush_repeated_log_lines();
        GamePlay_State = GAME_STATE::GAME_OVER;
      }
      break;
    case GAME_STATE::GAME_OVER:
      // Once the panel is up the closing work is done, and this state only waits for a tap or the
      // back key.
      if (shown(GameOver_UI_OJ)) {
        Back_Key_Operation();
        break;
      }
      Result_View_Time += dt;
      if (Result_View_Time >= 3.0f) {
        Result_View_Time = 0;
        Show_OJ(GameOver_UI_OJ, true);
        for (auto& [id, zombie] : Zombie_Script)
          if (ZOMBIE_Script* z = zombie.get()) z->OJ_Destroy();
        // GamePlay_Init stores only weapons whose component was found, so the pointers in this map
        // need no check.
        for (auto& [index, weapon] : Weapon_Script) weapon->Weapon_View(false);
        Show_OJ(Flashbang_Particle_OJ, false);
      }
      break;
    // Reached only through Day_Clear_Check. It follows the lost day's steps but does not stop the
    // zombies, since the kills have already met the day's budget.
    case GAME_STATE::GAME_CLEAR_INIT:
      Player_UI_Operation();
      Result_View_Time += dt;
      if (Result_View_Time >= 0.3f) {
        Result_View_Time = 0;
        engine().set_time_scale(1);
        Restart_OJ(Clear_Text_OJ);
        flush_repeated_log_lines();
        GamePlay_State = GAME_STATE::GAME_CLEAR;
      }
      break;
    case GAME_STATE::GAME_CLEAR:
      if (shown(Result_UI_OJ)) {
        Back_Key_Operation();
        break;
      }
      Result_View_Time += dt;
      if (Result_View_Time >= 3.0f) {
        Result_View_Time = 0;
        for (auto& [id, zombie] : Zombie_Script)
          if (ZOMBIE_Script* z = zombie.get()) z->OJ_Destroy();
        for (auto& [index, weapon] : Weapon_Script) weapon->Weapon_View(false);
        Show_OJ(Flashbang_Particle_OJ, false);
        // Pays and advances the play day, so it must run once per cleared day. Showing the result
        // panel in the same step ensures that, as the test at the top of this case then leaves
        // early. Clearing day 5 moves the play day to 6 and pays 60 gold.
        Game_Clear_Result();
        Show_OJ(Result_UI_OJ, true);
        Show_OJ(AD_Button_OJ, true);
      }
      break;
  }
}

// Applies the slider while it is being dragged, so the player hears the change at once. Nothing is
// saved until Option_Exit_Button; without a slider the stored option is applied.
void GAMEPLAY_Script::Option_Sound_Live() {
  Link_Script& link = Link_Script::of(engine());
  if (Sound_Slider) link.Option_Sound = Sound_Slider->value;
  SoundManager::of(engine()).Sound_Volume_Set(link.Option_Sound);
}

// Turns the key into a press of the button that would close what is in front, so leaving by key
// and by touch run the same code.
void GAMEPLAY_Script::Back_Key_Operation() {
  if (!engine().input().back_key_down()) return;
  // While a video loads or plays its overlay holds the screen, as it holds every finger: leaving
  // the panel under it would pay the video as if asked elsewhere and leave the overlay up.
  if (shown(Loading_OJ)) return;
  std::optional<GAME_BUTTON> button;
  // Within a state the tests go from the front panel to the back, and one press closes one thing.
  // If a gun purchase lacked gold, the first press closes the gold panel, the second the purchase
  // panel and the third leaves the gun selection.
  switch (GamePlay_State) {
    // With no popup open the button stays empty, so the key does nothing on the bare main menu.
    case GAME_STATE::MAIN_MENU:
      if (shown(Review_Popup_OJ))
        button = GAME_BUTTON::Review_Exit_Button;
      else if (shown(GetGold_Popup_OJ))
        button = GAME_BUTTON::GetGold_Exit_Button;
      else if (shown(Shop_Panel_OJ))
        button = GAME_BUTTON::Shop_Exit_Button;
      break;
    case GAME_STATE::GUN_SELECT:
      if (shown(GetGold_Popup_OJ))
        button = GAME_BUTTON::GetGold_Exit_Button;
      else if (shown(Shop_Panel_OJ))
        button = GAME_BUTTON::Shop_Exit_Button;
      else if (shown(Gunbuy_OJ))
        button = GAME_BUTTON::Gunbuy_Exit_Button;
      else if (shown(Gun_Select_UI_OJ))
        button = GAME_BUTTON::Gun_Select_Exit_Button;
      break;
    case GAME_STATE::OPTION:
    case GAME_STATE::GAME_PAUSE: button = GAME_BUTTON::Option_Exit_Button; break;
    case GAME_STATE::GAME_PLAY: button = GAME_BUTTON::Option_Button; break;
    case GAME_STATE::GAME_OVER:
      if (shown(GameOver_UI_OJ)) button = GAME_BUTTON::GameOver_Tap_Button;
      break;
    case GAME_STATE::GAME_CLEAR:
      if (shown(Result_UI_OJ)) button = GAME_BUTTON::Result_Tap_Button;
      break;
    default: break;
  }
  if (button) Button_Down_Event(std::string(Game_Button_Name(*button)));
}

// Carries out a press given by name, from a scene button or from the back key. A name that
// Known_Button cannot match is dropped.
void GAMEPLAY_Script::Button_Down_Event(const std::string& n) {
  std::optional<GAME_BUTTON> button = Known_Button(n);
  if (!button) return;
  Link_Script& link = Link_Script::of(engine());
  switch (*button) {
    case GAME_BUTTON::Option_Button:
      // Accepted only from play and from the main menu. Pausing a day that is already ending would
      // let the exit button put it back into play.
      if (GamePlay_State == GAME_STATE::GAME_PLAY)
        GamePlay_State = GAME_STATE::GAME_PAUSE_INIT;
      else if (GamePlay_State == GAME_STATE::MAIN_MENU)
        GamePlay_State = GAME_STATE::OPTION_INIT;
      break;
    case GAME_BUTTON::Option_Exit_Button:
      // The control slider is read only here, while the sound option has been following its slider
      // every frame.
      if (Sound_Slider) link.Option_Sound = Sound_Slider->value;
      if (Control_Slider) link.Option_Control = Control_Slider->value;
      link.Option_Data_Save();
      // Releases the zombies that the pause stopped.
      Zombie_Stop_Init(false);
      Show_OJ(Option_UI_OJ, false);
      if (GamePlay_State == GAME_STATE::GAME_PAUSE) {
        // Has to come before the check below, which does nothing unless the state is GAME_PLAY.
        GamePlay_State = GAME_STATE::GAME_PLAY;
        // The last kills may have come while paused.
        Day_Clear_Check();
      } else if (GamePlay_State == GAME_STATE::OPTION)
        GamePlay_State = GAME_STATE::MAIN_MENU;
      break;
    case GAME_BUTTON::Top_Gold_Button:
    case GAME_BUTTON::FreeGold_Button: Shop_Popup_Open(); break;
    case GAME_BUTTON::Shop_Exit_Button: Show_OJ(Shop_Panel_OJ, false); break;
    case GAME_BUTTON::GetGold_Exit_Button: Show_OJ(GetGold_Popup_OJ, false); break;
    case GAME_BUTTON::Shop_FreeGold_Button:
    case GAME_BUTTON::AD_Button:
    case GAME_BUTTON::GameOver_FreeGold_Button: Ad_Show_Init(); break;
    case GAME_BUTTON::NotAd_Exit_Button: Show_OJ(AdFail_OJ, false); break;
    case GAME_BUTTON::Time_Free_Gold_Button:
      if (Free_Coin_Script) Free_Coin_Script->Free_Coin_Init();
      break;
    case GAME_BUTTON::Ranking_Button: link.GPGS_Leaderboard_Record(); break;
    case GAME_BUTTON::Gotoreview_Button:
      link.Open_URL(link.Google_Review_URL);
      Show_OJ(Review_Popup_OJ, false);
      break;
    case GAME_BUTTON::Review_Exit_Button: Show_OJ(Review_Popup_OJ, false); break;
    case GAME_BUTTON::Left_Button:
      // The choice runs in a ring over the days reached: with User_MAX_Day at 12, left from day 1
      // gives 12 and right from day 12 gives 1.
      if (--link.User_Play_Day < 1) link.User_Play_Day = link.User_MAX_Day;
      Set_Text(Player_Day, std::to_string(link.User_Play_Day));
      break;
    case GAME_BUTTON::Right_Button:
      if (++link.User_Play_Day > link.User_MAX_Day) link.User_Play_Day = 1;
      Set_Text(Player_Day, std::to_string(link.User_Play_Day));
      break;
    case GAME_BUTTON::Tap_To_Start_Button: GamePlay_State = GAME_STATE::GUN_SELECT_INIT; break;
    // Goes through the INIT state because that is where the title returns and the gun selection is
    // hidden.
    case GAME_BUTTON::Gun_Select_Exit_Button: GamePlay_State = GAME_STATE::MAIN_MENU_INIT; break;
    case GAME_BUTTON::Gunbuy_Buy_Button:
    case GAME_BUTTON::Gunbuy_Exit_Button:
    case GAME_BUTTON::Flashbang_Button:
    // The name is passed on, since all list entries share one button value and only the name tells
    // which gun was pressed.
    case GAME_BUTTON::Gun_List: Gun_Select_Button(n); break;
    // Stays set while the button is held; Button_Up_Event clears it.
    case GAME_BUTTON::Fire_Button: Shot_Button_Down_Check = true; break;
    case GAME_BUTTON::Change_Button: Weapon_Chage_Init(); break;
    case GAME_BUTTON::Zoom_Button: ZoomIn_Button_Event(); break;
    case GAME_BUTTON::Reload_Button: Reload_Button_Event(); break;
    case GAME_BUTTON::Grenade_Button: Grenade_Button_Event(); break;
    case GAME_BUTTON::GIVEUP_Button:
      Show_OJ(Option_UI_OJ, false);
      // Giving up joins the lost day's path. The health is not set to zero, so it is the state
      // alone that makes Zombie_Kill_Init ignore later kills. The zombies stay stopped from the
      // pause.
      GamePlay_State = GAME_STATE::GAME_OVER_INIT;
      break;
    case GAME_BUTTON::GameOver_Tap_Button:
    case GAME_BUTTON::Result_Tap_Button:
      AdMob_Script::of(engine()).Interstitial_Show();
      // IDLE hides the result panels and sets the menu up afresh before another day can start.
      GamePlay_State = GAME_STATE::IDLE;
      break;
  }
}

void GAMEPLAY_Script::Button_Up_Event(const std::string& n) {
  // An unknown name gives an empty value, which equals no button, so it cannot release the
  // trigger.
  if (Known_Button(n) == GAME_BUTTON::Fire_Button) Shot_Button_Down_Check = false;
}

std::optional<GAME_BUTTON> GAMEPLAY_Script::Known_Button(const std::string& name) {
  std::optional<GAME_BUTTON> button = Game_Button_Of(name);
  // A button of the scene that the controller does not know is a fault of the scene: said once,
  // not at every press.
  if (!button && Unknown_Buttons.insert(name).second)
    log_warning("button \"" + name + "\" reports to the game controller, which has nothing for it; its presses are ignored");
  return button;
}

void GAMEPLAY_Script::Shop_Popup_Open(bool Gold_Lack_Check) {
  // Set both ways, so the line from an earlier failed purchase is gone when the panel is opened
  // for another reason.
  Show_OJ(Shop_NoGold_Text_OJ, Gold_Lack_Check);
  Show_OJ(Shop_Panel_OJ, true);
}

// Passes the stop or release on to each zombie still alive as an object; pausing and losing the
// day stop them, and leaving the options releases them.
void GAMEPLAY_Script::Zombie_Stop_Init(bool Stop_Check) {
  for (auto& [id, zombie] : Zombie_Script)
    if (ZOMBIE_Script* z = zombie.get()) z->Zombie_Stop_Init(Stop_Check);
}

}  // namespace ud
