// Object templates by resource path, registered with the engine before anything instantiates them.
#pragma once

#include "platform/engine.h"

namespace ud::content {

/// Registers the "100_Common_Prefab/" templates: the sound player, the loading panel, the OK
/// popup and the frame-rate view.
void register_common_templates(Engine& engine);

}  // namespace ud::content
