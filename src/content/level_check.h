// What the game needs of the level model: the named points it looks up and the ground to walk,
// checked once the level is built, before anything relies on it.
#pragma once

#include "platform/engine.h"

namespace ud::content {

/// The level's resource path.
inline constexpr const char* kLevelModel = "models/level";
/// The level stands in a cube of this half-side around the origin, in world units: its vertices,
/// placements and named points lie within it (the street spans about 64).
inline constexpr float kLevelBound = 500;

/// Empty when the built level `street` holds each of Player_Point, Death_Point_OJ,
/// Zombie_LookAt_OJ and Respawn_Point_1 (and the respawn points after it) exactly once, each
/// within kLevelBound, and some static collision geometry; otherwise the first thing missing or
/// wrong, naming the node.
Status check_level(const SceneObject& street);

}  // namespace ud::content
