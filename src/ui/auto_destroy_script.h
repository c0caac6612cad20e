// Removes its object a set time after the object's first frame (effects that clean up after
// themselves).
#pragma once

#include "platform/engine.h"

namespace ud {

class Auto_Destroy_Script : public Component {
 public:
  /// Seconds of game time from the first frame to the removal.
  float Auto_Destroy_Time = 5;

 protected:
  void on_first_tick() override;
};

}  // namespace ud
