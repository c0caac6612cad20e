// Button_Script: the press and release reports, and the click after each report.
#include "ui/button_script.h"

#include "ui/sound_manager.h"

namespace ud {

void Button_Script::on_create() { Transform_Name = object().name(); }

void Button_Script::Change_OJ_Name(std::string Change_Name) { Transform_Name = std::move(Change_Name); }

void Button_Script::on_pointer_down(const PointerEvent&) {
  // The press counts even if the finger later drags away.
  report("Button_Down_Event");
  sound_if(SOUND_BUTTON_TYPE::DOWN_EVENT);
}

void Button_Script::on_pointer_up(const PointerEvent& e) {
  // A press that became a drag (scrolling, aiming) is no click: no report, no sound.
  if (e.dragging) return;
  report("Button_Up_Event");
  sound_if(SOUND_BUTTON_TYPE::UP_EVENT);
}

void Button_Script::report(std::string_view message) {
  SceneObject* panel = Panel_Transform.get();
  if (!panel) {
    log_error("button '" + object().name() + "' " +
              (Panel_Transform.id() ? "lost its Panel_Transform (destroyed); " : "has no Panel_Transform; ") +
              std::string(message) + " is not reported");
    return;
  }
  engine().send_message(*panel, message, Transform_Name);
}

void Button_Script::sound_if(SOUND_BUTTON_TYPE when) {
  if (Sound_Button_Type != when || Sound_Index == sound::kNone) return;
  SoundManager& player = SoundManager::of(engine());
  player.Sound_One_Play(player.Audio_Source_Effect, Sound_Index);
}

}  // namespace ud
