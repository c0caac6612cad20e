// Auto_Destroy_Script: the removal is scheduled on the first frame.
#include "ui/auto_destroy_script.h"

namespace ud {

void Auto_Destroy_Script::on_first_tick() { object().destroy(Auto_Destroy_Time); }

}  // namespace ud
