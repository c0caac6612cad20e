// What static collision geometry must be before anything is built from it. The colliders and the
// navigation build both ask this one test, so no triangle the colliders refuse reaches Recast.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/asset_limits.h"

namespace ud {

/// Why these triangles (three indices each into `vertices`) cannot be static geometry, or empty
/// when they can: whole triangles, every index in range, every corner finite and within
/// limits::kMaxWorldCoordinate, and some area in all.
inline std::string static_mesh_fault(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices) {
  const size_t n = vertices.size();
  if (indices.empty() || indices.size() % 3 != 0)
    return std::to_string(indices.size()) + " indices do not make whole triangles";
  double area = 0;
  for (size_t i = 0; i < indices.size(); i += 3) {
    const uint32_t ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
    if (ia >= n || ib >= n || ic >= n)
      return "triangle " + std::to_string(i / 3) + " names a corner past the " + std::to_string(n) + " vertices";
    const Vec3 a = vertices[ia], b = vertices[ib], c = vertices[ic];
    if (!limits::within(a, limits::kMaxWorldCoordinate) || !limits::within(b, limits::kMaxWorldCoordinate) ||
        !limits::within(c, limits::kMaxWorldCoordinate))
      return "triangle " + std::to_string(i / 3) + " has a corner that is not a number or lies beyond " +
             std::to_string(static_cast<int>(limits::kMaxWorldCoordinate)) + " units";
    area += Vec3::cross(b - a, c - a).length();
  }
  if (!(area > 0)) return "its triangles have no area";
  return {};
}

}  // namespace ud
