// The game camera rig: follows the view rotation and shakes. Declared with what the day flow
// writes (a shake is started by writing both fields); the camera's own steps come with combat.
#pragma once

#include "platform/engine.h"

namespace ud {

class GAMECAMERA_Script : public Component {
 public:
  /// The rotation holder whose local rotation the touch drag sets.
  SceneObject* Camera_Rotation_OJ = nullptr;
  /// The camera's own transform, which is turned.
  SceneObject* Camera_Transform = nullptr;
  /// Seconds of shake left; 0 means no shake.
  float Shake_Time = 0;
  /// Largest random offset in degrees, per axis and per frame, while shaking.
  float Shake_Size = 0;
};

}  // namespace ud
