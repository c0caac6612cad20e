// LOADING_ROTATION_Panel_Script: the spinning icon and the panel's removal.
#include "ui/loading_rotation_panel_script.h"

namespace ud {

void LOADING_ROTATION_Panel_Script::tick() {
  if (!Icon_Loading) {
    if (!reported_no_icon_) log_error("loading panel '" + object().name() + "' has no Icon_Loading to spin");
    reported_no_icon_ = true;
    return;
  }
  // About the icon's own z axis: the turn is applied after its current rotation.
  Quat turn = Quat::angle_axis(kDegreesPerSecond * engine().delta_time(), {0, 0, 1});
  Icon_Loading->set_local_rotation(Icon_Loading->local_rotation() * turn);
}

void LOADING_ROTATION_Panel_Script::Panel_OFF() { object().destroy(); }

void LOADING_ROTATION_Panel_Script::Panel_View_SetAsLastSibling() { object().set_last_sibling(); }

}  // namespace ud
