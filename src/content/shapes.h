// Simple meshes made in code for the small objects of play (markers, thrown items, effects), so
// they need no model file.
#pragma once

#include <memory>
#include <string>

#include "platform/model.h"

namespace ud::content {

/// A box of half extents `half` (world units) around the origin, flat-shaded, one material.
std::shared_ptr<Mesh> box_mesh(const std::string& name, const Material& material, Vec3 half);
/// A ball of `radius` around the origin, smooth-shaded, `rings` (>= 3) bands from pole to pole.
std::shared_ptr<Mesh> ball_mesh(const std::string& name, const Material& material, float radius, int rings = 8);

}  // namespace ud::content
