// The rewarded video asked for from the menus and the day-end panels comes with the
// advertising work.
#include "flow/gameplay_script.h"

namespace ud {

void GAMEPLAY_Script::Ad_Show_Init() {}

}  // namespace ud
