// A thrown item: pushed along its own forward axis until it touches something or five seconds
// pass; a splash item sets off the explosive barrels near it.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace ud {

class GAMEPLAY_Script;

enum class DAMAGE_KIND { SINGLE = 0, SPLASH = 1 };

class THROW_ITEM_Script : public Component {
 public:
  Ref<GAMEPLAY_Script> GamePlay_Script;
  Ref<RigidBody> Rigidbody_Component;
  /// Seconds of flight so far, game time.
  float Auto_Destroy_Time = 0;
  DAMAGE_KIND Damage_Kind = DAMAGE_KIND::SINGLE;
  /// Newtons pushed along the item's forward axis each frame tick; 0: not propelled, never
  /// timed out.
  float Speed = 0;
  std::vector<Ref<Collider>> Hit_Colliders;

  /// Kind, place, facing and push; `_Power` is not used.
  void Thow_Item_Init(DAMAGE_KIND _Damage_Kind, Vec3 _Start_Pos, Quat _Start_Rotation, float _Power, float _Speed);
  /// A single item that touched `other` at `point`: a zombie's body part takes a hit of the
  /// current weapon, as a ray hit would give it.
  void Single_Hit_Operation(Collider& other, Vec3 point);
  /// Every barrel within 4 units blows, and each kills every zombie of the day.
  void Splash_Hit_Operation(Collider* other);
  /// Advances the flight timer; true when the item has just been removed.
  bool Auto_Destroy_Time_Operation();

  /// Radius of the splash, world units.
  static constexpr float kSplashRadius = 4.0f;
  /// Seconds a propelled item lives untouched.
  static constexpr float kLifetime = 5.0f;

 protected:
  void on_create() override;
  void tick() override;
  void on_contact(const Contact& c) override;
  void on_trigger(const Contact& c) override;

 private:
  GAMEPLAY_Script* controller();
  // A touch in the same physics step as another, or after the removal, does nothing more.
  bool spent_ = false;
};

}  // namespace ud
