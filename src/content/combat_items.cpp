// The objects a shot or a throw leaves in the world, as templates, and the splash item placed by
// the barrels.
#include <memory>

#include "combat/grenade_script.h"
#include "combat/lasershot_script.h"
#include "combat/throw_item_script.h"
#include "content/shapes.h"
#include "content/templates.h"
#include "platform/camera.h"
#include "platform/model.h"
#include "platform/physics.h"
#include "ui/auto_destroy_script.h"

namespace ud::content {

namespace {

Material plain(const char* name, Color color, Vec3 emissive = {}) {
  Material m;
  m.name = name;
  m.base_color = color;
  m.emissive = emissive;
  return m;
}

// A launched shell or arrow: a slim dart along its forward axis that flies under its push.
SceneObject& basic_throw(Engine& e) {
  SceneObject& o = e.create("Basic_Throw");
  const Vec3 half{0.035f, 0.035f, 0.22f};
  o.add<MeshRenderer>().mesh = box_mesh("Basic_Throw", plain("Shell_Metal", {0.35f, 0.36f, 0.33f, 1}, {0.25f, 0.12f, 0.02f}), half);
  o.add<BoxCollider>(half * 2);
  o.add<RigidBody>(2.0f);
  o.add<THROW_ITEM_Script>();
  return o;
}

// The flashbang: a small grey can thrown in an arc.
SceneObject& grenade(Engine& e) {
  SceneObject& o = e.create("Grenade_OJ");
  o.add<MeshRenderer>().mesh = ball_mesh("Grenade", plain("Grenade_Can", {0.55f, 0.58f, 0.6f, 1}), 0.07f);
  o.add<SphereCollider>(0.07f);
  o.add<RigidBody>(1.5f);
  o.add<GRENADE_Script>();
  return o;
}

// The flashbang's bang where it landed: a white flash of sparks and a slow grey cloud, gone
// after three seconds.
SceneObject& grenade_explosion(Engine& e) {
  SceneObject& o = e.create("Grenade_Explosion");
  o.set_euler({-90, 0, 0});  // forward is up: the cloud rises
  ParticleSettings flash;
  flash.burst = 60;
  flash.lifetime = 0.35f;
  flash.speed = 9;
  flash.speed_spread = 0.6f;
  flash.cone_angle = 180;
  flash.start_size = 0.35f;
  flash.end_size = 0.05f;
  flash.start_color = {1, 1, 0.95f, 1};
  flash.end_color = {1, 0.9f, 0.6f, 0};
  auto& sparks = o.add<ParticleEffect>();
  sparks.duration = 0.4f;
  sparks.set_settings(flash);
  sparks.play_on_enable = true;
  SceneObject& cloud = e.create("Grenade_Smoke", &o);
  ParticleSettings smoke;
  smoke.burst = 24;
  smoke.rate = 20;
  smoke.lifetime = 2.2f;
  smoke.speed = 1.2f;
  smoke.speed_spread = 0.5f;
  smoke.cone_angle = 60;
  smoke.gravity = -0.4f;
  smoke.start_size = 0.6f;
  smoke.end_size = 2.2f;
  smoke.start_color = {0.8f, 0.8f, 0.82f, 0.55f};
  smoke.end_color = {0.55f, 0.55f, 0.58f, 0};
  smoke.blend = EffectBlend::Alpha;
  auto& puff = cloud.add<ParticleEffect>();
  puff.duration = 0.6f;
  puff.set_settings(smoke);
  puff.play_on_enable = true;
  o.add<Auto_Destroy_Script>().Auto_Destroy_Time = 3.0f;
  return o;
}

// The trace of a shot: a thin bright line that shrinks toward where the shot hit.
SceneObject& shot_laser(Engine& e) {
  SceneObject& o = e.create("Shot_Laser");
  auto& line = o.add<LineRenderer>();
  line.set_width(0.04f);
  line.set_color({1.0f, 0.85f, 0.45f, 0.85f});
  o.add<LASERSHOT_Script>();
  return o;
}

}  // namespace

void register_combat_item_templates(Engine& engine) {
  engine.register_template("2_GamePlay_Item_Prefab/Shot_Laser", shot_laser);
  engine.register_template("2_GamePlay_Item_Prefab/Basic_Throw", basic_throw);
  engine.register_template("10_Effect_Prefab/Grenade_OJ", grenade);
  engine.register_template("10_Effect_Prefab/Grenade_Explosion", grenade_explosion);
}

SceneObject& place_splash_item(Engine& e, Vec3 at, SceneObject* parent) {
  SceneObject& o = e.create("Splash_Item", parent);
  o.set_position(at);
  const Vec3 half{0.18f, 0.25f, 0.12f};
  o.add<MeshRenderer>().mesh =
      box_mesh("Fuel_Can", plain("Fuel_Can_Red", {0.85f, 0.12f, 0.05f, 1}, {0.35f, 0.05f, 0.0f}), half);
  o.add<BoxCollider>(half * 2);
  // Held where it stands: only a thrown item that flies into it sets it off.
  o.add<RigidBody>(1.0f).set_kinematic(true);
  auto& item = o.add<THROW_ITEM_Script>();
  item.Damage_Kind = DAMAGE_KIND::SPLASH;
  item.Speed = 0;
  return o;
}

}  // namespace ud::content
