// NOTE_POPUP_Panel_Script: the popup's answers and the back key.
#include "ui/note_popup_panel_script.h"

#include "platform/input.h"

namespace ud {

// Both handlers pass the reported button name on, and only the release handler turns a name into
// an answer. The back key takes the same route as a release of "No_Button", so it shares that
// handler's destroyed check and its close().
NOTE_POPUP_Panel_Script::NOTE_POPUP_Panel_Script() {
  handle("Button_Down_Event", [this](const std::string& name) { Button_Down_Event(name); });
  handle("Button_Up_Event", [this](const std::string& name) { Button_Up_Event(name); });
}

void NOTE_POPUP_Panel_Script::Panel_View(bool View_Check) { object().set_active(View_Check); }

void NOTE_POPUP_Panel_Script::Panel_View_SetAsLastSibling() { object().set_last_sibling(); }

// The target is replaced even when Note_Text is missing, so a Yes can still be delivered.
void NOTE_POPUP_Panel_Script::Note_Text_Init(const std::string& Note, SceneObject* _SendMessage_Transform) {
  if (Note_Text)
    Note_Text->text = Note;
  else
    log_error("popup '" + object().name() + "' has no Note_Text to show \"" + Note + "\"");
  SendMessage_Transform = _SendMessage_Transform;
}

void NOTE_POPUP_Panel_Script::Note_Text_Init(SceneObject* _SendMessage_Transform) {
  SendMessage_Transform = _SendMessage_Transform;
}

// A press is accepted and ignored, because Button_Script holds back the release report when the
// press became a drag.
void NOTE_POPUP_Panel_Script::Button_Down_Event(const std::string&) {}

void NOTE_POPUP_Panel_Script::Button_Up_Event(const std::string& Button_OJ_Name) {
  // A popup answers once: a second answer in the frame of the first is not heard.
  if (object().destroyed()) return;
  // Any other name falls through both branches and leaves the popup open.
  if (Button_OJ_Name == "OK_Button" || Button_OJ_Name == "No_Button") {
    close();
  } else if (Button_OJ_Name == "Yes_Button") {
    // A null get() with a nonzero id means the target was set but has since been destroyed. The
    // popup closes in all three cases.
    if (SceneObject* target = SendMessage_Transform.get())
      engine().send_message(*target, "Note_Popup_Button_Event");
    else if (SendMessage_Transform.id())
      log_error("popup '" + object().name() + "' was answered Yes but its target is gone (destroyed)");
    else
      log_error("popup '" + object().name() + "' was answered Yes but has no target to notify");
    close();
  }
}

void NOTE_POPUP_Panel_Script::tick() {
  if (engine().input().back_key_down()) Button_Up_Event("No_Button");
}

void NOTE_POPUP_Panel_Script::close() { object().destroy(); }

}  // namespace ud
