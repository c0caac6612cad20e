// A popup with a note and OK, Yes and No buttons. Every answer removes it; Yes first notifies
// a target with "Note_Popup_Button_Event". The back key answers No.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace ud {

class NOTE_POPUP_Panel_Script : public Component {
 public:
  /// The note shown.
  Text* Note_Text = nullptr;
  /// Notified on Yes; may be empty when the popup offers no Yes.
  Ref<SceneObject> SendMessage_Transform;

  /// Registers the button protocol's two messages.
  NOTE_POPUP_Panel_Script();

  void Panel_View(bool View_Check);
  /// Raises the popup over its siblings.
  void Panel_View_SetAsLastSibling();
  /// Sets the note text and the target.
  void Note_Text_Init(const std::string& Note, SceneObject* _SendMessage_Transform);
  /// Sets the target only.
  void Note_Text_Init(SceneObject* _SendMessage_Transform);
  void Button_Down_Event(const std::string& Button_OJ_Name);
  /// "OK_Button" and "No_Button" close the popup; "Yes_Button" notifies the target, then closes.
  void Button_Up_Event(const std::string& Button_OJ_Name);

 protected:
  void tick() override;

 private:
  void close();
};

}  // namespace ud
