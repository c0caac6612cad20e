// A panel with a loading icon that spins half a turn per second of game time.
#pragma once

#include "platform/engine.h"

namespace ud {

class LOADING_ROTATION_Panel_Script : public Component {
 public:
  /// The icon that spins about its own view axis (z).
  SceneObject* Icon_Loading = nullptr;
  /// Degrees per second of frame time, positive direction.
  static constexpr float kDegreesPerSecond = 180;

  /// Destroys the panel's object.
  void Panel_OFF();
  /// Raises the panel over its siblings.
  void Panel_View_SetAsLastSibling();

 protected:
  void tick() override;

 private:
  bool reported_no_icon_ = false;
};

}  // namespace ud
