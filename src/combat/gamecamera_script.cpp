// The game camera rig's steps: the shake and the smooth follow of the rotation holder, on the
// late tick so that the frame's drag step and any new shake are already in.
#include "combat/gamecamera_script.h"

#include <algorithm>
#include <string>

#include "flow/gameplay_script.h"
#include "platform/matrix.h"

namespace ud {

namespace {
// Share of the remaining turn closed each frame. Per frame, not per second of game time: slow
// motion does not slow the view down.
constexpr float kFollow = 0.6f;
}  // namespace

void GAMECAMERA_Script::find_controller() {
  GamePlay_Script.reset(GAMEPLAY_Script::Find(engine()));
}

void GAMECAMERA_Script::on_create() {
  find_controller();
  // A rig without a part still runs with the parts it has (no follow without the holder, no
  // zoom without the camera), so a gap is a warning that names what is missing.
  std::string missing;
  if (!Camera_Rotation_OJ) missing += " Camera_Rotation_OJ";
  if (!Camera_Transform) missing += " Camera_Transform";
  if (!Camera_Component) missing += " Camera_Component";
  if (!missing.empty())
    log_warning("GAMECAMERA_Script on '" + object().name() + "': not wired:" + missing);
}

void GAMECAMERA_Script::on_first_tick() {
  // A scene built over several frames cannot be searched before it is activated, and the
  // controller may be added in a later step than the rig: look again once the scene runs.
  if (!GamePlay_Script) find_controller();
  if (!GamePlay_Script) log_warning("GAMECAMERA_Script: no GAMEPLAY_Script on \"Operation_Script\"");
}

Quat GAMECAMERA_Script::Camera_Rotation_OJ_Quaternion() const {
  return Camera_Rotation_OJ ? Camera_Rotation_OJ->local_rotation() : Quat{};
}

void GAMECAMERA_Script::Camera_Rotation_OJ_Quaternion(Quat rotation) {
  if (Camera_Rotation_OJ) Camera_Rotation_OJ->set_local_rotation(rotation);
}

float GAMECAMERA_Script::Camera_FOV() const {
  return Camera_Component ? Camera_Component->field_of_view() : 0;
}

void GAMECAMERA_Script::Camera_FOV(float degrees) {
  if (Camera_Component) Camera_Component->set_field_of_view(degrees);
}

void GAMECAMERA_Script::Camera_Shake() {
  if (!(Shake_Time > 0) || !Camera_Transform) return;
  Shake_Time = std::max(0.0f, Shake_Time - engine().delta_time());
  Vec3 e = Camera_Transform->euler();
  float a = engine().random().range(-Shake_Size, Shake_Size);
  float b = engine().random().range(-Shake_Size, Shake_Size);
  Camera_Transform->set_euler({e.x + a, e.y + b, e.z});
}

void GAMECAMERA_Script::late_tick() {
  Camera_Shake();
  if (!Camera_Transform || !Camera_Rotation_OJ) return;
  Quat toward = Camera_Rotation_OJ->rotation();
  Camera_Transform->set_rotation(Quat::slerp(Camera_Transform->rotation(), toward, kFollow));
}

}  // namespace ud
