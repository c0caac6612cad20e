// One first-person weapon model: its configured numbers, its ammunition and its zoom, reload
// and barrel states. The clips, the zoom motion and the reload and barrel sequences come with
// the combat work; the day set-up and the status display use what is here.
#pragma once

#include <string>

#include "platform/engine.h"

namespace ud {

class GAMECAMERA_Script;

enum class ZOOM_STATE { ZOOM_IDLE = 0, ZOOM_IN = 1, ZOOM_OUT = 2 };
enum class RELOAD_STATE { IDLE = 0, RELOAD_START = 1, RELOADING = 2, RELOAD_END = 3 };
enum class MINIGUN_BARRELS_STATE { IDLE = 0, ROTATE_START = 1, ROTATING = 2, ROTATE_END = 3 };

class WEAPON_Script : public Component {
 public:
  GAMECAMERA_Script* Camera_Script = nullptr;
  /// The muzzle point: shot origins and traces start there.
  SceneObject* Shot_Start_Transform = nullptr;
  ZOOM_STATE Zoom_State = ZOOM_STATE::ZOOM_IDLE;
  RELOAD_STATE Reload_State = RELOAD_STATE::IDLE;
  MINIGUN_BARRELS_STATE MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::IDLE;
  std::string Now_Animation_Name;
  float Pause_Animation_Speed = 0;
  int Index = 0;
  std::string Name;
  /// The kind word the firing cycle tells weapons apart by ("REVOLVER", "Minigun", ...).
  std::string Weapon_Type;
  std::string Reload_Type;
  float Fire_Speed = 0;
  float Reload_Speed = 0;
  /// Damage of one hit.
  float Power = 0;
  /// Chance of a critical hit, in percent.
  float Critical = 0;
  int Magazine_MAX = 0;
  float Aim_Move_Start = 0;
  float Aim_Move_Plus = 0;
  float Aim_Move_Minus = 0;
  int Level = 0;
  int Totoal_Bullet = 0;
  int Magazine_NOW = 0;
  Vec3 Zoom_OUT_Position;
  Vec3 Zoom_IN_Position;
  float Zoom_OUT_FOV = 0;
  float Zoom_IN_FOV = 0;

  /// Resets the states and loads the first magazine from the reserve.
  void Weapon_Init();
  /// Shows or hides the model; a hidden model runs no frame tick.
  void Weapon_View(bool View_Check) { object().set_active(View_Check); }
  /// One round less in the magazine, never below 0.
  void Bullet_Minus();
  /// Refills the magazine from the reserve.
  void Magazine_Reload_Init();
};

}  // namespace ud
