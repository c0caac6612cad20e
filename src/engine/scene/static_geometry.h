// What static collision geometry must be before anything is built from it. The colliders and the
// navigation build both ask this one test, so no triangle the colliders refuse reaches Recast.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/asset_limits.h"

namespace ud {

/// Whether triangles can be static geometry: whole triangles, every index in range, every corner
/// finite and within limits::kMaxWorldCoordinate, and some area in all. A mesh of several parts
/// adds each (indices into that part's vertices); the verdict is over all of them.
class StaticMeshCheck {
 public:
  void add(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices) {
    if (!fault_.empty()) return;
    if (indices.size() % 3 != 0) {
      fault_ = std::to_string(indices.size()) + " indices do not make whole triangles";
      return;
    }
    const size_t n = vertices.size();
    for (size_t i = 0; i < indices.size(); i += 3, ++triangles_) {
      const uint32_t ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
      if (ia >= n || ib >= n || ic >= n) {
        fault_ = "triangle " + std::to_string(triangles_) + " names a corner past the " + std::to_string(n) + " vertices";
        return;
      }
      const Vec3 a = vertices[ia], b = vertices[ib], c = vertices[ic];
      if (!limits::within(a, limits::kMaxWorldCoordinate) || !limits::within(b, limits::kMaxWorldCoordinate) ||
          !limits::within(c, limits::kMaxWorldCoordinate)) {
        fault_ = "triangle " + std::to_string(triangles_) + " has a corner that is not a number or lies beyond " +
                 std::to_string(static_cast<int>(limits::kMaxWorldCoordinate)) + " units";
        return;
      }
      area_ += Vec3::cross(b - a, c - a).length();
    }
  }
  /// Empty when everything added can be static geometry, else why not.
  std::string fault() const {
    if (!fault_.empty()) return fault_;
    if (triangles_ == 0) return "0 indices do not make whole triangles";
    if (!(area_ > 0)) return "its triangles have no area";
    return {};
  }

 private:
  std::string fault_;
  double area_ = 0;
  size_t triangles_ = 0;
};

/// StaticMeshCheck of one list of triangles.
inline std::string static_mesh_fault(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices) {
  StaticMeshCheck check;
  check.add(vertices, indices);
  return check.fault();
}

}  // namespace ud
