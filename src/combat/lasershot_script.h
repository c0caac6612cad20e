// The trace of a shot: a line from the muzzle to the hit point whose start closes on the end by a
// fixed fraction each frame, until it is gone.
#pragma once

#include <array>

#include "platform/camera.h"
#include "platform/engine.h"

namespace ud {

class LASERSHOT_Script : public Component {
 public:
  Ref<LineRenderer> LineRenderer_Component;
  bool LineRenderer_Move_Check = false;
  /// The start (moving) and the end (fixed), world units.
  std::array<Vec3, 2> LineRenderer_Pos{};
  /// Fraction of the remaining length the start closes each frame tick, 0..1.
  float LineRenderer_Move_Speed = 0;

  /// Starts a trace from `Start_Pos` to `Target_Pos` (world) closing by `Speed` a frame.
  void Laser_Shot_Init(Vec3 Start_Pos, Vec3 Target_Pos, float Speed);

  /// Distance below which the trace is gone, world units.
  static constexpr float kGone = 0.1f;

 protected:
  void on_create() override;
  void tick() override;
};

}  // namespace ud
