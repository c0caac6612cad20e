// The free-gold panel: gold on a real-time timer and install rewards. Its behaviour comes with
// the free-gold work; the main menu's button already reaches it.
#pragma once

#include "platform/engine.h"

namespace ud {

class FREE_COIN_UI_Script : public Component {
 public:
  /// Opens the panel; waits for the free-gold work.
  void Free_Coin_Init() {}
};

}  // namespace ud
