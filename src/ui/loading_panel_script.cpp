// LOADING_Panel_Script: showing and hiding the loading panel on top of its siblings.
#include "ui/loading_panel_script.h"

namespace ud {

void LOADING_Panel_Script::Panel_View(bool View_Check) {
  object().set_active(View_Check);
  object().set_last_sibling();
}

}  // namespace ud
