// The game camera rig: the camera follows the rotation holder that the drag turns, 60 % of the
// way each frame, and shakes while a shake runs (a shake is started by writing both fields).
#pragma once

#include "platform/camera.h"
#include "platform/engine.h"

namespace ud {

class GAMEPLAY_Script;

class GAMECAMERA_Script : public Component {
 public:
  /// The game-scene controller, found at creation through "Operation_Script"; the camera's own
  /// steps do not use it.
  Ref<GAMEPLAY_Script> GamePlay_Script;
  /// The rotation holder whose local rotation the touch drag sets; a child of the rig.
  SceneObject* Camera_Rotation_OJ = nullptr;
  /// The camera's own transform, which is turned; a child of the rig.
  SceneObject* Camera_Transform = nullptr;
  /// The game camera: rays, screen points, field of view; on Camera_Transform.
  Camera* Camera_Component = nullptr;
  /// Seconds of shake left; 0 means no shake.
  float Shake_Time = 0;
  /// Largest random offset in degrees, per axis and per frame, while shaking.
  float Shake_Size = 0;

  /// The local rotation of Camera_Rotation_OJ (identity when it is not wired).
  Quat Camera_Rotation_OJ_Quaternion() const;
  /// Sets the local rotation of Camera_Rotation_OJ.
  void Camera_Rotation_OJ_Quaternion(Quat rotation);
  /// The camera's vertical field of view in degrees (0 when no camera is wired).
  float Camera_FOV() const;
  /// Sets the camera's vertical field of view in degrees, 1..179 (clamped by the camera).
  void Camera_FOV(float degrees);
  /// One shake step: while Shake_Time is above 0 it counts down by the frame's game time and the
  /// camera turns by a random pitch and yaw of up to Shake_Size degrees each; roll stays.
  void Camera_Shake();

 protected:
  void on_create() override;
  void on_first_tick() override;
  /// The shake step, then the camera turns 60 % of the way to the holder's world rotation.
  void late_tick() override;

 private:
  void find_controller();
};

}  // namespace ud
