// The display-name row and its popup.
#include "services/display_name_script.h"

#include "platform/game_services.h"
#include "services/gpgs.h"

namespace ud {

// Shows the player's display name and lets them edit it with on-screen keys in a popup.
// Button_Up_Event routes each released button by its name, with Key_Char turning key names into
// characters. Edits go to the draft Name_Editing, and the stored name changes only when OK passes
// it to GPGS and it is accepted.
void Display_Name_Script::on_create() {
  handle("Button_Down_Event", [](const std::string&) {});
  handle("Button_Up_Event", [this](const std::string& name) { Button_Up_Event(name); });
}

void Display_Name_Script::on_enable() {
  if (Name_Value_Text) Name_Value_Text->text = GPGS::of(engine()).Display_Name();
  if (Name_Popup_OJ) Name_Popup_OJ->set_active(false);
}

// "Name_Key_A" gives 'A' and "Name_Key_Dot" gives '.'. The result 0 means no character, which lets
// "Name_Key_Delete" fall through to its own branch.
char Display_Name_Script::Key_Char(const std::string& name) {
  static const std::string prefix = "Name_Key_";
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::string key = name.substr(prefix.size());
  if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9'))) return key[0];
  if (key == "Space") return ' ';
  if (key == "Dot") return '.';
  if (key == "Dash") return '-';
  if (key == "Underscore") return '_';
  return 0;
}

void Display_Name_Script::Show_Edit() {
  if (!Name_Edit_Text) return;
  Name_Edit_Text->text = Name_Editing;
  // A name the boards would refuse stays red until it is mended.
  Name_Edit_Text->color = valid_display_name(Name_Editing) ? Color{0.95f, 0.93f, 0.88f, 1} : Color{0.9f, 0.35f, 0.3f, 1};
}

void Display_Name_Script::Button_Up_Event(const std::string& name) {
  if (name == "Name_Change_Button") {
    // Each opening starts from the stored name, so a draft left by Cancel is forgotten.
    Name_Editing = GPGS::of(engine()).Display_Name();
    Show_Edit();
    if (Name_Popup_OJ) Name_Popup_OJ->set_active(true);
  } else if (char c = Key_Char(name)) {
    // At kDisplayNameMax further keys are ignored.
    if (Name_Editing.size() < kDisplayNameMax) Name_Editing += c;
    Show_Edit();
  } else if (name == "Name_Key_Delete") {
    // pop_back on an empty string is undefined, hence the check.
    if (!Name_Editing.empty()) Name_Editing.pop_back();
    Show_Edit();
  } else if (name == "Name_OK_Button") {
    if (!GPGS::of(engine()).Set_Display_Name(Name_Editing)) return;  // the popup stays, the name red
    if (Name_Value_Text) Name_Value_Text->text = Name_Editing;
    if (Name_Popup_OJ) Name_Popup_OJ->set_active(false);
  } else if (name == "Name_Cancel_Button") {
    if (Name_Popup_OJ) Name_Popup_OJ->set_active(false);
  }
}

}  // namespace ud
