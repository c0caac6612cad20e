// The thrown flashbang: pushed once, and at its first touch it stuns the street and shakes the
// camera.
#pragma once

#include "platform/engine.h"
#include "platform/physics.h"

namespace ud {

class GAMEPLAY_Script;

class GRENADE_Script : public Component {
 public:
  Ref<GAMEPLAY_Script> GamePlay_Script;
  Ref<RigidBody> Ball_Rigidbody;

  /// Places the grenade at `Start_Pos` (world) and pushes it with `Force` newtons for one physics
  /// step.
  void Grenade_Shot(Vec3 Start_Pos, Vec3 Force);

  /// Seconds after creation when an untouched grenade goes.
  static constexpr float kLifetime = 5.0f;

 protected:
  void on_create() override;
  void on_contact(const Contact& c) override;

 private:
  bool landed_ = false;
};

}  // namespace ud
