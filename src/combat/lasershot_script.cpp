// The shot trace's frames.
#include "combat/lasershot_script.h"

namespace ud {

// Draws a line between two stored points, then moves the first point, so the first drawn tick
// shows the full length. Laser_Shot_Init must run first, since tick does nothing until the move
// flag is set.
void LASERSHOT_Script::on_create() { LineRenderer_Component.reset(object().get<LineRenderer>()); }

void LASERSHOT_Script::Laser_Shot_Init(Vec3 Start_Pos, Vec3 Target_Pos, float Speed) {
  LineRenderer_Move_Check = true;
  // Hidden until its first tick, so it never shows the template's points.
  if (LineRenderer* line = LineRenderer_Component.get()) line->set_enabled(false);
  LineRenderer_Pos[0] = Start_Pos;
  LineRenderer_Pos[1] = Target_Pos;
  LineRenderer_Move_Speed = Speed;
}

void LASERSHOT_Script::tick() {
  if (!LineRenderer_Move_Check) return;
  if (LineRenderer* line = LineRenderer_Component.get()) {
    line->set_enabled(true);
    line->set_positions(LineRenderer_Pos[0], LineRenderer_Pos[1]);
  }
  // With a speed of 0.5, a gap of 8 units falls to 0.0625 on the seventh tick.
  LineRenderer_Pos[0] = LineRenderer_Pos[0] + (LineRenderer_Pos[1] - LineRenderer_Pos[0]) * LineRenderer_Move_Speed;
  if ((LineRenderer_Pos[1] - LineRenderer_Pos[0]).length() < kGone) {
    LineRenderer_Move_Check = false;
    object().destroy();
  }
}

}  // namespace ud
