// The game-scene controller on "Operation_Script": the state machine of the screens, the day of
// play and the gun selection. One class whose operations live with their subsystems: the state
// machine and day flow in src/flow/, aiming and firing in src/combat/, the ads in
// src/services/.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "flow/game_buttons.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace ud {

class GAMECAMERA_Script;
class WEAPON_Script;
class ZOMBIE_Script;
class GUN_SELECT_LIST_Script;
class FREE_COIN_UI_Script;
class ParticleEffect;
enum class AD_CALL_BACK_STATE : int;

enum class GAME_STATE {
  IDLE = 0,
  MAIN_MENU_INIT = 1,
  MAIN_MENU = 2,
  GUN_SELECT_INIT = 3,
  GUN_SELECT = 4,
  OPTION_INIT = 5,
  OPTION = 6,
  GAME_READY_INIT = 7,
  GAME_READY = 8,
  GAME_PLAY = 9,
  GAME_PAUSE_INIT = 10,
  GAME_PAUSE = 11,
  GAME_OVER_INIT = 12,
  GAME_OVER = 13,
  GAME_CLEAR_INIT = 14,
  GAME_CLEAR = 15,
};

enum class SHOOTING_STATE { IDLE = 0, SHOOTING = 1, SHOT_END = 2, RELOAD_INIT = 3, RELOADING = 4 };
enum class AIM_COLOR_STATE { RED = 0, WHITE = 1 };
enum class THROUGH_SHOT_STATE { NORMAL = 0, THROUGH = 1 };

class GAMEPLAY_Script : public Component {
 public:
  GAMEPLAY_Script();
  /// The controller on the scene object "Operation_Script", or nullptr while the scene has none.
  static GAMEPLAY_Script* Find(Engine& engine);

  // --- Screens and the state machine -------------------------------------------------------
  GAME_STATE GamePlay_State = GAME_STATE::IDLE;
  SceneObject* MainMenu_UI_OJ = nullptr;
  SceneObject* Title_UI_OJ = nullptr;
  SceneObject* Gun_Select_UI_OJ = nullptr;
  SceneObject* Shop_Panel_OJ = nullptr;
  /// The gold panel's line saying the player has too little gold for what they tried to buy.
  SceneObject* Shop_NoGold_Text_OJ = nullptr;
  SceneObject* Option_UI_OJ = nullptr;
  Text* Version_Text = nullptr;
  Slider* Sound_Slider = nullptr;
  Slider* Control_Slider = nullptr;
  SceneObject* GiveUp_Button_OJ = nullptr;
  Text* Player_Day = nullptr;
  SceneObject* GetGold_Popup_OJ = nullptr;
  Text* GetGold_Popup_Text = nullptr;
  SceneObject* AdFail_OJ = nullptr;
  SceneObject* Review_Popup_OJ = nullptr;
  SceneObject* Time_Free_Gold_OJ = nullptr;
  SceneObject* Loading_OJ = nullptr;
  FREE_COIN_UI_Script* Free_Coin_Script = nullptr;
  SceneObject* GamePlay_UI_OJ = nullptr;
  SceneObject* GameOver_UI_OJ = nullptr;
  SceneObject* Result_UI_OJ = nullptr;
  SceneObject* AD_Button_OJ = nullptr;
  SceneObject* Banner_Area_OJ = nullptr;
  float Result_View_Time = 0;
  GAMECAMERA_Script* Camera_Script = nullptr;

  // --- The day: status, kills, captions, results -------------------------------------------
  float Player_HP = 0;
  int Player_Score = 0;
  int Zombie_Make_MAX = 0;
  int Zombie_Make_Count = 0;
  int Zombie_Kill_Count = 0;
  int Normal_Kill_Count = 0;
  int WeakPoint_Kill_Count = 0;
  float Player_HP_Ani = 0;
  float Player_Score_Ani = 0;
  SequenceHandle Kill_Text_Handle;
  /// The carried weapon models, by weapon model index.
  std::vector<SceneObject*> Weapon_OJ;
  std::map<int, WEAPON_Script*> Weapon_Script;
  SceneObject* Start_Text_OJ = nullptr;
  SceneObject* Clear_Text_OJ = nullptr;
  SceneObject* Fail_Text_OJ = nullptr;
  Text* Now_Day_UI_Text = nullptr;
  Text* Player_HP_UI_Text = nullptr;
  Image* Player_HP_UI_Bar_Img = nullptr;
  Text* Player_Score_UI_Text = nullptr;
  Text* Zombie_Die_Count_UI_Text = nullptr;
  Text* Reload_UI_Text = nullptr;
  Text* Grenade_UI_Text = nullptr;
  SceneObject* Kill_Normal_Text_OJ = nullptr;
  SceneObject* Kill_Weak_Point_Text_OJ = nullptr;
  SceneObject* Player_Damage_Effect_OJ = nullptr;
  SceneObject* Flashbang_Particle_OJ = nullptr;
  SceneObject* Grenade_Button_OJ = nullptr;
  SceneObject* Help_Text_OJ = nullptr;
  Text* Result_Score_Count_Text = nullptr;
  Text* Result_Gold_Count_Text = nullptr;
  SceneObject* Result_Best_Img_OJ = nullptr;

  // --- Spawning ------------------------------------------------------------------------------
  float Make_Zombie_Time = 0;
  int Make_Zombie_ID_Count = 0;
  /// The day's zombies by spawn id; a zombie removes its own entry, and one destroyed before it
  /// could is an empty reference that the loops pass over.
  std::map<int, Ref<ZOMBIE_Script>> Zombie_Script;
  /// The level's respawn points; a new zombie stands at a random one, turned as it is.
  std::vector<Ref<SceneObject>> Respawn_Pos_OJ;
  /// The point in front of the player that every zombie walks to.
  Ref<SceneObject> Death_Point_OJ;
  /// A pointer that each off-screen zombie turns toward itself to read its bearing for its arrow.
  Ref<SceneObject> Zombie_LookAt_OJ;

  // --- Gun selection -------------------------------------------------------------------------
  std::vector<GUN_SELECT_LIST_Script*> Gun_Select_List;
  int Gun_Buy_Index = 0;
  SceneObject* Gunbuy_OJ = nullptr;
  /// Element j shows gun-list entry j + 1.
  std::vector<SceneObject*> Gunbuy_Img_OJ;
  Text* Flashbang_Count = nullptr;
  Text* Flashbang_Price = nullptr;
  Text* Player_Gold = nullptr;
  /// Double, not float: gold reaches 2^31 - 1, and a float past 2^24 cannot hold every amount.
  double Player_Gold_Ani = 0;
  std::array<int, 6> Use_Weapon_Index{8, 19, 25, 23, 0, 17};

  // --- Touch and aiming ----------------------------------------------------------------------
  SceneObject* Aim_Spot = nullptr;
  SceneObject* Aim_UP = nullptr;
  SceneObject* Aim_DOWN = nullptr;
  SceneObject* Aim_LEFT = nullptr;
  SceneObject* Aim_RIGHT = nullptr;
  SceneObject* Aim_Radius = nullptr;
  Image* Aim_Spot_Color = nullptr;
  Image* Aim_UP_Color = nullptr;
  Image* Aim_DOWN_Color = nullptr;
  Image* Aim_LEFT_Color = nullptr;
  Image* Aim_RIGHT_Color = nullptr;
  bool Shot_Button_Down_Check = false;
  float Aim_Move_Distance = 0;
  bool Touch_State = false;
  int Touch_fingerId = -1;
  bool GameCamera_Rotation_First_Check = false;
  float GameCamera_Before_Point_X = 0;
  float GameCamera_Before_Point_Y = 0;
  float GameCamera_Now_Rotation_X = 0;
  float GameCamera_Now_Rotation_Y = 0;
  float GameCamera_Angle_MAX_X = 0;
  float GameCamera_Angle_MAX_Y = 0;
  int Touch_Tap_Check = 0;
  float Touch_Tap_Time = 0;
  int Limit_Angle_X = 10;
  int Limit_Angle_Y = -40;
  RayHit Targeting_RaycastHit;

  // --- Firing, hits, thrown items ------------------------------------------------------------
  int Now_Weapon_Index = 0;
  SHOOTING_STATE Shooting_State = SHOOTING_STATE::IDLE;
  SceneObject* Shot_Hit_Start_Transform = nullptr;
  bool Grenade_Ani_Check = false;
  int Grenade_Power = 30;
  Vec3 Shot_Hit_Target_Pos;
  RayHit Shot_RaycastHit;
  ParticleEffect* Flashbang_Particle = nullptr;

  // --- Operations: screens and state machine (gameplay_state.cpp) ---------------------------
  void GamePlay_Operation();
  void Button_Down_Event(const std::string& Button_OJ_Name);
  void Button_Up_Event(const std::string& Button_OJ_Name);
  void Shop_Popup_Open() { Shop_Popup_Open(false); }
  /// Opens the gold panel, saying why when a purchase lacked gold.
  void Shop_Popup_Open(bool Gold_Lack_Check);
  void Panel_View(bool View_Check) { object().set_active(View_Check); }
  void Panel_View_SetAsLastSibling() { object().set_last_sibling(); }
  void Zombie_Stop_Init(bool Stop_Check);

  // --- Operations: the day (gameplay_day.cpp) -----------------------------------------------
  void GamePlay_Init();
  /// The day's budget of zombies for play day `day`.
  static int Day_Budget(int day);
  void Player_UI_Operation();
  void Player_HP_Minus(float Minus_Result);
  void Zombie_Kill_Init(bool Weak_Point_Check);
  /// Clears the day once the kills reach the budget, while the day is being played.
  void Day_Clear_Check();
  Sequence Kill_Text_IEnumerator(bool Weak_Point_Check);
  /// The rules of a cleared day: best score, next play day, gold, result texts, save.
  void Game_Clear_Result();

  // --- Operations: gun selection (gameplay_gun_select.cpp) ----------------------------------
  void Gun_Select_List_Init();
  void MainMenu_Gold_Ani_Operation();

  // --- Operations: touch and aiming (gameplay_touch.cpp) -----------------------------------
  void Screen_Touch_Operation();
  /// Lets go of the finger that turns the view.
  void Touch_Release();
  void Touch_Tap_Opration();
  /// One view-rotation step for the tracked point (screen pixels, origin bottom left, y up).
  void GameCamera_Rotation_Operation(float Now_Point_X, float Now_Point_Y);
  void Touch_Init();
  void Targeting_Operation();
  void Aim_Color_Change(AIM_COLOR_STATE Aim_Color_State);
  void Aim_Move_Operation();
  /// Places the four arms `_Move_Distance` UI units from the centre.
  void Aim_Move_Init(float _Move_Distance);
  /// Shows or hides the dot and the four arms.
  void Aim_OJ_Active(bool _Check);
  void Shot_Button_Event(bool Down_Check) { Shot_Button_Down_Check = Down_Check; }

  // --- Operations: firing and weapons (gameplay_weapons.cpp) --------------------------------
  void Shot_Operation();
  void Weapon_Shot_Operation();
  void Bow_Shot_Operation();
  /// True while the current weapon may not fire because its barrels are not spinning.
  bool MiniGun_Ready_Check();
  void Reload_Button_Event();
  void Reload_Start();
  void Reload_Init_Check();
  void ZoomIn_Button_Event();
  void Player_Weapon_Init();
  void Weapon_Chage_Init();
  void Weapon_Chage_Button_Event() { Weapon_Chage_Init(); }
  void Grenade_Button_Event();
  /// The bow's release: the arrow leaves, then the next one is drawn and the cycle is ready.
  Sequence Bow_Shot_IEnumerator();
  /// A shot trace from `Start_Pos` to `Target_Pos` (world units).
  void Shot_Laser_Make(Vec3 Start_Pos, Vec3 Target_Pos);
  /// A thrown item at the muzzle, facing where it faces.
  void Launcher_Shell_Make();
  /// The flashbang's explosion effect at `Pos` (world).
  void Grenade_Explosion_Make(Vec3 Pos);
  /// The flashbang throw: the hand-grenade model's clips, the grenade, the screen flash.
  Sequence Grenade_Throw_IEnumerator();

  // --- Operations: hits and damage (gameplay_hits.cpp) --------------------------------------
  /// The shot ray through a random point inside the crosshair.
  Ray Screen_Camera_Ray();
  void Shot_Hit_Check_Operation(THROUGH_SHOT_STATE _Through_Shot_State);
  void Hit_Check_Operation(const RayHit& hit);
  /// Damage, number, effect and the zombie's reaction; `zombie` may be nullptr.
  void Zombie_Hit_Operation(ZOMBIE_Script* zombie, const RayHit& hit);
  /// Damage of one hit of the current weapon; `Critical_Check` says whether it was critical.
  float Player_ATK(bool& Critical_Check);
  void Zombie_ALL_Damage(float Damage);
  /// Kills every living zombie of the day outright: Zombie_ALL_Damage with all their health.
  void Zombie_ALL_Kill();

  // --- Operations: damage numbers and hit effects (gameplay_hit_effects.cpp) ---------------
  /// A floating number at the screen projection of the world point `_Shot_Hit_Target_Pos`.
  void Zombie_Damage_Num_Make(int Damage_Num, bool Critical_Check, bool Weak_Point_Check,
                              Vec3 _Shot_Hit_Target_Pos);
  /// The hit effect at `Shot_Hit_Target_Pos`, facing the camera.
  void Zombie_Hit_Effect(bool _Weak_Point_Check);

  // --- Operations: spawning and advertising -------------------------------------------------
  void Make_Enemy_Operation();
  /// Makes one zombie of a kind drawn from the play day's table and sets it going.
  void Make_Zombie();
  /// A new zombie of kind `Zombie_Index` named `Object_Name`, at the top level; nullptr (logged)
  /// when the kind has no template.
  SceneObject* Instantiate_Zombie_OJ(const std::string& Object_Name, int Zombie_Index);
  void Ad_Show_Init();
  /// The receiver of the ads' outcomes: pays for a watched video, says when none came.
  void AD_Receive_Delegate(AD_CALL_BACK_STATE state);

 protected:
  void tick() override { GamePlay_Operation(); }

 private:
  void Back_Key_Operation();
  void Gun_Select_Button(const std::string& name);
  void Option_Sound_Live();
  WEAPON_Script* Now_Weapon() const;
  /// The button `name` names; nothing, said once per name, for a name the controller lacks.
  std::optional<GAME_BUTTON> Known_Button(const std::string& name);
  std::set<std::string> Unknown_Buttons;
};

/// Shows or hides an object of the scene, when it is wired.
inline void Show_OJ(SceneObject* o, bool on) {
  if (o) o->set_active(on);
}
/// Shows an object again after hiding it in the same step, so its opening plays again.
inline void Restart_OJ(SceneObject* o) {
  Show_OJ(o, false);
  Show_OJ(o, true);
}
/// Writes a label, when it is wired.
inline void Set_Text(Text* t, const std::string& s) {
  if (t) t->text = s;
}

}  // namespace ud
