// The carried weapons: which model is current, the firing cycle of every kind with the bow's own
// draw and release, reload, zoom, the weapon change and the flashbang button.
#include <string>

#include "actors/weapon_script.h"
#include "combat/gamecamera_script.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"

namespace ud {

namespace {

// Rounds with a draw of 0..99 at or below this pass through everything on their line.
constexpr int kThroughDraw = 10;
constexpr int kShotgunRays = 8;

bool is_shotgun(WEAPON_KIND kind) { return kind == WEAPON_KIND::PUMPSHOTGUN || kind == WEAPON_KIND::AUTOSHOTGUN; }
bool is_launcher(WEAPON_KIND kind) {
  return kind == WEAPON_KIND::Flamethrower || kind == WEAPON_KIND::Launcher || kind == WEAPON_KIND::RPG;
}

void shot_shake(GAMEPLAY_Script& g) {
  if (!g.Camera_Script) return;
  g.Camera_Script->Shake_Time = 0.08f;
  g.Camera_Script->Shake_Size = 1;
}

Vec3 muzzle(const GAMEPLAY_Script& g) {
  return g.Shot_Hit_Start_Transform ? g.Shot_Hit_Start_Transform->position() : Vec3{};
}

// One round of every kind but the bow.
void fire_round(GAMEPLAY_Script& g, WEAPON_Script& w) {
  shot_shake(g);
  const bool through = g.engine().random().range(0, 100) <= kThroughDraw;
  const THROUGH_SHOT_STATE mode = through ? THROUGH_SHOT_STATE::THROUGH : THROUGH_SHOT_STATE::NORMAL;
  if (is_shotgun(w.Weapon_Kind)) {
    // One decision for the whole round: all eight pellets pass through or none does.
    for (int ray = 0; ray < kShotgunRays; ++ray) {
      g.Shot_Hit_Check_Operation(mode);
      g.Shot_Laser_Make(muzzle(g), g.Shot_Hit_Target_Pos);
    }
  } else if (is_launcher(w.Weapon_Kind)) {
    g.Launcher_Shell_Make();
  } else {
    g.Shot_Hit_Check_Operation(w.Weapon_Kind == WEAPON_KIND::REVOLVER ? THROUGH_SHOT_STATE::THROUGH : mode);
    g.Shot_Laser_Make(muzzle(g), g.Shot_Hit_Target_Pos);
  }
  if (w.Weapon_Kind == WEAPON_KIND::Minigun)
    w.Animation_Play("Fire_2", 1);
  else
    w.Animation_Fire();
  w.Bullet_Minus();
  // Shots from the hip open the crosshair; aimed ones do not.
  if (w.Zoom_State != ZOOM_STATE::ZOOM_IN) g.Aim_Move_Distance += w.Aim_Move_Plus;
  g.Reload_Init_Check();
}

}  // namespace

void GAMEPLAY_Script::Shot_Operation() {
  if (Grenade_Ani_Check) return;
  WEAPON_Script* w = Now_Weapon();
  if (!w) return;
  if (w->Weapon_Kind == WEAPON_KIND::Bow)
    Bow_Shot_Operation();
  else
    Weapon_Shot_Operation();
}

void GAMEPLAY_Script::Weapon_Shot_Operation() {
  WEAPON_Script* w = Now_Weapon();
  if (!w) return;
  switch (Shooting_State) {
    case SHOOTING_STATE::IDLE:
      // The first round leaves on the next frame.
      if (Shot_Button_Down_Check) Shooting_State = SHOOTING_STATE::SHOOTING;
      Reload_Init_Check();
      break;
    case SHOOTING_STATE::SHOOTING:
      if (!Shot_Button_Down_Check) {
        Shooting_State = SHOOTING_STATE::IDLE;
        // Every kind is told; only a minigun spins down.
        w->MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::ROTATE_END;
        break;
      }
      if (w->Magazine_NOW < 1 || MiniGun_Ready_Check()) break;
      // The fire clips set the rate: one round per clip.
      if (w->Animation_isPlaying("Fire") || w->Animation_isPlaying("Fire_Zoom") || w->Animation_isPlaying("Fire_2"))
        break;
      fire_round(*this, *w);
      break;
    case SHOOTING_STATE::SHOT_END: break;
    case SHOOTING_STATE::RELOAD_INIT:
      // The reload waits for the last shot's clip to end.
      if (w->Animation_isPlaying()) break;
      Shooting_State = SHOOTING_STATE::RELOADING;
      Aim_OJ_Active(true);
      w->Reload_State = RELOAD_STATE::RELOAD_START;
      w->Zoom_State = ZOOM_STATE::ZOOM_OUT;
      break;
    case SHOOTING_STATE::RELOADING:
      if (w->Reload_State != RELOAD_STATE::RELOAD_END) break;
      w->Reload_State = RELOAD_STATE::IDLE;
      Shooting_State = Shot_Button_Down_Check ? SHOOTING_STATE::SHOOTING : SHOOTING_STATE::IDLE;
      break;
  }
}

void GAMEPLAY_Script::Bow_Shot_Operation() {
  WEAPON_Script* w = Now_Weapon();
  if (!w) return;
  if (Shooting_State == SHOOTING_STATE::SHOOTING) {
    // The string stays drawn while the request holds; letting go looses the arrow.
    if (Shot_Button_Down_Check) return;
    shot_shake(*this);
    start(Bow_Shot_IEnumerator());
    w->Bullet_Minus();
    if (w->Zoom_State != ZOOM_STATE::ZOOM_IN) Aim_Move_Distance += w->Aim_Move_Plus;
    Shooting_State = SHOOTING_STATE::SHOT_END;
  } else if (Shooting_State == SHOOTING_STATE::IDLE) {
    if (w->Magazine_NOW >= 1 && Shot_Button_Down_Check) {
      w->Animation_Play("Fire_1", 1);
      Shooting_State = SHOOTING_STATE::SHOOTING;
    }
  }
}

// Each step acts on the weapon current at that moment: a change during the flight still ends here.
Sequence GAMEPLAY_Script::Bow_Shot_IEnumerator() {
  WEAPON_Script* w = Now_Weapon();
  const float release = w ? w->Animation_Length("Fire_2", 1) : 0;
  if (w) w->Animation_Play("Fire_2", 1);
  co_await WaitSeconds{0.1f * release};
  Launcher_Shell_Make();
  w = Now_Weapon();
  co_await WaitSeconds{w ? w->Animation_Length("Fire_2", 1) : 0};
  if ((w = Now_Weapon())) w->Animation_Play("Draw", 1);
  Shooting_State = SHOOTING_STATE::IDLE;
}

bool GAMEPLAY_Script::MiniGun_Ready_Check() {
  WEAPON_Script* w = Now_Weapon();
  if (!w || w->Weapon_Kind != WEAPON_KIND::Minigun) return false;
  if (w->MiniGun_Barrels_State == MINIGUN_BARRELS_STATE::IDLE) {
    w->MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::ROTATE_START;
    return true;
  }
  return w->MiniGun_Barrels_State != MINIGUN_BARRELS_STATE::ROTATING;
}

void GAMEPLAY_Script::Reload_Init_Check() {
  WEAPON_Script* w = Now_Weapon();
  if (w && w->Magazine_NOW == 0) Reload_Start();
}

void GAMEPLAY_Script::Reload_Start() {
  WEAPON_Script* w = Now_Weapon();
  if (w && w->Totoal_Bullet > 0) Shooting_State = SHOOTING_STATE::RELOAD_INIT;
}

void GAMEPLAY_Script::Reload_Button_Event() {
  WEAPON_Script* w = Now_Weapon();
  if (!w || w->Weapon_Kind == WEAPON_KIND::Bow || Shooting_State != SHOOTING_STATE::IDLE) return;
  if (w->Magazine_NOW < w->Magazine_MAX) Reload_Start();
}

void GAMEPLAY_Script::ZoomIn_Button_Event() {
  WEAPON_Script* w = Now_Weapon();
  if (!w || GamePlay_State != GAME_STATE::GAME_PLAY) return;
  if (w->Weapon_Kind == WEAPON_KIND::Bow || w->Weapon_Kind == WEAPON_KIND::Flamethrower ||
      w->Weapon_Kind == WEAPON_KIND::Minigun)
    return;
  if (Shooting_State == SHOOTING_STATE::RELOAD_INIT || Shooting_State == SHOOTING_STATE::RELOADING) return;
  // The model moves and the view narrows on the model's own tick.
  if (w->Zoom_State == ZOOM_STATE::ZOOM_IN) {
    Aim_OJ_Active(true);
    w->Zoom_State = ZOOM_STATE::ZOOM_OUT;
    w->Animation_Idle();
  } else if (w->Zoom_State == ZOOM_STATE::ZOOM_OUT) {
    Aim_OJ_Active(false);
    w->Zoom_State = ZOOM_STATE::ZOOM_IN;
    w->Animation_Zoom_In();
  }
}

void GAMEPLAY_Script::Player_Weapon_Init() {
  WEAPON_Script* current = nullptr;
  for (auto& [index, weapon] : Weapon_Script) {
    if (weapon->Index == Now_Weapon_Index) {
      weapon->Weapon_View(true);
      current = weapon;
    } else {
      weapon->Zoom_State = ZOOM_STATE::ZOOM_OUT;
      weapon->Weapon_View(false);
    }
  }
  // The crosshair follows the new weapon's sights: one zoomed in hid it, and a change (or a new
  // day) that leaves the new weapon zoomed out must show it again.
  Aim_OJ_Active(!current || current->Zoom_State != ZOOM_STATE::ZOOM_IN);
  Shooting_State = SHOOTING_STATE::IDLE;
  Aim_Move_Distance = current ? current->Aim_Move_Start : 0;
  Shot_Button_Down_Check = false;
  Shot_Hit_Target_Pos = {0, 0, 0};
  Shot_Hit_Start_Transform = current ? current->Shot_Start_Transform : nullptr;
}

void GAMEPLAY_Script::Weapon_Chage_Init() {
  // Every model in turn, the flashbang hand included, whatever gun the day began with.
  if (++Now_Weapon_Index >= static_cast<int>(Weapon_OJ.size())) Now_Weapon_Index = 0;
  Player_Weapon_Init();
}

void GAMEPLAY_Script::Grenade_Button_Event() {
  Link_Script& link = Link_Script::of(engine());
  if (GamePlay_State != GAME_STATE::GAME_PLAY || Grenade_Ani_Check || link.User_Flashbang <= 0) return;
  link.User_Flashbang--;
  link.Player_Data_Save();
  // A throw reloads the magazine without touching the reserve.
  if (WEAPON_Script* w = Now_Weapon()) w->Magazine_NOW = w->Magazine_MAX;
  Set_Text(Grenade_UI_Text, "x" + std::to_string(link.User_Flashbang));
  start(Grenade_Throw_IEnumerator());
}

}  // namespace ud
