// UI_Script: panel visibility, raising, and the OK button.
#include "ui/ui_script.h"

namespace ud {

// Routes the two named button messages to the handlers below; only the up event acts, and only for
// "OK_Button", by switching the panel's object inactive.
UI_Script::UI_Script() {
  handle("Button_Down_Event", [this](const std::string& name) { Button_Down_Event(name); });
  handle("Button_Up_Event", [this](const std::string& name) { Button_Up_Event(name); });
}

void UI_Script::Panel_View(bool View_Check) { object().set_active(View_Check); }

void UI_Script::Panel_View_SetAsLastSibling() { object().set_last_sibling(); }

void UI_Script::Button_Down_Event(const std::string&) {}

void UI_Script::Button_Up_Event(const std::string& Button_OJ_Name) {
  if (Button_OJ_Name == "OK_Button") Panel_View(false);
}

// 255 gives 1 and 51 gives 0.2; nothing is clamped.
float UI_Script::ColorResult(float _Color) { return _Color / 255.0f; }

}  // namespace ud
