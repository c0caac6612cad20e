// One zombie. Declared with what the day flow reads and calls; its behaviour comes with the
// zombie actor.
#pragma once

#include <string>

#include "platform/engine.h"

namespace ud {


class ZOMBIE_Script : public Component {
 public:
  float NOW_HP = 0;
  float MAX_HP = 0;
  std::string Weak_Point_Name;
  int ID_Count = 0;

  /// Asks the zombie to remove itself (the removal runs on its own frame tick); waits for the
  /// zombie actor.
  void OJ_Destroy() {}
  /// Stops (true) or resumes (false) its movement; waits for the zombie actor.
  void Zombie_Stop_Init(bool) {}
};

}  // namespace ud
