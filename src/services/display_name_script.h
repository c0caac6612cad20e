// The options' display-name row and the popup that changes the name: the boards show the
// player under it, so it takes only what they accept (gpgs.h: Set_Display_Name).
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace ud {

class Display_Name_Script : public Component {
 public:
  /// The row's name, written each time the row is shown.
  Text* Name_Value_Text = nullptr;
  /// The popup, hidden until the row's button opens it; its text shows the name being typed.
  SceneObject* Name_Popup_OJ = nullptr;
  Text* Name_Edit_Text = nullptr;
  /// The name being typed.
  std::string Name_Editing;

  /// The row's button, the popup's keys ("Name_Key_" and the character, or Space, Dot, Dash,
  /// Underscore, Delete), "Name_OK_Button" and "Name_Cancel_Button".
  void Button_Up_Event(const std::string& name);

  /// The character a key button types; 0 for other names.
  static char Key_Char(const std::string& name);

 protected:
  void on_create() override;
  void on_enable() override;

 private:
  void Show_Edit();
};

}  // namespace ud
