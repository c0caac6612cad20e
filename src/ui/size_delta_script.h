// Attaches its panel to the UI root at creation, keeping the panel's rectangle size: the same
// placement that panels made at run time get.
#pragma once

#include "platform/engine.h"

namespace ud {

class SIZE_DELTA_Script : public Component {
 protected:
  void on_create() override;
};

}  // namespace ud
