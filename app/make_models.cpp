// Builds the game's low-poly models out of boxes, cylinders and prisms and writes them as glTF
// binary files. Usage: make-models [OUTPUT_DIR] (default assets/models). Same bytes every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "platform/model.h"

namespace {

using ud::Color;
using ud::Material;
using ud::Mesh;
using ud::MeshPart;
using ud::Model;
using ud::ModelNode;
using ud::Quat;
using ud::Vec3;

constexpr float kPi = std::numbers::pi_v<float>;

// Tenths of a millimetre: a last-bit difference in sin or cos on another machine cannot change
// the written bytes.
float snap(float v) { return std::round(v * 10000.0f) / 10000.0f; }
Vec3 snap(Vec3 v) { return {snap(v.x), snap(v.y), snap(v.z)}; }

Material material(std::string name, Color base, float roughness = 0.9f, float metallic = 0, Vec3 emissive = {}) {
  Material m;
  m.name = std::move(name);
  m.base_color = base;
  m.roughness = roughness;
  m.metallic = metallic;
  m.emissive = emissive;
  return m;
}

// The palette of the street at dusk.
const Material kAsphalt = material("Asphalt", {0.16f, 0.16f, 0.18f});
const Material kMarking = material("Road_Marking", {0.85f, 0.82f, 0.7f});
const Material kPavement = material("Pavement", {0.45f, 0.44f, 0.42f});
const Material kKerb = material("Kerb", {0.58f, 0.58f, 0.56f});
const Material kFacade = material("Facade", {1, 1, 1});  // tinted per house by vertex colours
const Material kWindowDark = material("Window_Dark", {0.08f, 0.1f, 0.14f}, 0.2f, 0.1f);
const Material kWindowLit = material("Window_Lit", {1, 0.8f, 0.45f}, 0.5f, 0, {1, 0.72f, 0.32f});
const Material kFrame = material("Window_Frame", {0.85f, 0.84f, 0.8f});
const Material kDoor = material("Door", {0.3f, 0.18f, 0.1f});
const Material kRoof = material("Roof", {0.22f, 0.13f, 0.11f});
const Material kGlass = material("Car_Glass", {0.1f, 0.12f, 0.16f}, 0.1f, 0.3f);
const Material kTyre = material("Tyre", {0.05f, 0.05f, 0.05f});
const Material kCrate = material("Crate_Wood", {0.55f, 0.38f, 0.2f});
const Material kCrateBand = material("Crate_Band", {0.33f, 0.21f, 0.1f});
const Material kFence = material("Fence_Wood", {0.4f, 0.3f, 0.2f});
const Material kBarrel = material("Barrel_Red", {0.75f, 0.08f, 0.05f}, 0.5f, 0.6f);
const Material kHazardYellow = material("Hazard_Yellow", {0.95f, 0.75f, 0.05f}, 0.6f);
const Material kHazardBlack = material("Hazard_Black", {0.05f, 0.05f, 0.05f}, 0.6f);
const Material kLampMetal = material("Lamp_Metal", {0.12f, 0.12f, 0.13f}, 0.4f, 0.8f);
const Material kLampGlow = material("Lamp_Glow", {1, 0.9f, 0.6f}, 0.5f, 0, {1, 0.85f, 0.5f});

// Collects triangles into one part per material. Every face is flat (its own corners), which is
// what gives the low-poly look.
class Shapes {
 public:
  // A box around `center` (before `rotation`, which turns it about that centre).
  void box(const Material& m, Vec3 center, Vec3 size, Quat rotation = {}, Color tint = {}) {
    const Vec3 h = size * 0.5f;
    auto corner = [&](float x, float y, float z) { return center + rotation * Vec3{x * h.x, y * h.y, z * h.z}; };
    for (int axis = 0; axis < 3; ++axis)
      for (float s : {-1.0f, 1.0f}) {
        // The four corners of the face whose normal is s along `axis`.
        Vec3 c[4];
        const float u[4] = {-1, 1, 1, -1}, v[4] = {-1, -1, 1, 1};
        for (int i = 0; i < 4; ++i) {
          if (axis == 0) c[i] = corner(s, u[i], v[i]);
          if (axis == 1) c[i] = corner(u[i], s, v[i]);
          if (axis == 2) c[i] = corner(u[i], v[i], s);
        }
        Vec3 n = rotation * Vec3{axis == 0 ? s : 0, axis == 1 ? s : 0, axis == 2 ? s : 0};
        quad(m, c[0], c[1], c[2], c[3], n, tint);
      }
  }

  // An upright cylinder of `sides` flat faces standing on `base` (before `rotation`, which
  // turns it about the base).
  void cylinder(const Material& m, Vec3 base, float radius, float height, int sides, Quat rotation = {},
                const Material* alternate = nullptr) {
    auto at = [&](float angle, float y) {
      return base + rotation * Vec3{radius * std::cos(angle), y, radius * std::sin(angle)};
    };
    const Vec3 top = base + rotation * Vec3{0, height, 0};
    for (int i = 0; i < sides; ++i) {
      const float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
      const float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(sides);
      const float mid = (a0 + a1) / 2;
      const Material& side = alternate && i % 2 ? *alternate : m;
      quad(side, at(a0, 0), at(a1, 0), at(a1, height), at(a0, height), rotation * Vec3{std::cos(mid), 0, std::sin(mid)},
           {});
      triangle(m, top, at(a0, height), at(a1, height), rotation * Vec3{0, 1, 0}, {});
      triangle(m, base, at(a1, 0), at(a0, 0), rotation * Vec3{0, -1, 0}, {});
    }
  }

  // A gable roof: a prism whose triangular ends face ±x, ridge along x at the top of `size`.
  void gable(const Material& m, Vec3 center, Vec3 size) {
    const Vec3 h = size * 0.5f;
    for (float s : {-1.0f, 1.0f}) {
      const float x = center.x + s * h.x;
      const Vec3 a{x, center.y - h.y, center.z - h.z}, b{x, center.y - h.y, center.z + h.z}, c{x, center.y + h.y, center.z};
      triangle(m, a, b, c, {s, 0, 0}, {});
    }
    const Vec3 l0{center.x - h.x, center.y - h.y, center.z - h.z}, l1{center.x + h.x, center.y - h.y, center.z - h.z};
    const Vec3 f0{center.x - h.x, center.y - h.y, center.z + h.z}, f1{center.x + h.x, center.y - h.y, center.z + h.z};
    const Vec3 r0{center.x - h.x, center.y + h.y, center.z}, r1{center.x + h.x, center.y + h.y, center.z};
    quad(m, l0, l1, r1, r0, Vec3{0, h.z, -h.y}, {});
    quad(m, f0, f1, r1, r0, Vec3{0, h.z, h.y}, {});
    quad(m, l0, l1, f1, f0, {0, -1, 0}, {});
  }

  Mesh mesh(std::string name) {
    Mesh out;
    out.name = std::move(name);
    for (auto& p : parts_) {
      bool tinted = false;
      for (const Color& c : p.colors) tinted = tinted || !(c == Color{});
      if (!tinted) p.colors.clear();
      out.parts.push_back(std::move(p));
    }
    parts_.clear();
    return out;
  }

 private:
  MeshPart& part(const Material& m) {
    for (auto& p : parts_)
      if (p.material == m) return p;
    parts_.emplace_back().material = m;
    return parts_.back();
  }

  // One flat triangle facing `outward` (its corners are reordered when they wind the other way).
  void triangle(const Material& m, Vec3 a, Vec3 b, Vec3 c, Vec3 outward, Color tint) {
    a = snap(a), b = snap(b), c = snap(c);
    if (Vec3::dot(Vec3::cross(b - a, c - a), outward) < 0) std::swap(b, c);
    const Vec3 n = snap(Vec3::cross(b - a, c - a).normalized());
    MeshPart& p = part(m);
    for (Vec3 v : {a, b, c}) {
      p.indices.push_back(static_cast<uint32_t>(p.positions.size()));
      p.positions.push_back(v);
      p.normals.push_back(n);
      p.colors.push_back(tint);
    }
  }

  // A flat quad a-b-c-d (in order round its edge) facing `outward`, as two triangles sharing
  // their corners.
  void quad(const Material& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward, Color tint) {
    a = snap(a), b = snap(b), c = snap(c), d = snap(d);
    if (Vec3::dot(Vec3::cross(b - a, c - a), outward) < 0) std::swap(b, d);
    const Vec3 n = snap(Vec3::cross(b - a, c - a).normalized());
    MeshPart& p = part(m);
    const auto first = static_cast<uint32_t>(p.positions.size());
    for (Vec3 v : {a, b, c, d}) {
      p.positions.push_back(v);
      p.normals.push_back(n);
      p.colors.push_back(tint);
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) p.indices.push_back(first + i);
  }

  std::vector<MeshPart> parts_;
};

// Nodes and meshes of one model being built.
class Builder {
 public:
  explicit Builder(std::string name) { model_.name = std::move(name); }

  int mesh(Mesh m) {
    model_.meshes.push_back(std::make_shared<const Mesh>(std::move(m)));
    return static_cast<int>(model_.meshes.size() - 1);
  }

  // A node under `parent` (-1: a root) at `position`, turned by `yaw` degrees (positive: right).
  int node(std::string name, int parent, Vec3 position = {}, float yaw = 0, int mesh = -1) {
    ModelNode n;
    n.name = std::move(name);
    n.parent = parent;
    n.translation = snap(position);
    if (yaw != 0) n.rotation = Quat::euler({0, yaw, 0});
    n.mesh = mesh;
    const int index = static_cast<int>(model_.nodes.size());
    model_.nodes.push_back(std::move(n));
    if (parent < 0) model_.roots.push_back(index);
    else model_.nodes[static_cast<size_t>(parent)].children.push_back(index);
    return index;
  }
  // A node whose mesh is static collision geometry.
  int solid(std::string name, int parent, Vec3 position, float yaw, int mesh) {
    const int n = node(std::move(name), parent, position, yaw, mesh);
    model_.nodes[static_cast<size_t>(n)].static_collider = true;
    return n;
  }
  void tag(int node, std::string tag) { model_.nodes[static_cast<size_t>(node)].tag = std::move(tag); }

  Model take() { return std::move(model_); }

 private:
  Model model_;
};

// ---------------------------------------------------------------------------------------------
// The level: a street at dusk. The player stands at the origin looking down the street (+z);
// the road runs from z -10 to 64 between house fronts at x = ±7.5.

constexpr float kRoadHalf = 4;      // the road, x -4..4
constexpr float kFrontLine = 7.5f;  // house fronts; the pavements lie between
constexpr float kStreetStart = -10, kStreetEnd = 64;

Mesh ground() {
  Shapes s;
  const float length = kStreetEnd - kStreetStart, mid = (kStreetStart + kStreetEnd) / 2;
  s.box(kAsphalt, {0, -0.05f, mid}, {2 * kRoadHalf, 0.1f, length});
  for (float side : {-1.0f, 1.0f}) {
    const float width = kFrontLine - kRoadHalf;
    s.box(kPavement, {side * (kRoadHalf + width / 2), 0.0f, mid}, {width, 0.3f, length});
    s.box(kKerb, {side * (kRoadHalf + 0.12f), 0.005f, mid}, {0.24f, 0.31f, length});
  }
  for (float z = kStreetStart + 1; z + 2 <= kStreetEnd; z += 5) s.box(kMarking, {0, 0.005f, z + 1}, {0.15f, 0.01f, 2});
  // Darker patches where the road was mended.
  const Color patch{0.75f, 0.75f, 0.78f};
  s.box(kAsphalt, {-1.8f, 0.004f, 14}, {2.2f, 0.01f, 3.1f}, {}, patch);
  s.box(kAsphalt, {2.1f, 0.004f, 29}, {1.6f, 0.01f, 2.4f}, {}, patch);
  s.box(kAsphalt, {-0.6f, 0.004f, 41}, {2.8f, 0.01f, 1.9f}, {}, patch);
  return s.mesh("Ground");
}

// A house front in its own frame: the facade at z = 0 faces +z, the body goes back to -depth,
// the width runs along x. `lit` picks which windows glow, one bit per window.
Mesh house(const std::string& name, float width, float depth, int floors, Color tint, unsigned lit, float door_x) {
  Shapes s;
  constexpr float kFloor = 3;
  const float height = kFloor * static_cast<float>(floors) + 0.4f;
  s.box(kFacade, {0, height / 2, -depth / 2}, {width, height, depth}, {}, tint);
  s.box(kFacade, {0, height + 0.1f, 0.1f}, {width + 0.3f, 0.2f, 0.4f}, {}, Color{tint.r * 0.8f, tint.g * 0.8f, tint.b * 0.8f, 1});
  s.gable(kRoof, {0, height + 1.3f, -depth / 2}, {width + 0.4f, 2.6f, depth + 0.6f});
  const int columns = std::max(2, static_cast<int>(width / 2.6f));
  int window = 0;
  for (int f = 0; f < floors; ++f)
    for (int c = 0; c < columns; ++c, ++window) {
      const float x = -width / 2 + width * (static_cast<float>(c) + 0.5f) / static_cast<float>(columns);
      if (f == 0 && std::abs(x - door_x) < 1.3f) continue;  // the door's place
      const float y = kFloor * static_cast<float>(f) + 1.7f;
      s.box(kFrame, {x, y, 0.03f}, {1.35f, 1.6f, 0.06f});
      s.box((lit >> window) & 1u ? kWindowLit : kWindowDark, {x, y, 0.07f}, {1.1f, 1.35f, 0.04f});
    }
  s.box(kFrame, {door_x, 1.15f, 0.03f}, {1.35f, 2.3f, 0.06f});
  s.box(kDoor, {door_x, 1.1f, 0.07f}, {1.1f, 2.2f, 0.05f});
  s.box(kPavement, {door_x, 0.08f, 0.35f}, {1.6f, 0.16f, 0.7f});  // the front step
  return s.mesh(name);
}

// A parked car in its own frame: length along z, wheels on the ground.
Mesh car(const std::string& name, Color paint) {
  Shapes s;
  const Material body = material("Car_Paint_" + name, paint, 0.35f, 0.5f);
  s.box(body, {0, 0.7f, 0}, {1.8f, 0.75f, 4.2f});
  s.box(body, {0, 1.35f, -0.25f}, {1.6f, 0.55f, 2.2f});
  s.box(kGlass, {0, 1.36f, -0.25f}, {1.64f, 0.4f, 1.9f});
  const Quat axle = Quat::angle_axis(90, {0, 0, 1});  // wheels turn about x
  for (float x : {-0.8f, 0.8f})
    for (float z : {-1.35f, 1.35f}) s.cylinder(kTyre, {x + 0.12f, 0.34f, z}, 0.34f, 0.24f, 10, axle);
  return s.mesh(name);
}

Mesh crate() {
  Shapes s;
  s.box(kCrate, {0, 0.45f, 0}, {0.9f, 0.9f, 0.9f});
  for (float y : {0.08f, 0.82f}) s.box(kCrateBand, {0, y, 0}, {0.94f, 0.1f, 0.94f});
  return s.mesh("Crate");
}

// A fence along x from 0 to `length`: posts and two rails.
Mesh fence(const std::string& name, float length) {
  Shapes s;
  const int posts = static_cast<int>(std::ceil(length / 1.2f)) + 1;
  for (int i = 0; i < posts; ++i) {
    const float x = length * static_cast<float>(i) / static_cast<float>(posts - 1);
    s.box(kFence, {x, 0.65f, 0}, {0.12f, 1.3f, 0.12f});
  }
  for (float y : {0.45f, 1.05f}) s.box(kFence, {length / 2, y, 0.08f}, {length, 0.14f, 0.04f});
  return s.mesh(name);
}

// An oil drum, red, with a yellow-and-black hazard band so it reads as explosive.
Mesh barrel() {
  Shapes s;
  s.cylinder(kBarrel, {0, 0, 0}, 0.3f, 0.9f, 14);
  s.cylinder(kHazardYellow, {0, 0.36f, 0}, 0.305f, 0.18f, 14, {}, &kHazardBlack);
  for (float y : {0.12f, 0.74f}) s.cylinder(kBarrel, {0, y, 0}, 0.315f, 0.04f, 14);
  return s.mesh("Barrel");
}

// A street lamp: a pole with an arm reaching over the road (+x in its own frame) and a glowing head.
Mesh street_lamp() {
  Shapes s;
  s.cylinder(kLampMetal, {0, 0, 0}, 0.09f, 5, 8);
  s.box(kLampMetal, {0.6f, 4.95f, 0}, {1.3f, 0.08f, 0.08f});
  s.box(kLampMetal, {1.2f, 4.85f, 0}, {0.45f, 0.14f, 0.3f});
  s.box(kLampGlow, {1.2f, 4.76f, 0}, {0.36f, 0.04f, 0.22f});
  return s.mesh("Street_Lamp");
}

Mesh backdrop() {
  // The block that closes the far end of the street.
  return house("Backdrop", 2 * kFrontLine + 8, 6, 4, {0.42f, 0.4f, 0.46f, 1}, 0b0101'0010'1001'0100'0110u, 0);
}

// A node turned to face the player's spot from `p`.
float yaw_toward_origin(Vec3 p) { return std::atan2(-p.x, -p.z) * 180 / kPi; }

Model level() {
  Builder b("level");
  b.solid("Ground", -1, {}, 0, b.mesh(ground()));

  struct House {
    float z, width, depth;
    int floors;
    Color tint;
    unsigned lit;
    float door;
  };
  const Color brick{0.52f, 0.24f, 0.18f, 1}, beige{0.74f, 0.66f, 0.52f, 1}, slate{0.46f, 0.5f, 0.55f, 1},
      green{0.4f, 0.5f, 0.42f, 1}, ochre{0.7f, 0.52f, 0.3f, 1};
  const std::vector<House> left = {{-4, 9, 7, 2, beige, 0b0010, -2.2f}, {6, 10, 8, 3, brick, 0b100100, 2.5f},
                                   {16.5f, 10, 7, 2, slate, 0b0101, 0},  {27, 10, 8, 3, green, 0b010010, -2.5f},
                                   {37.5f, 10, 7, 2, ochre, 0b1000, 2.5f}, {48, 10, 8, 3, brick, 0b001100, 0},
                                   {58.5f, 10, 7, 2, beige, 0b0110, -2.5f}};
  const std::vector<House> right = {{-3, 11, 7, 3, slate, 0b000110, 2.5f}, {8, 10, 8, 2, ochre, 0b0100, -2.5f},
                                    {18.5f, 10, 7, 3, beige, 0b101000, 0}, {29, 10, 8, 2, brick, 0b1001, 2.5f},
                                    {39.5f, 10, 7, 3, green, 0b010001, -2.5f}, {50, 10, 8, 2, slate, 0b0010, 0},
                                    {60, 8, 7, 3, brick, 0b100010, 2}};
  for (int side = 0; side < 2; ++side) {
    const bool is_left = side == 0;
    const int group = b.node(is_left ? "Houses_Left" : "Houses_Right", -1);
    const auto& row = is_left ? left : right;
    for (size_t i = 0; i < row.size(); ++i) {
      const House& h = row[i];
      const std::string name = std::string(is_left ? "House_L" : "House_R") + std::to_string(i + 1);
      // Left fronts face +x (yaw 90), right fronts face -x (yaw -90).
      b.solid(name, group, {is_left ? -kFrontLine : kFrontLine, 0, h.z}, is_left ? 90.0f : -90.0f,
              b.mesh(house(name, h.width, h.depth, h.floors, h.tint, h.lit, h.door)));
    }
  }
  b.solid("Backdrop", -1, {0, 0, kStreetEnd + 0.5f}, 180, b.mesh(backdrop()));

  const int cars = b.node("Cars", -1);
  struct Parked {
    Vec3 at;
    float yaw;
    Color paint;
  };
  const std::vector<Parked> parked = {{{-2.9f, 0, 9}, 0, {0.55f, 0.08f, 0.07f, 1}},
                                      {{2.9f, 0, 16}, 180, {0.12f, 0.2f, 0.45f, 1}},
                                      {{-2.9f, 0, 27}, 3, {0.8f, 0.8f, 0.78f, 1}},
                                      {{2.9f, 0, 34}, 178, {0.2f, 0.35f, 0.25f, 1}},
                                      {{-2.9f, 0, 46}, 0, {0.75f, 0.6f, 0.15f, 1}}};
  for (size_t i = 0; i < parked.size(); ++i) {
    const std::string name = "Car_" + std::to_string(i + 1);
    b.solid(name, cars, parked[i].at, parked[i].yaw, b.mesh(car(name, parked[i].paint)));
  }

  const int crates = b.node("Crates", -1);
  const int crate_mesh = b.mesh(crate());
  const std::vector<std::pair<Vec3, float>> crate_spots = {
      {{2.0f, 0, 10.8f}, 0}, {{3.0f, 0, 11.3f}, 15}, {{2.5f, 0.9f, 11.0f}, 40}, {{-0.9f, 0, 19.6f}, 8}, {{-0.2f, 0, 20.5f}, -20}};
  for (size_t i = 0; i < crate_spots.size(); ++i)
    b.solid("Crate_" + std::to_string(i + 1), crates, crate_spots[i].first, crate_spots[i].second, crate_mesh);

  // Fences across half the road each, so a zombie coming down the street has to go round.
  b.solid("Fence_1", -1, {-kRoadHalf, 0, 22}, 0, b.mesh(fence("Fence_1", kRoadHalf - 1.2f)));
  b.solid("Fence_2", -1, {0.8f, 0, 38}, 0, b.mesh(fence("Fence_2", kRoadHalf - 0.8f)));

  const int barrels = b.node("Barrels", -1);
  const int barrel_mesh = b.mesh(barrel());
  const std::vector<Vec3> barrel_spots = {{-1.6f, 0, 12.5f}, {1.2f, 0, 24}, {-1.0f, 0, 31}, {3.4f, 0, 42}};
  for (size_t i = 0; i < barrel_spots.size(); ++i)
    b.tag(b.solid("Barrel_" + std::to_string(i + 1), barrels, barrel_spots[i], 0, barrel_mesh), "Barrel");

  const int lamps = b.node("Street_Lamps", -1);
  const int lamp_mesh = b.mesh(street_lamp());
  const std::vector<float> lamp_z = {8, 18, 28, 38, 48, 58};
  for (size_t i = 0; i < lamp_z.size(); ++i) {
    const bool left_side = i % 2 == 0;
    // The arm reaches over the road: yaw 0 points it +x, 180 points it -x.
    b.solid("Street_Lamp_" + std::to_string(i + 1), lamps, {left_side ? -4.5f : 4.5f, 0.15f, lamp_z[i]},
            left_side ? 0.0f : 180.0f, lamp_mesh);
  }

  // The places the game looks up by name.
  const int points = b.node("Points", -1);
  b.node("Player_Point", points, {0, 0, 0});
  b.node("Death_Point_OJ", points, {0, 0, 2});
  b.node("Zombie_LookAt_OJ", points, {0, 0, 0});
  const std::vector<Vec3> respawns = {{-5.8f, 0.15f, 30}, {5.8f, 0.15f, 26}, {0, 0, 40},
                                      {-5.8f, 0.15f, 37}, {5.8f, 0.15f, 43}, {0.5f, 0, 33}};
  for (size_t i = 0; i < respawns.size(); ++i)
    b.node("Respawn_Point_" + std::to_string(i + 1), points, respawns[i], yaw_toward_origin(respawns[i]));
  return b.take();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
    std::fprintf(stderr, "usage: make-models [OUTPUT_DIR]   (default: assets/models)\n");
    return 2;
  }
  const std::filesystem::path dir = argc == 2 ? argv[1] : "assets/models";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make-models: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }
  const std::vector<std::function<Model()>> models = {level};
  for (const auto& make : models) {
    const Model m = make();
    const std::filesystem::path path = dir / (m.name + ".glb");
    if (ud::Status s = ud::write_model(m, path.string()); !s) {
      std::fprintf(stderr, "make-models: %s\n", s.reason().c_str());
      return 1;
    }
    size_t triangles = 0;
    for (const auto& mesh : m.meshes) triangles += mesh->triangle_count();
    std::printf("%-8s %4zu nodes %3zu meshes %6zu triangles %8ju bytes\n", m.name.c_str(), m.nodes.size(),
                m.meshes.size(), triangles, static_cast<uintmax_t>(std::filesystem::file_size(path)));
  }
  return 0;
}
