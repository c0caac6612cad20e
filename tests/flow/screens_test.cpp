// The screens and the state machine, driven the way a player does: taps on the buttons' laid-out
// rectangles and the back key.
#include <gtest/gtest.h>

#include "actors/weapon_script.h"
#include "core/link_script.h"
#include "core/save_script.h"
#include "flow/game_buttons.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "platform/audio.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"
#include "ui/button_script.h"
#include "ui/sound_manager.h"

using namespace ud;

namespace {

class Screens : public test::GameFixture {};

TEST_F(Screens, FromTheMenuIntoADayAndBackByTaps) {
  start_game();
  // A single frame stops in the INIT state, where the menu is already showing, and the next one
  // moves on to MAIN_MENU. Stepping further at once would miss it.
  frames(1);
  EXPECT_EQ(state(), GAME_STATE::MAIN_MENU_INIT);
  EXPECT_TRUE(game->MainMenu_UI_OJ->live() && game->Title_UI_OJ->live());
  EXPECT_FALSE(game->GamePlay_UI_OJ->live());
  for (SceneObject* popup : {game->Shop_Panel_OJ, game->GetGold_Popup_OJ, game->AdFail_OJ, game->Review_Popup_OJ,
                             game->Banner_Area_OJ, game->Option_UI_OJ})
    EXPECT_FALSE(popup->live()) << popup->name();
  frames(1);
  EXPECT_EQ(state(), GAME_STATE::MAIN_MENU);
  EXPECT_EQ(game->Player_Day->text, "1");
  EXPECT_TRUE(game->Time_Free_Gold_OJ->live());

  tap_button("Tap_To_Start_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GUN_SELECT));
  EXPECT_TRUE(game->Gun_Select_UI_OJ->live());
  EXPECT_FALSE(game->Title_UI_OJ->live());
  EXPECT_EQ(game->Flashbang_Price->text, "250");
  EXPECT_EQ(game->Flashbang_Count->text, "x10");

  tap_button("Gun_List_0");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PLAY));
  EXPECT_EQ(Link_Script::of(*engine).Play_Select_Weapon_Index, 8);
  EXPECT_TRUE(game->GamePlay_UI_OJ->live());
  EXPECT_FALSE(game->MainMenu_UI_OJ->live());
  EXPECT_EQ(game->Now_Day_UI_Text->text, "DAY 1");
  EXPECT_EQ(game->Zombie_Make_MAX, 10);
  EXPECT_TRUE(game->Help_Text_OJ->live());
  WEAPON_Script* gun = game->Weapon_Script.at(8);
  EXPECT_TRUE(gun->object().live());
  // Weapon 19 belongs to another row of the gun list; its model must stay hidden while weapon 8 is
  // in hand.
  EXPECT_FALSE(game->Weapon_Script.at(19)->object().live());
  frames(1);
  // The expected text is built from the gun's own magazine size, so the check is for a full
  // magazine and survives a change of that size.
  EXPECT_EQ(game->Reload_UI_Text->text, std::to_string(gun->Magazine_MAX) + "/" + std::to_string(gun->Magazine_MAX));
  EXPECT_EQ(game->Grenade_UI_Text->text, "x10");
  // Nothing has been killed yet and the text reads 10/10, so its first number counts the zombies
  // left, not the dead.
  EXPECT_EQ(game->Zombie_Die_Count_UI_Text->text, "10/10");
  // The health bar fills up from empty.
  EXPECT_GT(game->Player_HP_UI_Bar_Img->fill_amount, 0);
  EXPECT_LT(game->Player_HP_UI_Bar_Img->fill_amount, 0.5f);
  frames(120);
  EXPECT_EQ(game->Player_HP_UI_Text->text, "HP 100");

  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  EXPECT_TRUE(game->Option_UI_OJ->live());
  EXPECT_TRUE(game->GiveUp_Button_OJ->live());
  // Since the time scale stays at 1, the pause rests on the game state and not on a stopped clock.
  // Code driven by engine time has to check the state itself if it should stand still.
  EXPECT_FLOAT_EQ(engine->time_scale(), 1) << "the pause leaves time running";
  tap_button("Option_Exit_Button");
  frames(1);
  EXPECT_EQ(state(), GAME_STATE::GAME_PLAY);
  EXPECT_FALSE(game->Option_UI_OJ->live());

  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  tap_button("GIVEUP_Button");
  EXPECT_FALSE(game->Option_UI_OJ->live());
  ASSERT_TRUE(run_until(GAME_STATE::GAME_OVER, 60));
  EXPECT_TRUE(game->Fail_Text_OJ->live());
  // The panel follows the change of state with a delay, and 3.1 s is the time allowed for it. The
  // tap below needs the panel up.
  engine->run_seconds(3.1f);
  EXPECT_TRUE(game->GameOver_UI_OJ->live());
  EXPECT_FALSE(gun->object().live()) << "weapon models are put away";
  tap_button("GameOver_Tap_Button");
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  EXPECT_TRUE(game->Title_UI_OJ->live());
  EXPECT_FALSE(game->GamePlay_UI_OJ->live());
  EXPECT_FALSE(game->GameOver_UI_OJ->live());
  EXPECT_EQ(game->Player_Day->text, "1") << "a lost day shows the same day again";
}

// Walks the states in one run, as each leaves the game where the next part starts. In the menu and
// the gun list a press closes one open layer, and in the gun list it leaves the screen only when
// no layer is open.
TEST_F(Screens, BackKeyFollowsItsTableInEveryState) {
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  test::press_back(*engine);
  EXPECT_EQ(state(), GAME_STATE::MAIN_MENU) << "nothing open: nothing happens";
  // The popups are switched on directly, since the order only shows when several are open
  // together. Here it is the review popup, then the gold popup, then the gold panel.
  game->Shop_Panel_OJ->set_active(true);
  game->GetGold_Popup_OJ->set_active(true);
  game->Review_Popup_OJ->set_active(true);
  test::press_back(*engine);
  EXPECT_FALSE(game->Review_Popup_OJ->live());
  EXPECT_TRUE(game->GetGold_Popup_OJ->live()) << "one layer at a time";
  test::press_back(*engine);
  EXPECT_FALSE(game->GetGold_Popup_OJ->live());
  EXPECT_TRUE(game->Shop_Panel_OJ->live());
  test::press_back(*engine);
  EXPECT_FALSE(game->Shop_Panel_OJ->live());

  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::OPTION));
  EXPECT_FALSE(game->GiveUp_Button_OJ->live());
  // The slider is moved before the key is pressed, so the saved 0.9 shows that leaving by the back
  // key stores the options just as the exit button does.
  game->Control_Slider->set_value(0.9f);
  test::press_back(*engine);
  EXPECT_EQ(state(), GAME_STATE::MAIN_MENU);
  EXPECT_FALSE(game->Option_UI_OJ->live());
  EXPECT_FLOAT_EQ(SAVE_Script::of(*engine).Load_FLOAT_Data("Control"), 0.9f) << "closing saves the options";

  tap_button("Tap_To_Start_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GUN_SELECT));
  // In its table's order: the gold popup, then the gold panel, then the purchase popup.
  game->Gunbuy_OJ->set_active(true);
  game->Shop_Panel_OJ->set_active(true);
  game->GetGold_Popup_OJ->set_active(true);
  test::press_back(*engine);
  EXPECT_FALSE(game->GetGold_Popup_OJ->live());
  EXPECT_TRUE(game->Shop_Panel_OJ->live());
  test::press_back(*engine);
  EXPECT_FALSE(game->Shop_Panel_OJ->live());
  EXPECT_TRUE(game->Gunbuy_OJ->live());
  test::press_back(*engine);
  EXPECT_FALSE(game->Gunbuy_OJ->live());
  EXPECT_EQ(state(), GAME_STATE::GUN_SELECT);
  // With all three layers closed, this fourth press is the one that leaves the gun list for the
  // menu.
  test::press_back(*engine);
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));

  // A fatal assertion inside a helper returns from that helper only. The wrapper makes it stop the
  // test too, so nothing below runs without a day in play.
  ASSERT_NO_FATAL_FAILURE(enter_day());
  test::press_back(*engine);
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  EXPECT_TRUE(game->GiveUp_Button_OJ->live());
  // The same key that paused the day resumes it, so two presses lead back to play.
  test::press_back(*engine);
  EXPECT_EQ(state(), GAME_STATE::GAME_PLAY);

  // Game over: the back key counts only once the panel is up.
  game->Player_HP_Minus(100);
  ASSERT_TRUE(run_until(GAME_STATE::GAME_OVER));
  // This press comes before the panel is up and must be ignored; the same press after the wait
  // leads to the menu.
  test::press_back(*engine);
  EXPECT_EQ(state(), GAME_STATE::GAME_OVER);
  engine->run_seconds(3.1f);
  ASSERT_TRUE(game->GameOver_UI_OJ->live());
  test::press_back(*engine);
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));

  // Day clear: likewise, once the result panel is shown.
  ASSERT_NO_FATAL_FAILURE(enter_day());
  // Day 1 has ten zombies, so ten reported kills clear it. They are reported directly, which
  // spares the test from waiting for zombies and shooting them.
  for (int k = 0; k < 10; ++k) game->Zombie_Kill_Init(false);
  ASSERT_TRUE(run_until(GAME_STATE::GAME_CLEAR));
  engine->run_seconds(3.1f);
  ASSERT_TRUE(game->Result_UI_OJ->live());
  test::press_back(*engine);
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  // One day was lost and one cleared in this run, and the day went from 1 to 2: only the clear
  // moved it on.
  EXPECT_EQ(game->Player_Day->text, "2");
  // The no-video popup is never closed by the back key.
  game->AdFail_OJ->set_active(true);
  test::press_back(*engine);
  EXPECT_TRUE(game->AdFail_OJ->live());
}

TEST_F(Screens, PlayDayWrapsOnBothArrows) {
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  // With only day 1 reached, the first and the last day are the same, so both arrows wrap onto it.
  tap_button("Left_Button");
  EXPECT_EQ(game->Player_Day->text, "1") << "a new player stays on day 1";
  tap_button("Right_Button");
  EXPECT_EQ(game->Player_Day->text, "1");
  Link_Script& link = Link_Script::of(*engine);
  // The days now run from 1 to 12: left from 1 goes to 12, and right from 12 goes back to 1.
  link.User_MAX_Day = 12;
  link.User_Play_Day = 1;
  tap_button("Left_Button");
  EXPECT_EQ(link.User_Play_Day, 12);
  EXPECT_EQ(game->Player_Day->text, "12");
  tap_button("Right_Button");
  EXPECT_EQ(link.User_Play_Day, 1);
}

TEST_F(Screens, ReviewPopupIsOfferedOnceEvenAcrossRestarts) {
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  EXPECT_FALSE(game->Review_Popup_OJ->live());
  Link_Script::of(*engine).User_MAX_Day = 10;
  // The restart goes by what was saved, so the new highest day has to be written out first.
  Link_Script::of(*engine).Player_Data_Save();
  restart_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  EXPECT_TRUE(game->Review_Popup_OJ->live());
  // The flag is checked before the popup is answered: quitting the game with the popup still open
  // also counts as having been offered it.
  EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data("User_Review"), 1) << "saved at once";
  tap_button("Gotoreview_Button");
  EXPECT_FALSE(game->Review_Popup_OJ->live());
  ASSERT_EQ(urls->opened().size(), 1u);
  EXPECT_EQ(urls->opened()[0], Link_Script::of(*engine).Google_Review_URL);
  // The highest day is still 10 after this restart, so the saved flag alone keeps the popup away.
  restart_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  EXPECT_FALSE(game->Review_Popup_OJ->live());
}

TEST_F(Screens, SoundSliderOpensAtTheSavedVolumeActsLiveAndSensitivityOnClose) {
  start_game();
  // Not the slider's own starting value (the new install's 0.5), so opening must set it.
  SAVE_Script::of(*engine).Save_Set_Data("Sound", 0.2f);
  SAVE_Script::of(*engine).Save_Data();
  restart_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::OPTION));
  frames(1);
  SoundManager& sound = SoundManager::of(*engine);
  EXPECT_FLOAT_EQ(game->Sound_Slider->value, 0.2f);
  EXPECT_FLOAT_EQ(sound.Audio_Source_Loop->volume, 0.2f) << "opening the screen changes no volume";
  game->Sound_Slider->set_value(0.7f);
  // Both sliders move in the same frame to show the difference: the volume is 0.7 a frame later,
  // while the sensitivity keeps its 0.5 until the exit button makes it 0.2.
  game->Control_Slider->set_value(0.2f);
  frames(1);
  EXPECT_FLOAT_EQ(sound.Sound_Volume, 0.7f);
  EXPECT_FLOAT_EQ(sound.Audio_Source_Effect->volume, 0.7f);
  EXPECT_FLOAT_EQ(sound.Audio_Source_Loop->volume, 0.7f);
  EXPECT_FLOAT_EQ(Link_Script::of(*engine).Option_Control, 0.5f) << "sensitivity waits for the close";
  tap_button("Option_Exit_Button");
  EXPECT_FLOAT_EQ(Link_Script::of(*engine).Option_Control, 0.2f);
  EXPECT_FLOAT_EQ(SAVE_Script::of(*engine).Load_FLOAT_Data("Sound"), 0.7f);
}

// The second page: each row's button steps its option, shows the new value and applies it to the
// display at once; closing saves; every opening starts on the first page.
TEST_F(Screens, TheSecondOptionsPageStepsEachOptionAppliesItAtOnceAndSavesOnClose) {
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::OPTION));
  tap_button("Option_More_Button");
  frames(1);
  ASSERT_TRUE(engine->find("Option_More_Page")->live());
  EXPECT_FALSE(engine->find("Sound_Slider")->live());
  // A row's value is the first Text found under its button, so a Text placed ahead of it in the
  // scene would be read instead.
  auto value = [&](const char* row) { return engine->find(row)->get_in_children<Text>().front()->text; };
  // A reference, not a copy: the checks below read the display as it stands after each tap.
  const DisplaySettings& d = engine->display();
  Link_Script& link = Link_Script::of(*engine);
  // Frame cap: 60, 120, none, 30, 60 again.
  for (auto [cap, shown] : std::vector<std::pair<int, std::string>>{{120, "120"}, {0, "UNLIMITED"}, {30, "30"}, {60, "60"}}) {
    // A cap of 0 means no limit and is shown as UNLIMITED. The cap starts at 60, so four taps go
    // once round the cycle.
    tap_button("Option_Frame_Cap_Button");
    EXPECT_EQ(d.target_frame_rate, cap);
    EXPECT_EQ(value("Option_Frame_Cap_Button"), shown);
  }
  // The scale starts at 100 and drops by ten a tap; from 50 the next tap wraps to 100, so six taps
  // end where they began.
  for (int percent : {90, 80, 70, 60, 50, 100}) {
    tap_button("Option_Render_Scale_Button");
    EXPECT_FLOAT_EQ(d.render_scale, static_cast<float>(percent) / 100);
    EXPECT_EQ(value("Option_Render_Scale_Button"), std::to_string(percent) + "%");
  }
  // One more tap leaves the scale at 90. At the starting value of 100, the check of the save
  // further down could not tell a stored option from an untouched one.
  tap_button("Option_Render_Scale_Button");
  tap_button("Option_Fullscreen_Button");
  EXPECT_TRUE(d.fullscreen);
  EXPECT_EQ(value("Option_Fullscreen_Button"), "ON");
  tap_button("Option_VSync_Button");
  EXPECT_FALSE(d.vsync);
  EXPECT_EQ(value("Option_VSync_Button"), "OFF");
  for (const char* row : {"Option_Invert_Look_Button", "Option_Reduced_Flashes_Button", "Option_Rumble_Button"})
    tap_button(row);
  // Each of these three was tapped once and has flipped: the first two started at 0, rumble at 1.
  EXPECT_EQ(link.Option_Invert_Look, 1);
  EXPECT_EQ(link.Option_Reduced_Flashes, 1);
  EXPECT_EQ(link.Option_Rumble, 0);
  EXPECT_EQ(value("Option_Rumble_Button"), "OFF");
  // A switch by the window's own key (F11) shows on the page.
  engine->display().fullscreen = false;
  frames(1);
  EXPECT_EQ(value("Option_Fullscreen_Button"), "OFF");

  tap_button("Option_Exit_Button");
  SAVE_Script& save = SAVE_Script::of(*engine);
  EXPECT_EQ(save.Load_INT_Data("Render_Scale"), 90);
  // The button had turned fullscreen on and the window's switch turned it off again. The save must
  // hold the state the display ended in, not the one last tapped.
  EXPECT_EQ(save.Load_INT_Data("Fullscreen"), 0);
  EXPECT_EQ(save.Load_INT_Data("VSync"), 0);
  EXPECT_EQ(save.Load_INT_Data("Reduced_Flashes"), 1);
  EXPECT_EQ(save.Load_INT_Data("Rumble"), 0);
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::OPTION));
  EXPECT_TRUE(engine->find("Sound_Slider")->live()) << "each opening starts on the first page";
  EXPECT_FALSE(engine->find("Option_More_Page")->live());
}

// With the keys, Enter on a page's switch leads to the other page with the focus on its switch,
// so Enter again comes back.
TEST_F(Screens, TheKeysSwitchTheOptionsPagesBackAndForth) {
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::OPTION));
  // Press and release each get a frame of their own, so the game sees a full key stroke and the
  // next call starts with the key up.
  auto enter = [&] {
    engine->input().push(InputEvent::control_event(Control::Confirm, true, InputSource::Keyboard));
    frames(1);
    engine->input().push(InputEvent::control_event(Control::Confirm, false, InputSource::Keyboard));
    frames(1);
  };
  engine->ui().set_focus(engine->find("Option_More_Button"));
  enter();
  ASSERT_TRUE(engine->find("Option_More_Page")->live());
  // Focus may be null, and the next line dereferences it, so the check has to be a fatal one.
  ASSERT_NE(engine->ui().focused(), nullptr);
  EXPECT_EQ(engine->ui().focused()->name(), "Option_Main_Button");
  enter();
  EXPECT_TRUE(engine->find("Option_Main_Page")->live());
  ASSERT_NE(engine->ui().focused(), nullptr);
  EXPECT_EQ(engine->ui().focused()->name(), "Option_More_Button");
}

}  // namespace

namespace {

// A button the controller does not know is said once per name, its presses ignored; the names it
// knows, the gun list's among them, say nothing.
TEST_F(Screens, AButtonTheControllerDoesNotKnowIsSaidOncePerName) {
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  // Messages go straight to the controller's object, as a button would send them, so the test can
  // use names that no button in the scene has.
  SceneObject& operation = game->object();
  // Created only after the menu is reached, so that lines logged while starting up stay out of the
  // counts.
  test::LogCapture log;
  for (const char* name : {"Left_Button", "Gun_List_3", "Fire_Button"}) {
    engine->send_message(operation, "Button_Down_Event", name);
    engine->send_message(operation, "Button_Up_Event", name);
  }
  EXPECT_EQ(log.count(LogLevel::Warning, "nothing for it"), 0) << log.all();
  // Three rounds of down and up make six messages with one unknown name, and a single warning is
  // allowed for all of them.
  for (int i = 0; i < 3; ++i) {
    engine->send_message(operation, "Button_Down_Event", "Optoin_Button");
    engine->send_message(operation, "Button_Up_Event", "Optoin_Button");
  }
  // A second unknown name gets its own warning although one was already given, and an up event
  // alone is enough to raise it.
  engine->send_message(operation, "Button_Up_Event", "Shop_Button");
  EXPECT_EQ(log.count(LogLevel::Warning, "\"Optoin_Button\""), 1) << log.all();
  EXPECT_EQ(log.count(LogLevel::Warning, "\"Shop_Button\""), 1) << log.all();
  EXPECT_EQ(state(), GAME_STATE::MAIN_MENU) << "a misspelt name opens nothing";
}

// The table of names and the scene agree: every button that reports to the controller is one
// it knows.
TEST_F(Screens, EveryButtonReportingToTheControllerIsOneItKnows) {
  start_game();
  int reporting = 0;
  // Walks the scene with a list of objects still to visit instead of recursion: each object taken
  // off the end puts its children on, until none is left.
  std::vector<SceneObject*> open(engine->roots());
  while (!open.empty()) {
    SceneObject* o = open.back();
    open.pop_back();
    for (SceneObject* c : o->children()) open.push_back(c);
    Button_Script* b = o->get<Button_Script>();
    // Objects without a button script are passed over, and so are buttons whose messages go to
    // some other object, as their names need not be in the controller's table.
    if (!b || b->Panel_Transform.get() != &game->object()) continue;
    ++reporting;
    EXPECT_TRUE(Game_Button_Of(b->Transform_Name)) << b->Transform_Name;
  }
  // Without this the test would also pass if the walk found no reporting button at all, for
  // instance after a change to how buttons name their target.
  EXPECT_GT(reporting, 20);
}

}  // namespace
