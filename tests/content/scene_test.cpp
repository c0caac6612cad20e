// The game scene as built: its navigation mesh, controller fields wired, dispatch buttons once and
// reporting, each screen's touch targets as a finger meets them, the crosshair, and the fixed texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "actors/alldata.h"
#include "actors/language_script.h"
#include "actors/weapon_script.h"
#include "combat/gamecamera_script.h"
#include "content/content.h"
#include "content/scene_parts.h"
#include "ui/text_ids.h"
#include "core/link_script.h"
#include "flow/gun_select_list_script.h"
#include "platform/camera.h"
#include "platform/navigation.h"
#include "services/free_coin_ui_script.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"
#include "ui/button_script.h"
#include "ui/sound_index.h"

using namespace ud;

namespace {

// Starts the real game in a fixture, then inspects the scene it built and drives parts of it
// through frames and touches. The walkers gather objects from the engine's roots, and the tests
// compare what they find with the name lists here, the controller's public fields and the English
// text table. The name lists are exact: a button added to or dropped from the scene must be added
// to or dropped from them too. The screen test switches the controller's panels by hand instead of
// playing through the game, so its table has to mirror the combinations the game can show.
const std::vector<std::string> kDispatchButtons = {
    "Option_Button", "Option_Exit_Button", "Top_Gold_Button", "FreeGold_Button", "Shop_Exit_Button",
    "GetGold_Exit_Button", "Shop_FreeGold_Button", "AD_Button", "NotAd_Exit_Button",
    "Time_Free_Gold_Button", "Ranking_Button", "Gotoreview_Button", "Review_Exit_Button", "Left_Button",
    "Right_Button", "Tap_To_Start_Button", "Gun_Select_Exit_Button", "Gunbuy_Buy_Button",
    "Gunbuy_Exit_Button", "Flashbang_Button", "Gun_List_0", "Gun_List_1", "Gun_List_2", "Gun_List_3",
    "Gun_List_4", "Gun_List_5", "Fire_Button", "Change_Button", "Zoom_Button", "Reload_Button",
    "Grenade_Button", "GIVEUP_Button", "GameOver_Tap_Button", "Result_Tap_Button",
    "GameOver_FreeGold_Button"};
// The free-gold panel's own buttons report to the panel.
const std::vector<std::string> kFreeCoinButtons = {"Time_Free_Coin_Button", "FreeCoin_Exit_Button", "Karbix_Game_1",
                                                   "Karbix_Game_2", "Karbix_Game_3"};
// The options screen's page switches and the second page's rows report to the screen itself.
const std::vector<std::string> kOptionPageButtons = {
    "Option_More_Button",         "Option_Main_Button",        "Option_Fullscreen_Button",
    "Option_VSync_Button",        "Option_Frame_Cap_Button",   "Option_Render_Scale_Button",
    "Option_Invert_Look_Button",  "Option_Reduced_Flashes_Button", "Option_Rumble_Button"};

// The square around the crosshair that no button may cover, in canvas units.
constexpr Rect kCrosshairFree{640 - 120, 360 - 120, 240, 240};

// Appends the object and then its descendants, parents before children. The output is not cleared,
// so several trees can be gathered into one list.
void collect(SceneObject* o, std::vector<SceneObject*>& out) {
  out.push_back(o);
  for (SceneObject* c : o->children()) collect(c, out);
}

// Starts from each root, so objects outside the canvas are included as well; callers filter by the
// component they need.
std::vector<SceneObject*> all_objects(Engine& e) {
  std::vector<SceneObject*> out;
  for (SceneObject* r : e.roots()) collect(r, out);
  return out;
}

// Table 0 is the English one. When the tables or that entry are absent, a shared empty table is
// returned, so a test can fail on its emptiness instead of dereferencing null.
const ALLDATA::TextTable& english(Engine& e) {
  static const ALLDATA::TextTable empty;
  const auto& tables = ALLDATA::of(e).TEXT_DATA;
  if (!tables || !(*tables)[0]) return empty;
  return *(*tables)[0];
}

// Each test begins with the game already started, so the inherited game pointer can be used
// straight away.
class GameScene : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    start_game();
  }
};

// The level's navigation mesh builds beside the start-up, once: the main menu comes up while
// it builds, and a scene that replaces the game scene meanwhile stops it and leaves no mesh.
TEST_F(GameScene, ItsNavigationBuildsBesideTheStartUpAndGoesWithTheScene) {
  Navigation& nav = navigation(*engine);
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  // Being still at work here shows that reaching the main menu did not wait for the mesh.
  EXPECT_TRUE(nav.building());
  engine->register_scene("Elsewhere", {});
  ASSERT_TRUE(engine->load_scene("Elsewhere").ok());
  EXPECT_FALSE(nav.building());
  EXPECT_FALSE(nav.built());

  // No frame runs between this load and the next check, so a direct load of the game scene has to
  // return with the mesh finished, unlike the start-up above.
  ASSERT_TRUE(engine->load_scene(content::kGameScene).ok());
  ASSERT_TRUE(nav.built());
  EXPECT_GT(nav.stats().polygons, 10);
}

// Null fields are reported together by name; the later parts stop at the first null they would
// have to dereference.
TEST_F(GameScene, EveryControllerFieldIsWired) {
  GAMEPLAY_Script& g = *game;
  // The fields have many pointer types; storing them as const void pointers lets one loop check
  // them all, with the name kept for the failure message. A new controller field has to be added
  // here by hand to be covered.
  const std::map<std::string, const void*> fields = {
      {"MainMenu_UI_OJ", g.MainMenu_UI_OJ}, {"Title_UI_OJ", g.Title_UI_OJ},
      {"Gun_Select_UI_OJ", g.Gun_Select_UI_OJ}, {"Shop_Panel_OJ", g.Shop_Panel_OJ},
      {"Option_UI_OJ", g.Option_UI_OJ}, {"Version_Text", g.Version_Text},
      {"Sound_Slider", g.Sound_Slider}, {"Control_Slider", g.Control_Slider},
      {"GiveUp_Button_OJ", g.GiveUp_Button_OJ}, {"Player_Day", g.Player_Day},
      {"GetGold_Popup_OJ", g.GetGold_Popup_OJ}, {"GetGold_Popup_Text", g.GetGold_Popup_Text},
      {"AdFail_OJ", g.AdFail_OJ}, {"Review_Popup_OJ", g.Review_Popup_OJ},
      {"Time_Free_Gold_OJ", g.Time_Free_Gold_OJ}, {"Loading_OJ", g.Loading_OJ},
      {"Free_Coin_Script", g.Free_Coin_Script}, {"GamePlay_UI_OJ", g.GamePlay_UI_OJ},
      {"GameOver_UI_OJ", g.GameOver_UI_OJ}, {"Result_UI_OJ", g.Result_UI_OJ},
      {"AD_Button_OJ", g.AD_Button_OJ}, {"Banner_Area_OJ", g.Banner_Area_OJ},
      {"Camera_Script", g.Camera_Script}, {"Start_Text_OJ", g.Start_Text_OJ},
      {"Clear_Text_OJ", g.Clear_Text_OJ}, {"Fail_Text_OJ", g.Fail_Text_OJ},
      {"Now_Day_UI_Text", g.Now_Day_UI_Text}, {"Player_HP_UI_Text", g.Player_HP_UI_Text},
      {"Player_HP_UI_Bar_Img", g.Player_HP_UI_Bar_Img}, {"Player_Score_UI_Text", g.Player_Score_UI_Text},
      {"Zombie_Die_Count_UI_Text", g.Zombie_Die_Count_UI_Text}, {"Reload_UI_Text", g.Reload_UI_Text},
      {"Grenade_UI_Text", g.Grenade_UI_Text}, {"Kill_Normal_Text_OJ", g.Kill_Normal_Text_OJ},
      {"Kill_Weak_Point_Text_OJ", g.Kill_Weak_Point_Text_OJ},
      {"Player_Damage_Effect_OJ", g.Player_Damage_Effect_OJ},
      {"Flashbang_Particle_OJ", g.Flashbang_Particle_OJ}, {"Flashbang_Particle", g.Flashbang_Particle},
      {"Grenade_Button_OJ", g.Grenade_Button_OJ}, {"Help_Text_OJ", g.Help_Text_OJ},
      {"Result_Score_Count_Text", g.Result_Score_Count_Text},
      {"Result_Gold_Count_Text", g.Result_Gold_Count_Text}, {"Result_Best_Img_OJ", g.Result_Best_Img_OJ},
      {"Gunbuy_OJ", g.Gunbuy_OJ}, {"Flashbang_Count", g.Flashbang_Count},
      {"Flashbang_Price", g.Flashbang_Price}, {"Player_Gold", g.Player_Gold}, {"Aim_Spot", g.Aim_Spot},
      {"Aim_UP", g.Aim_UP}, {"Aim_DOWN", g.Aim_DOWN}, {"Aim_LEFT", g.Aim_LEFT},
      {"Aim_RIGHT", g.Aim_RIGHT}, {"Aim_Radius", g.Aim_Radius}, {"Aim_Spot_Color", g.Aim_Spot_Color},
      {"Aim_UP_Color", g.Aim_UP_Color}, {"Aim_DOWN_Color", g.Aim_DOWN_Color},
      {"Aim_LEFT_Color", g.Aim_LEFT_Color}, {"Aim_RIGHT_Color", g.Aim_RIGHT_Color}};
  for (const auto& [name, pointer] : fields) EXPECT_NE(pointer, nullptr) << name;

  // The objects that are buttons are the buttons of those names.
  EXPECT_EQ(g.GiveUp_Button_OJ->name(), "GIVEUP_Button");
  EXPECT_EQ(g.AD_Button_OJ->name(), "AD_Button");
  EXPECT_EQ(g.Grenade_Button_OJ->name(), "Grenade_Button");
  // Two fields describe one effect, the object and its particle component, so they must lead to
  // objects of the same name.
  EXPECT_EQ(g.Flashbang_Particle->object().name(), g.Flashbang_Particle_OJ->name());
  // Fatal, because the lines below read through this pointer.
  ASSERT_NE(g.Camera_Script, nullptr);
  EXPECT_NE(g.Camera_Script->Camera_Rotation_OJ, nullptr);
  ASSERT_NE(g.Camera_Script->Camera_Transform, nullptr);
  // The component must be the camera on that very object; otherwise moving the transform would
  // leave the view where it was.
  EXPECT_EQ(g.Camera_Script->Camera_Component, g.Camera_Script->Camera_Transform->get<Camera>());
  // The camera follows the holder; under it, it would turn with it at once.
  EXPECT_NE(g.Camera_Script->Camera_Transform->parent(), g.Camera_Script->Camera_Rotation_OJ);

  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(g.Weapon_OJ.empty());
  for (SceneObject* w : g.Weapon_OJ) {
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->get<WEAPON_Script>(), nullptr) << w->name();
    // The weapons must share the controller's own camera script, not one of their own.
    EXPECT_EQ(w->get<WEAPON_Script>()->Camera_Script, g.Camera_Script) << w->name();
  }

  // Fixes the size before the loop indexes entries 0 to 5.
  ASSERT_EQ(g.Gun_Select_List.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    GUN_SELECT_LIST_Script* entry = g.Gun_Select_List[i];
    ASSERT_NE(entry, nullptr);
    // The position in the list must equal the number in the button's name, so entry 3 sits on
    // Gun_List_3; swapped entries would otherwise pass the null checks.
    EXPECT_EQ(entry->object().name(), "Gun_List_" + std::to_string(i)) << "entry on its own button";
    // The casts bring objects and text components to one type so that a single list can hold them.
    for (const void* part : {static_cast<const void*>(entry->Unlock_OJ), static_cast<const void*>(entry->Gun_Unlock_Text),
                             static_cast<const void*>(entry->Use_OJ), static_cast<const void*>(entry->Gun_Free_Text_OJ),
                             static_cast<const void*>(entry->Gun_Use_Text_OJ),
                             static_cast<const void*>(entry->Gold_Icon_Img_OJ),
                             static_cast<const void*>(entry->Gun_Price_Text)})
      EXPECT_NE(part, nullptr) << "entry " << i;
  }
  ASSERT_EQ(g.Gunbuy_Img_OJ.size(), 5u);
  // A set drops repeats, so a size of five means that no two entries share a picture. One null
  // would still count as a distinct member, hence the separate check for it.
  std::set<SceneObject*> pictures(g.Gunbuy_Img_OJ.begin(), g.Gunbuy_Img_OJ.end());
  EXPECT_EQ(pictures.size(), 5u);
  EXPECT_FALSE(pictures.count(nullptr));
}

// Walks the whole scene once to check each button's wiring and count its name, compares the names
// with the lists, and finally presses one button for real.
TEST_F(GameScene, EveryButtonIsNamedOnceAndReportsToTheController) {
  SceneObject* operation = engine->find("Operation_Script");
  std::map<std::string, int> buttons;
  for (SceneObject* o : all_objects(*engine)) {
    Button_Script* b = o->get<Button_Script>();
    if (!b) continue;
    // Counted before any check, so a second button of the same name shows as 2 below.
    ++buttons[o->name()];
    bool free_coin = std::find(kFreeCoinButtons.begin(), kFreeCoinButtons.end(), o->name()) != kFreeCoinButtons.end();
    bool option_page =
        std::find(kOptionPageButtons.begin(), kOptionPageButtons.end(), o->name()) != kOptionPageButtons.end();
    // The display-name row and its popup report to the row.
    bool name_row = o->name().rfind("Name_", 0) == 0;
    // The target is chosen in order: free-gold list, option-page list, name prefix, then the
    // controller. Option_More_Button therefore reports to the options screen, while
    // Option_Exit_Button, which is in the dispatch list, reports to the controller.
    EXPECT_EQ(b->Panel_Transform, free_coin     ? &game->Free_Coin_Script->object()
                                  : option_page ? game->Option_UI_OJ
                                  : name_row    ? engine->find("Name_Row")
                                                : operation)
        << o->name();
    // Without a rectangle that takes raycasts a finger could not hit the button, whatever its
    // wiring.
    UIRect* r = o->get<UIRect>();
    ASSERT_NE(r, nullptr) << o->name();
    EXPECT_TRUE(r->raycast_target) << o->name();
    EXPECT_NE(o->get<Image>(), nullptr) << o->name() << " has no look";
    EXPECT_FALSE(o->get_in_children<Text>(true).empty()) << o->name() << " has no label";
    EXPECT_EQ(b->Sound_Index, sound::kClick) << o->name();
    // Firing starts on the press, so its click sounds on the way down; the other buttons click on
    // release.
    EXPECT_EQ(b->Sound_Button_Type,
              o->name() == "Fire_Button" ? SOUND_BUTTON_TYPE::DOWN_EVENT : SOUND_BUTTON_TYPE::UP_EVENT)
        << o->name();
  }
  for (const auto& [name, count] : buttons) EXPECT_EQ(count, 1) << name << " is not unique";
  std::set<std::string> names;
  for (const auto& [name, count] : buttons) names.insert(name);
  // The expected set is the union of the lists, and the equality below works both ways: an
  // unlisted button fails as surely as a missing one.
  std::set<std::string> want(kDispatchButtons.begin(), kDispatchButtons.end());
  want.insert(kFreeCoinButtons.begin(), kFreeCoinButtons.end());
  want.insert(kOptionPageButtons.begin(), kOptionPageButtons.end());
  for (const std::string& n : names)
    if (n.rfind("Name_", 0) == 0) want.insert(n);  // the name row's, reporting to the row as checked above
  EXPECT_EQ(names, want);

  // The fire button's press and release both reach the controller through a real finger. The
  // view looks up at the empty sky first: where the crosshair meets something, targeting decides.
  ASSERT_NO_FATAL_FAILURE(enter_day());
  // A pitch of 325 degrees is the same as -35, and positive pitch looks down, so this raises the
  // view by 35 degrees. The frames that follow let the camera catch up with its holder.
  game->Camera_Script->Camera_Rotation_OJ_Quaternion(Quat::euler({325, 0, 0}));
  frames(20);
  Vec2 fire = test::screen_center(*engine->find("Fire_Button"));
  // The press and the release carry the same finger number, 3, and the same spot, so they form one
  // touch on the button. A frame runs after each so that the input is handled before the flag is
  // read.
  engine->input().push(InputEvent::touch(3, TouchPhase::Began, fire));
  frames(1);
  EXPECT_TRUE(game->Shot_Button_Down_Check);
  engine->input().push(InputEvent::touch(3, TouchPhase::Ended, fire));
  frames(1);
  EXPECT_FALSE(game->Shot_Button_Down_Check);
}

// What the controller can have on screen at once, and the touch targets a finger then reaches.
struct Screen {
  // Shown in the trace, so a failure tells which screen it belongs to.
  const char* name;
  // Pointers to members rather than objects: they name the controller's fields and are resolved
  // against the running game when the screen is set up.
  std::vector<SceneObject* GAMEPLAY_Script::*> shown;
  // The complete set of buttons and sliders that may answer; controls that lie covered beneath a
  // popup are left out.
  std::set<std::string> reachable;
  /// True: the options screen shows its second page.
  bool second_page = false;
  // Objects shown by name, that the controller does not hold.
  std::vector<std::string> named = {};
};

// Sets up each screen in turn, finds the controls a touch at their centre really hits, and then
// checks the names, sizes and spacing of those alone.
TEST_F(GameScene, EachScreensTouchTargetsAreReachableApartBigAndClearOfTheCrosshair) {
  using G = GAMEPLAY_Script;
  const std::set<std::string> menu_buttons = {"Option_Button", "Top_Gold_Button", "Left_Button",
                                              "Right_Button", "Tap_To_Start_Button", "Ranking_Button",
                                              "FreeGold_Button", "Time_Free_Gold_Button"};
  const std::vector<SceneObject* G::*> menu = {&G::MainMenu_UI_OJ, &G::Title_UI_OJ, &G::Time_Free_Gold_OJ};
  const std::vector<SceneObject* G::*> guns = {&G::MainMenu_UI_OJ, &G::Gun_Select_UI_OJ};
  const std::vector<SceneObject* G::*> play = {&G::GamePlay_UI_OJ, &G::Grenade_Button_OJ};
  // The key buttons are collected from the scene by their prefix, so only the two other buttons
  // are spelled out.
  std::set<std::string> name_popup_buttons = {"Name_OK_Button", "Name_Cancel_Button"};
  for (SceneObject* o : all_objects(*engine))
    if (o->name().rfind("Name_Key_", 0) == 0 && o->get<Button_Script>()) name_popup_buttons.insert(o->name());
  // 41 keys plus OK and Cancel. This count is what notices a lost key, since the names themselves
  // come from the scene.
  EXPECT_EQ(name_popup_buttons.size(), 43u);
  // The base list is taken by value, so extending it for one screen leaves the shared menu, guns
  // and play lists as they are.
  auto with = [](std::vector<SceneObject* G::*> base, std::initializer_list<SceneObject* G::*> more) {
    base.insert(base.end(), more);
    return base;
  };
  // Skips the first entry, Option_More_Button, which belongs to the first page. The list's order
  // therefore matters: eight of its nine names remain, and the exit button is added because it
  // answers on both pages.
  std::set<std::string> kSecondPage(kOptionPageButtons.begin() + 1, kOptionPageButtons.end());
  kSecondPage.insert("Option_Exit_Button");
  std::set<std::string> with_give_up = kSecondPage;
  with_give_up.insert("GIVEUP_Button");
  const std::vector<Screen> screens = {
      {"main menu", menu, menu_buttons},
      {"options", with(menu, {&G::Option_UI_OJ}),
       {"Sound_Slider", "Control_Slider", "Name_Change_Button", "Option_More_Button", "Option_Exit_Button"}},
      {"options, second page", with(menu, {&G::Option_UI_OJ}), kSecondPage, true},
      {"name popup", with(play, {&G::Option_UI_OJ, &G::GiveUp_Button_OJ}), name_popup_buttons, false, {"Name_Popup"}},
      {"gun selection", guns,
       {"Gun_Select_Exit_Button", "Top_Gold_Button", "Gun_List_0", "Gun_List_1", "Gun_List_2", "Gun_List_3",
        "Gun_List_4", "Gun_List_5", "Flashbang_Button"}},
      {"gun purchase", with(guns, {&G::Gunbuy_OJ}), {"Gunbuy_Buy_Button", "Gunbuy_Exit_Button"}},
      {"gold panel", with(guns, {&G::Gunbuy_OJ, &G::Shop_Panel_OJ}), {"Shop_Exit_Button", "Shop_FreeGold_Button"}},
      {"review", with(menu, {&G::Review_Popup_OJ}), {"Review_Exit_Button", "Gotoreview_Button"}},
      {"loading", with(menu, {&G::Shop_Panel_OJ, &G::Loading_OJ}), {}},
      {"play", play, {"Option_Button", "Fire_Button", "Change_Button", "Zoom_Button", "Reload_Button", "Grenade_Button"}},
      {"pause", with(play, {&G::Option_UI_OJ, &G::GiveUp_Button_OJ}),
       {"Sound_Slider", "Control_Slider", "Name_Change_Button", "Option_More_Button", "GIVEUP_Button",
        "Option_Exit_Button"}},
      {"pause, second page", with(play, {&G::Option_UI_OJ, &G::GiveUp_Button_OJ}), with_give_up, true},
      {"game over", with(play, {&G::GameOver_UI_OJ}), {"GameOver_FreeGold_Button", "GameOver_Tap_Button"}},
      {"gold received", with(play, {&G::GameOver_UI_OJ, &G::GetGold_Popup_OJ}), {"GetGold_Exit_Button"}},
      {"day result", with(play, {&G::Result_UI_OJ, &G::AD_Button_OJ}), {"Result_Tap_Button", "AD_Button"}},
      {"no video", with(play, {&G::Result_UI_OJ, &G::AD_Button_OJ, &G::AdFail_OJ}), {"NotAd_Exit_Button"}},
  };
  // Each field used in a screen above must also appear here. One that is left out would stay
  // active after its screen and cover or add targets in the next.
  const std::vector<SceneObject* G::*> every = {
      &G::MainMenu_UI_OJ, &G::Title_UI_OJ, &G::Time_Free_Gold_OJ, &G::Gun_Select_UI_OJ, &G::Gunbuy_OJ,
      &G::Shop_Panel_OJ, &G::Option_UI_OJ, &G::GiveUp_Button_OJ, &G::GamePlay_UI_OJ, &G::Grenade_Button_OJ,
      &G::GameOver_UI_OJ, &G::Result_UI_OJ, &G::AD_Button_OJ, &G::GetGold_Popup_OJ, &G::AdFail_OJ,
      &G::Review_Popup_OJ, &G::Loading_OJ};
  // This panel is in none of the screens, so it is switched off once for the whole loop.
  game->Free_Coin_Script->object().set_active(false);

  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    // Everything goes off before the wanted panels go on, so the result does not depend on the
    // screen tested before.
    for (auto field : every) (game->*field)->set_active(false);
    for (auto field : screen.shown) (game->*field)->set_active(true);
    // The two pages exclude each other. Both are set on each pass, since the flag from the
    // previous screen would otherwise linger.
    engine->find("Option_Main_Page")->set_active(!screen.second_page);
    engine->find("Option_More_Page")->set_active(screen.second_page);
    // Closed before the objects shown by name are opened; the other order would shut the popup
    // again on its own screen.
    engine->find("Name_Popup")->set_active(false);
    for (const std::string& n : screen.named) engine->find(n)->set_active(true);

    std::vector<SceneObject*> targets;
    for (SceneObject* o : engine->ui().draw_order()) {
      if (!o->get<Button_Script>() && !o->get<Slider>()) continue;
      // A control counts as reachable if the hit test at its centre returns the control itself.
      // With the purchase panel open, the gun list is still drawn below it, but the hit lands on
      // the panel and the list drops out.
      UIRect* hit = engine->ui().hit_test(test::screen_center(*o));
      if (hit && &hit->object() == o) targets.push_back(o);
    }
    std::set<std::string> names;
    for (SceneObject* o : targets) names.insert(o->name());
    // Equality catches both a control that is wrongly covered and one that shows through a popup.
    EXPECT_EQ(names, screen.reachable);

    for (size_t a = 0; a < targets.size(); ++a) {
      Rect ra = targets[a]->get<UIRect>()->canvas_rect();
      if (targets[a]->get<Button_Script>()) {
        // The least size of 96 by 64 canvas units is asked of buttons alone; sliders are exempt.
        EXPECT_GE(ra.w, 96) << targets[a]->name();
        EXPECT_GE(ra.h, 64) << targets[a]->name();
      }
      // No button under the crosshair; the day-result card is the one that spans the middle, and
      // nothing aims while it is up, nor while the options' second page is (its sliders' page
      // crosses the middle as well).
      if (targets[a]->get<Button_Script>() && targets[a]->name() != "Result_Tap_Button" && !screen.second_page) {
        // The free square runs from 520 to 760 across and from 240 to 480 up the canvas.
        EXPECT_FALSE(ra.overlaps(kCrosshairFree)) << targets[a]->name() << " is under the crosshair";
      }
      // Starting after a compares each pair once and never a target with itself. Sliders take part
      // here, so a button may not cut into one.
      for (size_t b = a + 1; b < targets.size(); ++b)
        EXPECT_FALSE(ra.overlaps(targets[b]->get<UIRect>()->canvas_rect()))
            << targets[a]->name() << " overlaps " << targets[b]->name();
    }
  }
}

// Checks where the crosshair's parts sit, that touches pass through them, and how the spread
// marker moves with the upper arm.
TEST_F(GameScene, CrosshairSitsAtTheCentreTakesNoFingerAndItsSpreadFollowsTheUpperArm) {
  GAMEPLAY_Script& g = *game;
  auto centre_of = [](SceneObject* o) { return o->get<UIRect>()->canvas_rect().center(); };
  // The middle of the 1280 by 720 canvas.
  EXPECT_EQ(centre_of(g.Aim_Spot), (Vec2{640, 360}));
  SceneObject* arms = g.Aim_UP->parent();
  // A common parent centred on the dot makes equal local offsets of the arms equal distances from
  // the aim point.
  for (SceneObject* arm : {g.Aim_DOWN, g.Aim_LEFT, g.Aim_RIGHT}) EXPECT_EQ(arm->parent(), arms);
  EXPECT_EQ(centre_of(arms), centre_of(g.Aim_Spot));
  EXPECT_EQ(g.Aim_Spot_Color, g.Aim_Spot->get<Image>());
  EXPECT_EQ(g.Aim_UP_Color, g.Aim_UP->get<Image>());
  EXPECT_EQ(g.Aim_DOWN_Color, g.Aim_DOWN->get<Image>());
  EXPECT_EQ(g.Aim_LEFT_Color, g.Aim_LEFT->get<Image>());
  EXPECT_EQ(g.Aim_RIGHT_Color, g.Aim_RIGHT->get<Image>());

  // Gathers whatever is drawn over the middle or the whole screen. If one of these took raycasts,
  // it could swallow touches meant for the buttons or for aiming.
  std::vector<SceneObject*> parts;
  collect(arms, parts);
  collect(g.Aim_Spot, parts);
  parts.push_back(g.Player_Damage_Effect_OJ);
  parts.push_back(g.Flashbang_Particle_OJ);
  for (SceneObject* p : parts) {
    // Objects without a rectangle cannot be hit and are skipped.
    if (UIRect* r = p->get<UIRect>()) {
      EXPECT_FALSE(r->raycast_target) << p->name() << " takes the finger";
    }
  }

  // An arm placed d units out carries the spread marker d units above the dot.
  g.Aim_UP->set_local_position({0, 55, 0});
  // Moving only the arm must move the marker by the same 55 units, while its horizontal position
  // stays at 640 as checked next.
  EXPECT_FLOAT_EQ(centre_of(g.Aim_Radius).y - centre_of(g.Aim_Spot).y, 55);
  EXPECT_FLOAT_EQ(centre_of(g.Aim_Radius).x, 640);

  // The flashes cover the whole screen; the white one sits under the play screen.
  for (SceneObject* flash : {g.Flashbang_Particle_OJ, g.Player_Damage_Effect_OJ}) {
    Rect r = flash->get<UIRect>()->canvas_rect();
    EXPECT_EQ((Vec2{r.w, r.h}), (Vec2{1280, 720})) << flash->name();
  }
  // Sibling indexes can be compared only under one parent, so that is checked first. The lower
  // index is drawn earlier and so lies underneath.
  EXPECT_EQ(g.Flashbang_Particle_OJ->parent(), g.GamePlay_UI_OJ->parent());
  EXPECT_LT(g.Flashbang_Particle_OJ->sibling_index(), g.GamePlay_UI_OJ->sibling_index());
}

// The width of English text in canvas units, as the game's bold Latin face sets it (advances
// per em: capitals about 0.67, small letters and digits 0.57, a space 0.26).
float text_width(const std::string& s, float font_size) {
  // Adds up the advances in ems and scales by the font size at the end. "Day 1" at size 30 is 0.67
  // + 0.57 + 0.57 + 0.26 + 0.57 = 2.64 ems, or 79.2 units.
  float w = 0;
  for (char c : s) {
    // The character tests are undefined for negative values, which a plain char may hold for bytes
    // outside ASCII.
    auto u = static_cast<unsigned char>(c);
    // Capitals are tested before alphanumerics, because they are both and would otherwise get the
    // narrower width. Punctuation and other bytes count 0.4.
    w += c == ' ' ? 0.26f : std::isupper(u) ? 0.67f : std::isalnum(u) ? 0.57f : 0.4f;
  }
  return w * font_size;
}

// Sorts each text in the scene into one of three kinds: a key cap, a label the code writes, or
// fixed words. Just the last kind must carry a language script and match the table.
TEST_F(GameScene, EveryFixedTextComesFromTheEnglishTableAndFitsItsLabel) {
  // Stops here if the table did not load, as each lookup below would otherwise fail for the same
  // reason.
  ASSERT_FALSE(english(*engine).empty());
  const auto& written = content::code_written_labels();
  std::map<std::string, int> written_seen;
  for (SceneObject* o : all_objects(*engine)) {
    Text* t = o->get<Text>();
    if (!t) continue;
    LANGUAGE_Script* language = o->get<LANGUAGE_Script>();
    // Key caps are handled first: they have no text index, yet their single line must still fit
    // the cap's width.
    if (content::is_key_cap_label(o->name())) {
      EXPECT_EQ(language, nullptr) << o->name() << " shows its key's character";
      EXPECT_LE(text_width(t->text, t->font_size), o->get<UIRect>()->canvas_rect().w) << o->name();
      continue;
    }
    if (std::find(written.begin(), written.end(), o->name()) != written.end()) {
      // Counted here and compared after the loop, because a listed label that is absent from the
      // scene would never reach this branch.
      ++written_seen[o->name()];
      EXPECT_EQ(language, nullptr) << o->name() << " is written by the code";
      continue;
    }
    ASSERT_NE(language, nullptr) << o->name() << " shows fixed words without a text index";
    // Looked up with find, so an unknown index fails with the object's name instead of throwing.
    auto entry = english(*engine).find(language->Text_Index);
    ASSERT_NE(entry, english(*engine).end()) << o->name() << ": no text " << language->Text_Index;
    const std::string& words = entry->second.Text_Data;
    EXPECT_EQ(t->text, words) << o->name();
    Rect r = o->get<UIRect>()->canvas_rect();
    // Lines that fit at 1.2 times the font size each, and at least one. A box 80 high with size 20
    // text holds floor(80 / 24) = 3 lines; if it is 200 wide, the words may take 200 * 3 * 0.85 =
    // 510 units. The 0.85 leaves room for lines that break early and applies only from two lines
    // up.
    float lines = std::max(1.0f, std::floor(r.h / (1.2f * t->font_size)));
    EXPECT_LE(text_width(words, t->font_size), r.w * lines * (lines > 1 ? 0.85f : 1.0f))
        << o->name() << " \"" << words << "\" does not fit";
  }
  // Indexing the map yields 0 for a label that was not seen, so both missing and repeated labels
  // fail.
  for (std::string_view name : written) EXPECT_EQ(written_seen[std::string(name)], 1) << name;

  // Each locked caption names the day that the settings unlock its gun on.
  Link_Script& link = Link_Script::of(*engine);
  // Entry i of the gun list is matched with element i of the unlock days, so the two must keep the
  // same order.
  for (size_t i = 0; i < 6; ++i) {
    LANGUAGE_Script* caption = game->Gun_Select_List[i]->Gun_Unlock_Text->object().get<LANGUAGE_Script>();
    ASSERT_NE(caption, nullptr);
    std::string words = english(*engine).at(caption->Text_Index).Text_Data;
    // The leading space makes the whole number count: for day 5 the caption must end in " 5",
    // which "15" does not.
    std::string day = " " + std::to_string(link.Gun_Unlock_Day[i]);
    // The length is tested first, since subtracting from a shorter caption's size would wrap round
    // to a huge position.
    EXPECT_TRUE(words.size() >= day.size() && words.compare(words.size() - day.size(), day.size(), day) == 0)
        << "entry " << i << ": \"" << words << "\" for unlock day " << link.Gun_Unlock_Day[i];
  }
}

}  // namespace
