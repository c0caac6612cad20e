// One first-person weapon model: its configured numbers, its ammunition, its clips, and the zoom
// motion, reloads and minigun barrels that its frame tick runs and the firing cycle polls.
#pragma once

#include <string>
#include <string_view>

#include "platform/animation.h"
#include "platform/engine.h"

namespace ud {

class GAMECAMERA_Script;

enum class ZOOM_STATE { ZOOM_IDLE = 0, ZOOM_IN = 1, ZOOM_OUT = 2 };
enum class RELOAD_STATE { IDLE = 0, RELOAD_START = 1, RELOADING = 2, RELOAD_END = 3 };
enum class MINIGUN_BARRELS_STATE { IDLE = 0, ROTATE_START = 1, ROTATING = 2, ROTATE_END = 3 };

/// The kinds of weapon that behave apart, named as their type words in the data; every other
/// word is OTHER, a plain single-ray gun.
enum class WEAPON_KIND { OTHER, REVOLVER, PUMPSHOTGUN, AUTOSHOTGUN, Minigun, Flamethrower, Launcher, RPG, Bow, Grenade };
/// The kind a type word names, compared exactly (case counts); OTHER for any other word.
WEAPON_KIND Weapon_Kind_Of(std::string_view type_word);

class WEAPON_Script : public Component {
 public:
  /// The game camera whose field of view the zoom drives.
  Ref<GAMECAMERA_Script> Camera_Script;
  /// The muzzle point: shot origins and traces start there.
  SceneObject* Shot_Start_Transform = nullptr;
  ZOOM_STATE Zoom_State = ZOOM_STATE::ZOOM_IDLE;
  RELOAD_STATE Reload_State = RELOAD_STATE::IDLE;
  MINIGUN_BARRELS_STATE MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::IDLE;
  /// The clip animator on the model's own object, found at creation.
  Ref<ClipAnimator> Animation_Component;
  std::string Now_Animation_Name;
  float Pause_Animation_Speed = 0;
  int Index = 0;
  std::string Name;
  /// The kind word of the data ("REVOLVER", "Minigun", ...); read into Weapon_Kind at creation
  /// (whoever sets it later sets Weapon_Kind too).
  std::string Weapon_Type;
  /// What Weapon_Type names: the firing cycle and the model tell weapons apart by it.
  WEAPON_KIND Weapon_Kind = WEAPON_KIND::OTHER;
  std::string Reload_Type;
  /// Playback speed of "Fire" and "Fire_Zoom".
  float Fire_Speed = 0;
  /// Playback speed of the reload clips.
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
  /// Shows or hides the model; a hidden model runs no frame tick and drops its reload or
  /// spin-up where it is.
  void Weapon_View(bool View_Check) { object().set_active(View_Check); }
  /// One round less in the magazine, never below 0.
  void Bullet_Minus();
  /// Refills the magazine from the reserve.
  void Magazine_Reload_Init();

  /// Plays the clip at `Ani_Speed` (clip seconds per second), stopping any other.
  void Animation_Play(const std::string& Ani_Name, float Ani_Speed);
  /// "Fire" zoomed out, "Fire_Zoom" zoomed in, at Fire_Speed; nothing before the first zoom state.
  void Animation_Fire();
  /// "Reload" at Reload_Speed.
  void Animation_Reload();
  /// "Idle_Zoom" at speed 1.
  void Animation_Zoom_In();
  /// "Idle" at speed 1.
  void Animation_Idle();
  /// Seconds the clip lasts at `Ani_Speed`; 0 for a clip the model does not hold.
  float Animation_Length(std::string_view Ani_Name, float Ani_Speed) const;
  /// True while any clip plays.
  bool Animation_isPlaying() const;
  /// True while this clip plays.
  bool Animation_isPlaying(std::string_view Ani_Name) const;
  /// Holds the clip last started where it is, keeping its speed for Animation_Resume.
  void Animation_Pause();
  /// Gives the clip last started the speed it had before Animation_Pause.
  void Animation_Resume();

 protected:
  void on_create() override;
  /// The zoom motion, the barrels and the reload start.
  void tick() override;

 private:
  void Zoom_Operation(float dt);
  void Barrels_Operation();
  Sequence Barrels_Spin_Up_IEnumerator();
  Sequence Magazine_Reload_IEnumerator();
  Sequence Pump_Reload_IEnumerator();

  SequenceHandle Spin_Up_Handle;
};

}  // namespace ud
