// The flashbang's flight and its landing.
#include "combat/grenade_script.h"

#include "combat/gamecamera_script.h"
#include "flow/gameplay_script.h"

namespace ud {

// Gives a body one push and then waits: the first contact or the kLifetime timer removes it, and
// that contact deals damage only while the game is in play.
void GRENADE_Script::on_create() {
  GamePlay_Script.reset(GAMEPLAY_Script::Find(engine()));
  Ball_Rigidbody.reset(object().get<RigidBody>());
  object().destroy(kLifetime);
}

void GRENADE_Script::Grenade_Shot(Vec3 Start_Pos, Vec3 Force) {
  object().set_position(Start_Pos);
  if (RigidBody* body = Ball_Rigidbody.get()) body->add_force(Force, 1);
}

void GRENADE_Script::on_contact(const Contact&) {
  // A further contact reported for the same object must not repeat the damage, shake and
  // explosion.
  if (landed_) return;
  landed_ = true;
  GAMEPLAY_Script* g = GamePlay_Script.get();
  if (g && g->GamePlay_State == GAME_STATE::GAME_PLAY) {
    g->Zombie_ALL_Damage(static_cast<float>(g->Grenade_Power));
    if (g->Camera_Script) {
      g->Camera_Script->Shake_Time = 1.0f;
      g->Camera_Script->Shake_Size = 1.0f;
    }
    g->Grenade_Explosion_Make(object().position());
  }
  object().destroy();
}

}  // namespace ud
