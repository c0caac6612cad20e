// The world pass's static batch: mesh renderers that stood still for a while have their opaque
// parts merged into world-space triangles, grouped by cell of the ground plan, so that a few
// draws cover the level, and lit once into vertex colours. Plain CPU work: the world pass uploads
// what it gives.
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

/// The six planes of a view-projection matrix (GL clip space): a box or a triangle wholly
/// outside one of them is not seen.
struct Frustum {
  /// Plane k: a point p is inside when a * p.x + b * p.y + c * p.z + d >= 0.
  float planes[6][4];
  explicit Frustum(const Mat4& view_projection);
  /// False when the box is empty or wholly outside a plane.
  bool sees(const Bounds& b) const;
  /// Bit k set when `p` is outside plane k.
  uint8_t outside(Vec3 p) const;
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

/// Appends a part's corners to `out`, placed by `model` (normals by `normals`), each coloured
/// by the material times its own colour, with the material's emission.
void append_vertices(const MeshPart& part, const Mat4& model, const Mat4& normals, std::vector<BatchVertex>& out);

/// The window's pixels as a view-projection puts world points on them. A triangle whose corners
/// all lie in front of the eye and whose box on the screen holds no pixel's centre gives no
/// fragment (the rasterizer samples at the centres), so leaving it out leaves the picture as it
/// is while the driver sets up one triangle fewer: far details and far zombies are full of them.
/// The margin is far above a rasterizer's snapping of corners to its sub-pixel grid.
struct PixelGrid {
  Mat4 view_projection;
  float width = 0, height = 0;  // pixels
  /// A world point in pixels from the bottom left, z its clip w (> 0 in front of the eye).
  Vec3 place(Vec3 world) const;
  /// True when three points from place() are in front of the eye and their box holds no centre.
  static bool misses_every_centre(Vec3 a, Vec3 b, Vec3 c);
};

/// Appends to a stream of world-space triangles the triangles of a part placed by `model`
/// (normals by `normals`) that are not seen from behind from `eye` (world units; those near
/// edge-on stay), with only the corners they use (as append_vertices makes them). Indices out
/// of range are left out. A two-sided part gives each triangle's back too, turned the other
/// way with the normals reversed, where it is the side the eye sees.
/// With `pixels`, a triangle that would give no fragment there is left out too.
void append_part(const MeshPart& part, const Mat4& model, const Mat4& normals, Vec3 eye,
                 std::vector<BatchVertex>& vertices, std::vector<uint32_t>& indices,
                 const PixelGrid* pixels = nullptr);

/// Triangles of the batch drawn at once: one cell, one culling mode; `first` and `count` are
/// places in indices(), a multiple of three.
struct BatchGroup {
  Bounds bounds;
  bool double_sided = false;
  uint32_t first = 0;
  uint32_t count = 0;
  /// In a baked batch, 0..5 when every face of the group looks straight along +x, -x, +y, -y,
  /// +z or -z (so from behind the box's side they all turn their backs), else -1.
  int facing = -1;
};

/// True when the group's faces all look along its `facing` and `eye` is behind every one of
/// them: none of them can be seen from there.
bool faces_away(const BatchGroup& group, Vec3 eye);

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
  /// it comes back unchanged within kForgetFrames calls); one of the level's static geometry
  /// (static_collider) joins on the first call it is seen. True when the triangles changed.
  bool update(const std::vector<const MeshRenderer*>& renderers);
  /// True when the renderer's opaque, untextured parts are drawn by the batch (see-through,
  /// alpha-masked and textured ones never are).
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

/// A lamp as the bake sees it: world position, reach in world units (> 0), linear colour times
/// intensity.
struct BakeLamp {
  Vec3 position;
  float range = 0;
  Vec3 color;
  bool operator==(const BakeLamp&) const = default;
};

/// The light baked into the batch: the world pass's model of the moon, the sky and the lamps.
struct BakeLight {
  /// Unit direction the moonlight travels.
  Vec3 moon_direction{0, -1, 0};
  /// Linear colours, 0..1 per channel.
  Vec3 moon_color, ambient;
  std::vector<BakeLamp> lamps;
  bool operator==(const BakeLight&) const = default;
};

/// The colour a surface shows at `p` with unit normal `n`, linear albedo and emission (0..1):
/// lit by `light`, clamped to 0..1 and turned to the screen's gamma (1/2.2), 0..1 per channel.
Vec3 bake_shade(Vec3 p, Vec3 n, Vec3 albedo, Vec3 emissive, const BakeLight& light);

/// One vertex of the baked batch: world position and the colour the screen shows, 8 bits per
/// channel (alpha 255).
struct BakedVertex {
  float position[3];
  uint8_t color[4];
};

/// Most triangles in a group of the baked batch: the groups are what the world pass culls and
/// draws, from indices sent once, so a smaller group leaves fewer unseen triangles to the GPU
/// for more draws.
constexpr size_t kBakedGroupTriangles = 256;

/// The batch lit: every face single-sided (a two-sided one is there twice, once per side). Each
/// group of the batch becomes up to seven: its faces that look along each axis, and the rest,
/// each cut into groups of at most kBakedGroupTriangles, in the order they were made.
struct BakedBatch {
  std::vector<BakedVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<BatchGroup> groups;
};

/// Appends to `out` the triangles of the baked batch's `groups`, in their order, that `eye`
/// (world units) does not see from behind (those near edge-on stay) and that are not wholly
/// outside one plane of `frustum`: what the rasterizer would draw of them, as indices into
/// batch.vertices.
/// With `pixels`, a triangle that would give no fragment there is left out too.
void visible_triangles(const BakedBatch& batch, const std::vector<const BatchGroup*>& groups, Vec3 eye,
                       const Frustum& frustum, std::vector<uint32_t>& out, const PixelGrid* pixels = nullptr);

/// Side in world units of the grid a face is cut into where its light is not even enough for
/// the colours of its corners to stand for it.
constexpr float kBakeGrid = 3;
/// How far, 0..1 of the shown colour, a face's light may stray from what its corners give before
/// the face is cut into the grid: about two 8-bit steps.
constexpr float kBakeTolerance = 2.0f / 255;

/// Lights the batch's triangles. Faces that are parallelograms (two triangles sharing a
/// diagonal) are cut into a grid of kBakeGrid where the lamps light them unevenly; points on an
/// edge depend only on the edge, so two cut faces sharing one meet without gaps.
BakedBatch bake(const StaticBatch& batch, const BakeLight& light);

}  // namespace ud
