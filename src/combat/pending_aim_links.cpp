// Lead deletes this file at merge.
// Empty stand-ins for the crosshair, damage-number and hit-effect operations, so the firing work links.
#include "flow/gameplay_script.h"

namespace ud {

void GAMEPLAY_Script::Aim_OJ_Active(bool) {}
void GAMEPLAY_Script::Zombie_Damage_Num_Make(int, bool, bool, Vec3) {}
void GAMEPLAY_Script::Zombie_Hit_Effect(bool) {}

}  // namespace ud
