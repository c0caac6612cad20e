// What a shot or a throw leaves in the world: traces, launched items, the flashbang throw and its
// explosion.
#include "actors/weapon_script.h"
#include "combat/gamecamera_script.h"
#include "combat/grenade_script.h"
#include "combat/lasershot_script.h"
#include "combat/throw_item_script.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"
#include "platform/camera.h"

namespace ud {

namespace {
// The template's object, logged when the template is missing.
SceneObject* make(Engine& e, const char* path) {
  SceneObject* o = e.instantiate(path);
  if (!o) log_error(std::string("no template ") + path);
  return o;
}
}  // namespace

void GAMEPLAY_Script::Shot_Laser_Make(Vec3 Start_Pos, Vec3 Target_Pos) {
  SceneObject* o = make(engine(), "2_GamePlay_Item_Prefab/Shot_Laser");
  if (LASERSHOT_Script* s = o ? o->get<LASERSHOT_Script>() : nullptr) s->Laser_Shot_Init(Start_Pos, Target_Pos, 0.5f);
}

// Serves the launcher kinds and the bow's release. The muzzle is the one Player_Weapon_Init took
// from the current weapon; with none, the item starts at the world origin, unrotated.
void GAMEPLAY_Script::Launcher_Shell_Make() {
  SceneObject* o = make(engine(), "2_GamePlay_Item_Prefab/Basic_Throw");
  THROW_ITEM_Script* item = o ? o->get<THROW_ITEM_Script>() : nullptr;
  if (!item) return;
  SceneObject* muzzle = Shot_Hit_Start_Transform;
  item->Thow_Item_Init(DAMAGE_KIND::SINGLE, muzzle ? muzzle->position() : Vec3{},
                       muzzle ? muzzle->rotation() : Quat{}, 100, 200);
}

void GAMEPLAY_Script::Grenade_Explosion_Make(Vec3 Pos) {
  if (SceneObject* o = make(engine(), "10_Effect_Prefab/Grenade_Explosion")) o->set_position(Pos);
}

Sequence GAMEPLAY_Script::Grenade_Throw_IEnumerator() {
  const int grenade = Link_Script::of(engine()).Grenade_Index;
  auto model = [this](int index) -> WEAPON_Script* {
    auto it = Weapon_Script.find(index);
    return it == Weapon_Script.end() ? nullptr : it->second;
  };
  // Set before the first wait: while it is true, Shot_Operation returns at once and
  // Grenade_Button_Event refuses another throw.
  Grenade_Ani_Check = true;
  Shooting_State = SHOOTING_STATE::IDLE;
  if (WEAPON_Script* w = model(Now_Weapon_Index)) w->Weapon_View(false);
  WEAPON_Script* hand = model(grenade);
  if (hand) {
    hand->Weapon_View(true);
    hand->Animation_Play("Hold", 1);
    // Each wait lasts as long as its clip; with no hand model both are skipped and the grenade
    // leaves at once.
    co_await WaitSeconds{hand->Animation_Length("Hold", 1)};
    hand->Animation_Play("Fire", 1);
    co_await WaitSeconds{hand->Animation_Length("Fire", 1)};
  }
  Grenade_Ani_Check = false;
  // The index is looked up again because the weapon may have changed during the waits.
  if (WEAPON_Script* w = model(Now_Weapon_Index)) w->Weapon_View(true);
  // The hand can itself be the current weapon, since Weapon_Chage_Init steps through every model;
  // then it stays in view.
  if (hand && grenade != Now_Weapon_Index) hand->Weapon_View(false);

  SceneObject* cam = Camera_Script ? Camera_Script->Camera_Transform : nullptr;
  if (!cam) co_return;
  // In camera space the start is (-0.1, 0, 1), slightly left and one unit ahead.
  const Vec3 start = cam->position() + cam->transform_direction(Vec3{0, 0, 1} + Vec3{-1, 0, 0} * 0.1f);
  // In camera space this is (0, 100, 1000), a climb of about 6 degrees above the view direction.
  const Vec3 force = cam->transform_direction(Vec3{0, 0, 1} + Vec3{0, 1, 0} * 0.1f) * 1000.0f;
  if (SceneObject* o = make(engine(), "10_Effect_Prefab/Grenade_OJ"))
    if (GRENADE_Script* g = o->get<GRENADE_Script>()) g->Grenade_Shot(start, force);
  Show_OJ(Flashbang_Particle_OJ, true);
  if (Flashbang_Particle) Flashbang_Particle->play(true);
}

}  // namespace ud
