// Boxes and balls as meshes.
#include "content/shapes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ud::content {

// Makes each solid as a mesh with a single part, whose positions and normals grow in step and
// whose indices point into them. The box gives every face its own four corners, 24 in all, so
// edges stay sharp; the ball shares its grid points between neighbouring triangles, so its shading
// runs smooth. Both wind their triangles to face outwards, and that order must survive any change
// to the index lists.
std::shared_ptr<Mesh> box_mesh(const std::string& name, const Material& material, Vec3 half) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = name;
  MeshPart part;
  part.material = material;
  // Six faces, four corners each, with their own normals; wound so that (b − a) × (c − a) points
  // out of the box, as the level's geometry is.
  const std::array<Vec3, 6> normals = {Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 1, 0},
                                       Vec3{0, -1, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}};
  for (Vec3 n : normals) {
    const Vec3 u = std::abs(n.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    const Vec3 v = Vec3::cross(n, u);
    const auto base = static_cast<uint32_t>(part.positions.size());
    for (Vec3 c : {n + u + v, n + u - v, n - u - v, n - u + v}) {
      part.positions.push_back({c.x * half.x, c.y * half.y, c.z * half.z});
      part.normals.push_back(n);
    }
    for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) part.indices.push_back(base + i);
  }
  mesh->parts.push_back(std::move(part));
  return mesh;
}

std::shared_ptr<Mesh> ball_mesh(const std::string& name, const Material& material, float radius, int rings) {
  rings = std::max(rings, 3);
  const int segments = rings * 2;
  auto mesh = std::make_shared<Mesh>();
  mesh->name = name;
  MeshPart part;
  part.material = material;
  constexpr float kPi = 3.14159265f;
  for (int r = 0; r <= rings; ++r) {
    const float polar = kPi * static_cast<float>(r) / static_cast<float>(rings);
    // Runs one past the last segment: the extra column repeats the first one's place, closing the
    // seam without wrapping indices. With 8 rings, that is 9 rows of 17 points.
    for (int s = 0; s <= segments; ++s) {
      const float around = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
      Vec3 n{std::sin(polar) * std::cos(around), std::cos(polar), std::sin(polar) * std::sin(around)};
      part.positions.push_back(n * radius);
      part.normals.push_back(n);
    }
  }
  const auto row = static_cast<uint32_t>(segments + 1);
  for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
      const uint32_t a = r * row + s, b = a + row;
      // Two triangles per grid cell. In the rows touching the poles one of them shrinks to
      // practically nothing, as two of its corners meet there.
      for (uint32_t i : {a, a + 1, b, a + 1, b + 1, b}) part.indices.push_back(i);
    }
  mesh->parts.push_back(std::move(part));
  return mesh;
}

}  // namespace ud::content
