// The world pass's static batch: mesh renderers that stood still for a while have their opaque
// parts merged into world-space triangles, grouped by cell of the ground plan, so that a few
// draws cover the level. Plain CPU work: the world pass uploads what it gives.
#pragma once

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "platform/matrix.h"
#include "platform/model.h"

namespace ud {

/// A box in world units, aligned with the axes; empty until a point is added.
struct Bounds {
  Vec3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
           std::numeric_limits<float>::max()};
  Vec3 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
           -std::numeric_limits<float>::max()};
  /// Grows the box to hold `p`.
  void add(Vec3 p);
  /// True before any point was added.
  bool empty() const { return min.x > max.x; }
  Vec3 center() const { return (min + max) * 0.5f; }
  /// Distance in world units from `p` to the nearest point of the box (0 inside).
  float distance_to(Vec3 p) const;
  /// The box of the eight corners of this one through `m`.
  Bounds transformed(const Mat4& m) const;
};

/// The matrix that places an object's mesh in the world: its world position, rotation and scale.
Mat4 model_matrix(const SceneObject& object);
/// The matrix for its normals: the rotation with the inverse scale, so a stretched box keeps
/// square normals (a zero scale gives zero normals on that axis).
Mat4 normal_matrix(const SceneObject& object);

/// One vertex of the batch, as the vertex buffer holds it: world position, world normal (not
/// normalised), colour (the material's times the vertex's, linear 0..1) and emission.
struct BatchVertex {
  float position[3];
  float normal[3];
  float color[4];
  float emissive[3];
};

/// Triangles of the batch drawn at once: one cell, one culling mode; `first` and `count` are
/// places in indices(), a multiple of three.
struct BatchGroup {
  Bounds bounds;
  bool double_sided = false;
  uint32_t first = 0;
  uint32_t count = 0;
};

/// Which renderers are static, and their merged triangles.
class StaticBatch {
 public:
  /// Frames a renderer must keep its placement and mesh before it joins the batch.
  static constexpr int kSettleFrames = 30;
  /// Calls a renderer missing from the list is remembered for, to come back at once if unchanged.
  static constexpr uint64_t kForgetFrames = 600;
  /// Side of a cell of the ground plan (x, z), world units.
  static constexpr float kCellSize = 8;

  /// Takes this frame's drawable renderers (live, enabled, with a mesh; none twice). One that
  /// moved, changed mesh or is not in the list leaves the batch at once; one that kept its
  /// placement and mesh for kSettleFrames calls it was in the list joins it (again at once when
  /// it comes back unchanged within kForgetFrames calls). True when the triangles changed.
  bool update(const std::vector<const MeshRenderer*>& renderers);
  /// True when the renderer's opaque parts are drawn by the batch (see-through ones never are).
  bool contains(const MeshRenderer& renderer) const;
  /// Number of renderers in the batch.
  size_t member_count() const { return members_; }

  const std::vector<BatchVertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  /// The groups, each non-empty, in no particular order.
  const std::vector<BatchGroup>& groups() const { return groups_; }

 private:
  struct Placement {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
  };
  struct Entry {
    Id id;
    Placement at;
    const Mesh* mesh = nullptr;
    int still = 0;
    bool member = false;
    uint64_t seen = 0;
  };
  static bool finite(const Placement& p);
  void rebuild(const std::vector<const MeshRenderer*>& renderers);

  std::unordered_map<const MeshRenderer*, Entry> entries_;
  uint64_t round_ = 0;
  size_t members_ = 0;
  std::vector<BatchVertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<BatchGroup> groups_;
};

}  // namespace ud
