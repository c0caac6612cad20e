// Where the zombie to shoot stands on the screen, for the tests that play a day through the
// keys or a pad and steer the view as a player looking at the screen would.
#pragma once

#include <optional>

#include "flow/gameplay_script.h"
#include "platform/engine.h"

namespace ud::test {

/// The nearest zombie still standing, as screen pixels from the crosshair (x right, y up): its
/// chest, or its body's middle where it has none; one far to the side it turns the short way
/// when it stands behind the view. Nothing when none stands.
std::optional<Vec2> nearest_zombie_from_crosshair(GAMEPLAY_Script& game);

}  // namespace ud::test
