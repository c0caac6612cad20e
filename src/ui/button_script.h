// The component on every button: reports presses and releases by name to its panel's
// controllers, then plays the button's click on the sound player's effect source.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine.h"
#include "platform/ui.h"
#include "ui/sound_index.h"

namespace ud {

/// When a button plays its sound.
enum class SOUND_BUTTON_TYPE { UP_EVENT = 0, DOWN_EVENT = 1, NO_SOUND = 2 };

class Button_Script : public Component, public PointerHandler {
 public:
  /// The object whose components receive "Button_Down_Event" / "Button_Up_Event".
  Ref<SceneObject> Panel_Transform;
  /// The name reported; set at creation to the name of the button's own object.
  std::string Transform_Name;
  SOUND_BUTTON_TYPE Sound_Button_Type = SOUND_BUTTON_TYPE::UP_EVENT;
  /// Index of the click in the sound player's clip list; -1 keeps the button silent.
  int Sound_Index = sound::kClick;

  /// The button reports `Change_Name` from now on.
  void Change_OJ_Name(std::string Change_Name);

  void on_pointer_down(const PointerEvent& e) override;
  void on_pointer_up(const PointerEvent& e) override;

 protected:
  void on_create() override;

 private:
  void report(std::string_view message);
  void sound_if(SOUND_BUTTON_TYPE when);
};

}  // namespace ud
