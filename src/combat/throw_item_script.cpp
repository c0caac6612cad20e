// The thrown item's flight, its contacts and the barrels' chain.
#include "combat/throw_item_script.h"

#include "flow/gameplay_script.h"

namespace ud {

void THROW_ITEM_Script::on_create() {
  GamePlay_Script.reset(GAMEPLAY_Script::Find(engine()));
  Rigidbody_Component.reset(object().get<RigidBody>());
}

GAMEPLAY_Script* THROW_ITEM_Script::controller() {
  // An item placed with the level is made before the controller is: find it when first needed.
  if (!GamePlay_Script) GamePlay_Script.reset(GAMEPLAY_Script::Find(engine()));
  return GamePlay_Script.get();
}

// Leaves the flight timer and the spent mark as they are, so it suits an item that has not flown
// yet.
void THROW_ITEM_Script::Thow_Item_Init(DAMAGE_KIND _Damage_Kind, Vec3 _Start_Pos, Quat _Start_Rotation, float,
                                       float _Speed) {
  Damage_Kind = _Damage_Kind;
  Speed = _Speed;
  object().set_position(_Start_Pos);
  object().set_rotation(_Start_Rotation);
}

// Marks the item spent before removing it, so later callbacks return at once. With 4.99 s
// gathered, a 0.02 s frame gives 5.01 and the result is true, telling tick to stop there.
bool THROW_ITEM_Script::Auto_Destroy_Time_Operation() {
  Auto_Destroy_Time += engine().delta_time();
  if (Auto_Destroy_Time < kLifetime) return false;
  spent_ = true;
  object().destroy();
  return true;
}

void THROW_ITEM_Script::tick() {
  if (Speed == 0 || spent_) return;
  // Runs before the game state is checked: outside GAME_PLAY the push stops, but the timer still
  // counts.
  if (Auto_Destroy_Time_Operation()) return;
  GAMEPLAY_Script* g = controller();
  RigidBody* body = Rigidbody_Component.get();
  if (g && body && g->GamePlay_State == GAME_STATE::GAME_PLAY) body->add_relative_force({0, 0, Speed});
}

// Without physics details a splash item still goes off, while a single item deals no hit; either
// way it is removed.
void THROW_ITEM_Script::on_contact(const Contact& c) {
  if (spent_) return;
  const PhysicsContact* pc = physics_contact(c);
  if (Damage_Kind == DAMAGE_KIND::SPLASH)
    Splash_Hit_Operation(pc ? pc->other_collider : nullptr);
  else if (pc && pc->other_collider)
    Single_Hit_Operation(*pc->other_collider, c.point);
  spent_ = true;
  object().destroy();
}

// A single item that enters a trigger is removed without dealing a hit.
void THROW_ITEM_Script::on_trigger(const Contact& c) {
  if (spent_) return;
  const PhysicsContact* pc = physics_contact(c);
  if (Damage_Kind == DAMAGE_KIND::SPLASH) Splash_Hit_Operation(pc ? pc->other_collider : nullptr);
  spent_ = true;
  object().destroy();
}

void THROW_ITEM_Script::Single_Hit_Operation(Collider& other, Vec3 point) {
  GAMEPLAY_Script* g = controller();
  if (!g) return;
  RayHit hit;
  hit.point = point;
  hit.collider.reset(&other);
  hit.object.reset(&other.object());
  // Measured from the item's position at the touch, not from where it was thrown.
  hit.distance = (point - object().position()).length();
  // The same path as a ray's hit: the point, the zombie if it is one, damage, number, effect.
  g->Hit_Check_Operation(hit);
}

// The touched collider is ignored, since the blast centres on the item itself, so null is fine
// here. Without a controller, barrels in range are still switched off but no zombies are killed.
void THROW_ITEM_Script::Splash_Hit_Operation(Collider*) {
  GAMEPLAY_Script* g = controller();
  Hit_Colliders = engine().physics().overlap_sphere(object().position(), kSplashRadius);
  for (const Ref<Collider>& ref : Hit_Colliders) {
    Collider* c = ref.get();
    if (!c || c->object().tag() != "Barrel") continue;
    c->object().set_active(false);
    if (g) g->Zombie_ALL_Kill();
  }
}

}  // namespace ud
