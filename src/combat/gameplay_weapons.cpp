// The carried weapons: which model is current. The firing cycle, the zoom and reload buttons,
// the weapon change and the flashbang throw come with the combat work.
#include "actors/weapon_script.h"
#include "flow/gameplay_script.h"

namespace ud {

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
  Shooting_State = SHOOTING_STATE::IDLE;
  Aim_Move_Distance = current ? current->Aim_Move_Start : 0;
  Shot_Button_Down_Check = false;
  Shot_Hit_Target_Pos = {0, 0, 0};
  Shot_Hit_Start_Transform = current ? current->Shot_Start_Transform : nullptr;
}

// Waiting for the combat work.
void GAMEPLAY_Script::Shot_Operation() {}
void GAMEPLAY_Script::Weapon_Chage_Init() {}
void GAMEPLAY_Script::ZoomIn_Button_Event() {}
void GAMEPLAY_Script::Reload_Button_Event() {}
void GAMEPLAY_Script::Grenade_Button_Event() {}

}  // namespace ud
