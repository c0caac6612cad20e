// Hit detection and damage: the shot ray through a random point of the crosshair, nearest or
// every hit along it in distance order, the damage of a hit with its critical and weak-point
// bonuses, and the damage that reaches every living zombie at once.
#include <algorithm>
#include <cmath>
#include <vector>

#include "actors/weapon_script.h"
#include "actors/zombie_script.h"
#include "combat/gamecamera_script.h"
#include "flow/gameplay_script.h"
#include "platform/camera.h"
#include "platform/ui.h"

namespace ud {

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kCriticalFactor = 0.3f;
constexpr float kWeakPointShare = 0.25f;

// Where a crosshair part stands on the screen, in pixels: the pivot of its laid-out rectangle.
Vec2 screen_point(const SceneObject* o) {
  if (!o) return {};
  if (const UIRect* r = o->get<UIRect>()) {
    const Rect s = r->screen_rect();
    return {s.x + s.w * r->pivot.x, s.y + s.h * r->pivot.y};
  }
  return {o->position().x, o->position().y};
}

SceneObject* root_of(SceneObject* o) {
  while (o && o->parent()) o = o->parent();
  return o;
}

}  // namespace

Ray GAMEPLAY_Script::Screen_Camera_Ray() {
  Random& random = engine().random();
  const Vec2 spot = screen_point(Aim_Spot);
  const float angle = random.range(0.0f, 360.0f);
  // Uniform in the radius, not the area, so shots gather towards the centre.
  const float radius = random.range(0.0f, screen_point(Aim_Radius).y - spot.y);
  const Vec3 point{spot.x + radius * std::cos(angle * kDegToRad), spot.y + radius * std::sin(angle * kDegToRad), 0};
  Camera* camera = Camera_Script ? Camera_Script->Camera_Component : nullptr;
  return camera ? camera->screen_point_to_ray(point) : Ray{};
}

void GAMEPLAY_Script::Shot_Hit_Check_Operation(THROUGH_SHOT_STATE _Through_Shot_State) {
  PhysicsWorld& physics = engine().physics();
  if (_Through_Shot_State == THROUGH_SHOT_STATE::NORMAL) {
    const Ray ray = Screen_Camera_Ray();
    if (auto hit = physics.ray_cast(ray.origin, ray.direction)) {
      Shot_RaycastHit = *hit;
      Hit_Check_Operation(Shot_RaycastHit);
    }
  } else if (_Through_Shot_State == THROUGH_SHOT_STATE::THROUGH) {
    const Ray ray = Screen_Camera_Ray();
    std::vector<RayHit> hits = physics.ray_cast_all(ray.origin, ray.direction);
    // Stable: hits at one distance keep the query's order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RayHit& a, const RayHit& b) { return a.distance < b.distance; });
    for (const RayHit& hit : hits) Hit_Check_Operation(hit);
  }
}

void GAMEPLAY_Script::Hit_Check_Operation(const RayHit& hit) {
  Shot_Hit_Target_Pos = hit.point;
  SceneObject* root = root_of(hit.object.get());
  Zombie_Hit_Operation(root ? root->get<ZOMBIE_Script>() : nullptr, hit);
}

void GAMEPLAY_Script::Zombie_Hit_Operation(ZOMBIE_Script* zombie, const RayHit& hit) {
  // A body still falling takes no more hits, so a through ray deals no damage past the kill.
  if (!zombie || zombie->NOW_HP <= 0) return;
  bool critical = false;
  float damage = Player_ATK(critical);
  const SceneObject* part = hit.object.get();
  const bool weak = part && part->name() == zombie->Weak_Point_Name;
  // Added after the critical factor, never multiplied by it.
  if (weak) damage += zombie->MAX_HP * kWeakPointShare;
  Zombie_Damage_Num_Make(static_cast<int>(damage), critical, weak, Shot_Hit_Target_Pos);
  WEAPON_Script* w = Now_Weapon();
  const Vec3 from = Shot_Hit_Start_Transform ? Shot_Hit_Start_Transform->position() : Vec3{};
  zombie->Zombi_Hit_Operation(damage, from, Shot_Hit_Target_Pos, weak, w ? w->Weapon_Type : std::string());
  Zombie_Hit_Effect(weak);
}

float GAMEPLAY_Script::Player_ATK(bool& Critical_Check) {
  WEAPON_Script* w = Now_Weapon();
  const float power = w ? w->Power : 0;
  const float chance = w ? w->Critical : 0;
  Critical_Check = chance >= engine().random().range(0.0f, 100.0f);
  return Critical_Check ? power + power * kCriticalFactor : power;
}

void GAMEPLAY_Script::Zombie_ALL_Kill() { Zombie_ALL_Damage(ZOMBIE_Script::Kill_Outright_Damage); }

void GAMEPLAY_Script::Zombie_ALL_Damage(float Damage) {
  // Dying leaves a zombie in the map until its own tick removes it, so the walk may kill.
  for (auto& [id, ref] : Zombie_Script) {
    ZOMBIE_Script* z = ref.get();
    if (!z || z->NOW_HP <= 0) continue;
    z->Zombi_Hit_Operation(Damage, {0, 0, 0}, {0, 0, 0}, false, "GRENADE");
    z->Wait_Init(2.0f, 1);
  }
}

}  // namespace ud
