// What a hit on a zombie shows: the floating damage number on the UI root and the hit effect in
// the world, facing the camera.
#include "combat/damage_num_script.h"
#include "combat/gamecamera_script.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"
#include "platform/camera.h"

namespace ud {

// Needs the camera to turn the world hit into screen pixels, so it checks for one before loading
// the template; otherwise an object would be left behind with no place to stand.
void GAMEPLAY_Script::Zombie_Damage_Num_Make(int Damage_Num, bool Critical_Check, bool Weak_Point_Check,
                                             Vec3 _Shot_Hit_Target_Pos) {
  if (!Camera_Script || !Camera_Script->Camera_Component) return;
  SceneObject* o = Link_Script::of(engine()).Prefab_Load("1_GamePlay_Prefab/", "Damage_Num_OJ");
  if (!o) return;
  DAMAGE_NUM_Script* number = o->get<DAMAGE_NUM_Script>();
  if (!number) {
    log_error("1_GamePlay_Prefab/Damage_Num_OJ has no DAMAGE_NUM_Script");
    // Removal is scheduled by Damage_Num_Init, so an object without the script would never be
    // taken away.
    o->destroy();
    return;
  }
  Vec3 screen = Camera_Script->Camera_Component->world_to_screen_point(_Shot_Hit_Target_Pos);
  number->Damage_Num_Init(screen, Damage_Num, Critical_Check, Weak_Point_Check);
}

// Reads Shot_Hit_Target_Pos, which Hit_Check_Operation sets before each hit is dealt.
void GAMEPLAY_Script::Zombie_Hit_Effect(bool _Weak_Point_Check) {
  SceneObject* o = engine().instantiate(_Weak_Point_Check ? "10_Effect_Prefab/Effect_Weekpoint"
                                                          : "10_Effect_Prefab/Effect_Nomalkill");
  if (!o) return;
  o->set_position(Shot_Hit_Target_Pos);
  if (Camera_Script && Camera_Script->Camera_Component) {
    // From the hit to the camera: camera (0,0,0) and hit (0,0,10) give (0,0,-10).
    Vec3 toward = Camera_Script->Camera_Component->object().position() - Shot_Hit_Target_Pos;
    o->set_rotation(Quat::look_rotation(toward));
  }
}

}  // namespace ud
