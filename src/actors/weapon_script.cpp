// The weapon model: ammunition rules, its clips by name, and its frame tick (zoom motion, the
// minigun's barrels, the reload start) with the timed reload and spin-up sequences.
#include "actors/weapon_script.h"

#include <algorithm>

#include "combat/gamecamera_script.h"

namespace ud {

// Drives a weapon model by states: other code requests a zoom, reload or barrel spin by setting a
// state, and the frame tick acts on it. Zooming advances a little each tick, while reloads and the
// spin-up run as sequences that wait out their clips and then write the state that marks them
// done. The kind found here from the type word picks the reload sequence and whether the barrels
// are run at all.
WEAPON_KIND Weapon_Kind_Of(std::string_view type_word) {
  struct Word {
    std::string_view word;
    WEAPON_KIND kind;
  };
  static constexpr Word kWords[] = {
      {"REVOLVER", WEAPON_KIND::REVOLVER},         {"PUMPSHOTGUN", WEAPON_KIND::PUMPSHOTGUN},
      {"AUTOSHOTGUN", WEAPON_KIND::AUTOSHOTGUN},   {"Minigun", WEAPON_KIND::Minigun},
      {"Flamethrower", WEAPON_KIND::Flamethrower}, {"Launcher", WEAPON_KIND::Launcher},
      {"RPG", WEAPON_KIND::RPG},                   {"Bow", WEAPON_KIND::Bow},
      {"Grenade", WEAPON_KIND::Grenade},
  };
  for (const Word& w : kWords)
    if (w.word == type_word) return w.kind;
  return WEAPON_KIND::OTHER;
}

void WEAPON_Script::on_create() {
  Animation_Component.reset(object().get<ClipAnimator>());
  Weapon_Kind = Weapon_Kind_Of(Weapon_Type);
}

void WEAPON_Script::Weapon_Init() {
  // ZOOM_OUT rather than ZOOM_IDLE, so that the ticks bring the model and the camera to their
  // zoomed-out values.
  Zoom_State = ZOOM_STATE::ZOOM_OUT;
  Reload_State = RELOAD_STATE::IDLE;
  MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::IDLE;
  // With Magazine_MAX 30, a reserve of 100 loads 30 and stays 100; a reserve of 12 loads 12 and
  // drops to 0.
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
  // With Magazine_MAX 30, 10 rounds loaded and 5 in reserve, 20 are needed, so the magazine ends
  // at 15 and the reserve at 0.
  int need = Magazine_MAX - Magazine_NOW;
  if (Totoal_Bullet < need) {
    Magazine_NOW += Totoal_Bullet;
    Totoal_Bullet = 0;
  } else {
    // The reserve is not reduced: every refill fills the magazine while a reserve is left.
    Magazine_NOW = Magazine_MAX;
  }
}

// ---- Clips ------------------------------------------------------------------------------------

void WEAPON_Script::Animation_Play(const std::string& Ani_Name, float Ani_Speed) {
  // Kept even without an animator; pausing and resuming act on the clip named here.
  Now_Animation_Name = Ani_Name;
  ClipAnimator* a = Animation_Component.get();
  if (!a) return;
  a->set_speed(Ani_Name, Ani_Speed);
  a->play(Ani_Name);
}

void WEAPON_Script::Animation_Fire() {
  if (Zoom_State == ZOOM_STATE::ZOOM_OUT)
    Animation_Play("Fire", Fire_Speed);
  else if (Zoom_State == ZOOM_STATE::ZOOM_IN)
    Animation_Play("Fire_Zoom", Fire_Speed);
}

void WEAPON_Script::Animation_Reload() { Animation_Play("Reload", Reload_Speed); }
void WEAPON_Script::Animation_Zoom_In() { Animation_Play("Idle_Zoom", 1); }
void WEAPON_Script::Animation_Idle() { Animation_Play("Idle", 1); }

float WEAPON_Script::Animation_Length(std::string_view Ani_Name, float Ani_Speed) const {
  ClipAnimator* a = Animation_Component.get();
  // A 3-second clip at speed 1.5 lasts 2 seconds. Ani_Speed is a divisor, so it must not be 0.
  return a ? 1 / Ani_Speed * a->length(Ani_Name) : 0;
}

bool WEAPON_Script::Animation_isPlaying() const {
  ClipAnimator* a = Animation_Component.get();
  return a && a->is_playing();
}

bool WEAPON_Script::Animation_isPlaying(std::string_view Ani_Name) const {
  ClipAnimator* a = Animation_Component.get();
  return a && a->is_playing(Ani_Name);
}

void WEAPON_Script::Animation_Pause() {
  ClipAnimator* a = Animation_Component.get();
  if (!a) return;
  // Pause and resume must alternate: a second pause would save the speed 0, and resuming would
  // then leave the clip held.
  Pause_Animation_Speed = a->speed(Now_Animation_Name);
  a->set_speed(Now_Animation_Name, 0);
}

void WEAPON_Script::Animation_Resume() {
  if (ClipAnimator* a = Animation_Component.get()) a->set_speed(Now_Animation_Name, Pause_Animation_Speed);
}

// ---- Frame tick -------------------------------------------------------------------------------

void WEAPON_Script::tick() {
  Zoom_Operation(engine().delta_time());
  if (Weapon_Kind == WEAPON_KIND::Minigun) Barrels_Operation();
  if (Reload_State == RELOAD_STATE::RELOAD_START) {
    // Changed before the sequence starts, so the next tick does not start a second reload.
    Reload_State = RELOAD_STATE::RELOADING;
    start(Weapon_Kind == WEAPON_KIND::PUMPSHOTGUN ? Pump_Reload_IEnumerator() : Magazine_Reload_IEnumerator());
  }
}

void WEAPON_Script::Zoom_Operation(float dt) {
  if (Zoom_State == ZOOM_STATE::ZOOM_IDLE) return;
  const bool in = Zoom_State == ZOOM_STATE::ZOOM_IN;
  const Vec3 target = in ? Zoom_IN_Position : Zoom_OUT_Position;
  const float fov = in ? Zoom_IN_FOV : Zoom_OUT_FOV;

  SceneObject& o = object();
  const Vec3 to_target = target - o.local_position();
  const float distance = to_target.length();
  const float step = dt * 1;  // one unit per second
  // With a step of 0.02 and the target 0.5 away, the model moves 4% of the way. Snapping within
  // the last step prevents overshoot and also a division by zero once it has arrived.
  o.set_local_position(distance <= step ? target : o.local_position() + to_target * (step / distance));

  if (GAMECAMERA_Script* camera = Camera_Script.get()) {
    const float now = camera->Camera_FOV();
    // Closes a share of the remaining gap, so the view eases in: from 60 towards 40 at dt 0.1 it
    // goes to 54, then 49.8. The cap at 1 stops a long frame from overshooting.
    camera->Camera_FOV(now + (fov - now) * std::min(3 * dt, 1.0f));
  }
}

void WEAPON_Script::Barrels_Operation() {
  if (MiniGun_Barrels_State == MINIGUN_BARRELS_STATE::ROTATE_END) {
    Animation_Play("Fire_3", 1);
    // Going idle at once makes "Fire_3" start a single time per request.
    MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::IDLE;
  } else if (MiniGun_Barrels_State == MINIGUN_BARRELS_STATE::ROTATE_START && !Spin_Up_Handle.running()) {
    // The state stays ROTATE_START until the spin-up ends, so the running check above is what
    // keeps later ticks from starting another.
    Spin_Up_Handle = start(Barrels_Spin_Up_IEnumerator());
  }
}

Sequence WEAPON_Script::Barrels_Spin_Up_IEnumerator() {
  Animation_Play("Fire_1", 1);
  co_await WaitSeconds{Animation_Length("Fire_1", 1)};
  // Even when the trigger was let go meanwhile: the barrels have come up to speed.
  MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::ROTATING;
}

Sequence WEAPON_Script::Magazine_Reload_IEnumerator() {
  Animation_Reload();
  co_await WaitSeconds{Animation_Length("Reload", Reload_Speed)};
  // Rounds arrive only after the wait, so a reload dropped midway adds none.
  Magazine_Reload_Init();
  Reload_State = RELOAD_STATE::RELOAD_END;
}

Sequence WEAPON_Script::Pump_Reload_IEnumerator() {
  static constexpr const char* kSteps[] = {"Reload_1", "Reload_2", "Reload_3"};
  for (const char* clip : kSteps) {
    Animation_Play(clip, Reload_Speed);
    // Each step takes the clip's full length at normal speed, however fast the clip plays.
    co_await WaitSeconds{Animation_Length(clip, 1)};
  }
  // The whole refill comes once, after the third clip, not a round per step.
  Magazine_Reload_Init();
  Reload_State = RELOAD_STATE::RELOAD_END;
}

}  // namespace ud
