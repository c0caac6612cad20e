// Touch, aiming and the crosshair: these come with the combat work.
#include "flow/gameplay_script.h"

namespace ud {

void GAMEPLAY_Script::Screen_Touch_Operation() {}
void GAMEPLAY_Script::Targeting_Operation() {}
void GAMEPLAY_Script::Aim_Move_Operation() {}

}  // namespace ud
