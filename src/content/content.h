// What the game's content gives the engine: the scene, its object templates and settings.
#pragma once

#include "platform/engine.h"

namespace ud::content {

/// Name of the one scene of the game.
inline constexpr const char* kGameScene = "Game";

/// Registers the game scene and every object template under its resource path.
void register_all(Engine& engine);

}  // namespace ud::content
