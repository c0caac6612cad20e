// The weapon model's ammunition rules.
#include "actors/weapon_script.h"

namespace ud {

void WEAPON_Script::Weapon_Init() {
  Zoom_State = ZOOM_STATE::ZOOM_OUT;
  Reload_State = RELOAD_STATE::IDLE;
  MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::IDLE;
  if (Totoal_Bullet >= Magazine_MAX) {
    Magazine_NOW = Magazine_MAX;
  } else {
    Magazine_NOW = Totoal_Bullet;
    Totoal_Bullet = 0;
  }
}

void WEAPON_Script::Bullet_Minus() {
  if (Magazine_NOW > 0) Magazine_NOW--;
}

void WEAPON_Script::Magazine_Reload_Init() {
  int need = Magazine_MAX - Magazine_NOW;
  if (Totoal_Bullet < need) {
    Magazine_NOW += Totoal_Bullet;
    Totoal_Bullet = 0;
  } else {
    // The reserve is not reduced: every refill fills the magazine while a reserve is left.
    Magazine_NOW = Magazine_MAX;
  }
}

}  // namespace ud
