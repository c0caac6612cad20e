// Builds the game's low-poly models out of boxes, cylinders and prisms and writes them as glTF
// binary files. Usage: make-models [OUTPUT_DIR] (default assets/models). Same bytes every run.
#include <algorithm>
#include <array>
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

#include "content/weapon_models.h"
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

  // A box whose top face (+y, before `rotation`) is `top_x` times as wide and `top_z` times as
  // deep as its bottom: limbs and torsos that narrow.
  void tapered(const Material& m, Vec3 center, Vec3 size, float top_x, float top_z, Quat rotation = {}) {
    const Vec3 h = size * 0.5f;
    auto corner = [&](int i) {
      const bool top = i & 2;
      return center + rotation * Vec3{(i & 1 ? 1 : -1) * h.x * (top ? top_x : 1), (top ? 1 : -1) * h.y,
                                      (i & 4 ? 1 : -1) * h.z * (top ? top_z : 1)};
    };
    // Corners by bit (1: +x, 2: +y, 4: +z), each face round its edge.
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
      const Vec3 a = corner(f[0]), b = corner(f[1]), c = corner(f[2]), d = corner(f[3]);
      quad(m, a, b, c, d, (a + b + c + d) * 0.25f - center, {});
    }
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
  void rotate(int node, Quat rotation) { model_.nodes[static_cast<size_t>(node)].rotation = rotation; }
  void scale(int node, Vec3 scale) { model_.nodes[static_cast<size_t>(node)].scale = snap(scale); }
  void clip(ud::AnimationClip clip) { model_.clips.push_back(std::move(clip)); }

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


// ---------------------------------------------------------------------------------------------
// The zombie kinds: zombie_<kind>.glb. Each is a figure of rigid parts, one mesh on each bone of
// an 18-node tree (Root, Hips, Spine, Chest, Neck, Head, UpperArm/LowerArm/Hand and
// UpperLeg/LowerLeg/Foot, _L and _R), no skinning. It faces +z with its feet on y = 0 under the
// root; the clips turn the bones and move the hips, never the root, which the navigation agent
// moves. Left is -x.
//
// Named nodes the game looks up:
//   "Hit_Point_<Part>"  a body part that shots can hit: Head, Chest, Belly (belly and pelvis),
//                       UpperArm_L/_R, LowerArm_L/_R (with the hand), UpperLeg_L/_R and
//                       LowerLeg_L/_R (with the foot). A leaf under the bone it follows, without
//                       a mesh. Its hit box is the unit cube of its own space: centred on the
//                       node, and its full size along x, y and z is the node's scale.
//   "LookAt_OJ"         on the chest: the point the off-screen arrow tracks.
// Clips, by the animator's state names: walk1-3 (loops: the last key is the first), attack1-3
// (the blow lands 0.7 s into attack1 and attack2 and 1.0 s into attack3), damage1-2,
// Flashbang_damage1-2, die1-3 (the last key is the pose lying on the ground).

enum Bone : int {
  kHips, kSpine, kChest, kNeck, kHead,
  kUpperArmL, kLowerArmL, kHandL, kUpperArmR, kLowerArmR, kHandR,
  kUpperLegL, kLowerLegL, kFootL, kUpperLegR, kLowerLegR, kFootR,
  kBones
};
constexpr int kRight = 3;  // a right-side bone is its left twin plus this
const char* const kBoneNames[kBones] = {"Hips",       "Spine",      "Chest",      "Neck",       "Head",
                                        "UpperArm_L", "LowerArm_L", "Hand_L",     "UpperArm_R", "LowerArm_R",
                                        "Hand_R",     "UpperLeg_L", "LowerLeg_L", "Foot_L",     "UpperLeg_R",
                                        "LowerLeg_R", "Foot_R"};
// -1: under the root.
constexpr int kParent[kBones] = {-1,         kHips,      kSpine, kChest,     kNeck,      kChest,
                                 kUpperArmL, kLowerArmL, kChest, kUpperArmR, kLowerArmR, kHips,
                                 kUpperLegL, kLowerLegL, kHips,  kUpperLegR, kLowerLegR};

enum class Build { Walker, Runner, Brute, Crawler, Hazmat };

struct Palette {
  Material skin, flesh, blood, top, bottom, shoes, hair, gear;
};

const Material kZombieEyes = material("Zombie_Eyes", {0.85f, 0.8f, 0.45f}, 0.4f, 0, {0.5f, 0.42f, 0.12f});
const Material kZombieMouth = material("Zombie_Mouth", {0.07f, 0.02f, 0.02f});
const Material kZombieBone = material("Zombie_Bone", {0.62f, 0.58f, 0.46f}, 0.7f);

Palette palette(Build build) {
  // Linear colours, dim and muddy: at dusk they read as rot and dirt.
  const Material blood = material("Zombie_Blood", {0.22f, 0.015f, 0.015f}, 0.4f);
  const Material flesh = material("Zombie_Flesh", {0.42f, 0.07f, 0.06f}, 0.6f);
  switch (build) {
    case Build::Walker:
      return {material("Walker_Skin", {0.3f, 0.36f, 0.23f}), flesh, blood,
              material("Walker_Shirt", {0.26f, 0.13f, 0.09f}), material("Walker_Jeans", {0.11f, 0.14f, 0.22f}),
              material("Walker_Shoes", {0.07f, 0.05f, 0.04f}), material("Walker_Hair", {0.06f, 0.05f, 0.04f}),
              material("Walker_Belt", {0.1f, 0.07f, 0.05f})};
    case Build::Runner:
      return {material("Runner_Skin", {0.42f, 0.46f, 0.43f}), flesh, blood,
              material("Runner_Vest", {0.32f, 0.32f, 0.33f}), material("Runner_Shorts", {0.07f, 0.08f, 0.12f}),
              material("Runner_Sneakers", {0.45f, 0.44f, 0.4f}), material("Runner_Hair", {0.2f, 0.12f, 0.06f}),
              material("Runner_Stripe", {0.55f, 0.45f, 0.1f})};
    case Build::Brute:
      return {material("Brute_Skin", {0.33f, 0.27f, 0.3f}), flesh, blood,
              material("Brute_Dungarees", {0.12f, 0.18f, 0.14f}), material("Brute_Dungarees", {0.12f, 0.18f, 0.14f}),
              material("Brute_Boots", {0.14f, 0.08f, 0.04f}), material("Brute_Stitches", {0.05f, 0.04f, 0.04f}),
              material("Brute_Buckle", {0.5f, 0.45f, 0.3f}, 0.4f, 0.8f)};
    case Build::Crawler:
      return {material("Crawler_Skin", {0.38f, 0.35f, 0.21f}), flesh, blood,
              material("Crawler_Gown", {0.33f, 0.4f, 0.42f}), material("Crawler_Gown", {0.33f, 0.4f, 0.42f}),
              material("Crawler_Skin", {0.38f, 0.35f, 0.21f}), material("Crawler_Hair", {0.16f, 0.15f, 0.13f}),
              material("Crawler_Band", {0.7f, 0.7f, 0.66f})};
    case Build::Hazmat:
      break;
  }
  return {material("Hazmat_Skin", {0.28f, 0.34f, 0.24f}), flesh, blood,
          material("Hazmat_Suit", {0.55f, 0.4f, 0.05f}, 0.7f), material("Hazmat_Suit", {0.55f, 0.4f, 0.05f}, 0.7f),
          material("Hazmat_Rubber", {0.04f, 0.04f, 0.04f}, 0.5f), material("Hazmat_Visor", {0.05f, 0.08f, 0.1f}, 0.1f, 0.4f),
          material("Hazmat_Metal", {0.35f, 0.36f, 0.38f}, 0.4f, 0.8f)};
}

struct Body {
  std::string kind;   // the file is zombie_<kind>.glb
  std::string title;  // mesh names: "Walker_Chest"
  Build build;
  // Lengths joint to joint, in world units: the foot's height, shin, thigh, the hip joints to the
  // spine, belly, chest, neck, head, and the arm's three parts.
  float ankle, shin, thigh, pelvis, belly, chest, neck, head, upper_arm, forearm, hand;
  // Widths (x) and depths (z): hips, waist, chest below the arms, shoulders, chest and belly
  // depth, arm and leg thickness, head width.
  float hip_w, waist_w, chest_w, shoulder_w, torso_d, belly_d, arm_t, leg_t, head_w;
  // The walk: seconds per cycle of two steps, and degrees the thighs swing either way.
  float cycle, stride;
};

// The kinds side by side: a player tells them apart by their outline before their colours.
std::vector<Body> zombie_bodies() {
  return {
      {"walker", "Walker", Build::Walker, 0.08f, 0.4f, 0.41f, 0.1f, 0.18f, 0.3f, 0.07f, 0.25f, 0.29f, 0.26f, 0.15f,
       0.34f, 0.3f, 0.34f, 0.44f, 0.22f, 0.23f, 0.09f, 0.13f, 0.19f, 1.5f, 18},
      {"runner", "Runner", Build::Runner, 0.07f, 0.45f, 0.46f, 0.09f, 0.19f, 0.3f, 0.09f, 0.24f, 0.32f, 0.3f, 0.15f,
       0.27f, 0.21f, 0.26f, 0.35f, 0.15f, 0.14f, 0.062f, 0.092f, 0.17f, 0.72f, 34},
      {"brute", "Brute", Build::Brute, 0.1f, 0.46f, 0.5f, 0.14f, 0.27f, 0.4f, 0.08f, 0.27f, 0.38f, 0.36f, 0.21f, 0.54f,
       0.6f, 0.64f, 0.84f, 0.38f, 0.5f, 0.17f, 0.22f, 0.23f, 1.9f, 14},
      {"crawler", "Crawler", Build::Crawler, 0.07f, 0.38f, 0.4f, 0.09f, 0.18f, 0.29f, 0.07f, 0.24f, 0.3f, 0.27f,
       0.15f, 0.31f, 0.26f, 0.31f, 0.4f, 0.2f, 0.19f, 0.08f, 0.115f, 0.18f, 1.8f, 0},
      {"hazmat", "Hazmat", Build::Hazmat, 0.1f, 0.4f, 0.42f, 0.11f, 0.19f, 0.31f, 0.06f, 0.27f, 0.29f, 0.27f, 0.15f,
       0.4f, 0.38f, 0.42f, 0.52f, 0.3f, 0.3f, 0.13f, 0.17f, 0.26f, 1.4f, 17},
  };
}

// Where each bone sits in its parent's space, standing straight.
std::array<Vec3, kBones> joints(const Body& b) {
  std::array<Vec3, kBones> at{};
  at[kHips] = {0, b.ankle + b.shin + b.thigh + 0.04f, 0};
  at[kSpine] = {0, b.pelvis, 0};
  at[kChest] = {0, b.belly, 0};
  at[kNeck] = {0, b.chest, 0};
  at[kHead] = {0, b.neck, 0};
  for (int side = 0; side < 2; ++side) {
    const int o = side * kRight;
    const float x = side ? 1.0f : -1.0f;
    at[kUpperArmL + o] = {x * (b.shoulder_w - b.arm_t) / 2, b.chest - b.arm_t * 0.6f, 0};
    at[kLowerArmL + o] = {0, -b.upper_arm, 0};
    at[kHandL + o] = {0, -b.forearm, 0};
    at[kUpperLegL + o] = {x * (b.hip_w / 2 - b.leg_t / 2 - 0.01f), -0.04f, 0};
    at[kLowerLegL + o] = {0, -b.thigh, 0};
    at[kFootL + o] = {0, -b.shin, 0};
  }
  return at;
}

// The crawler has lost its right leg below the knee.
bool stump(const Body& b, int bone) { return b.build == Build::Crawler && (bone == kLowerLegR || bone == kFootR); }

// The mesh on one bone, in the bone's space: limbs hang down -y from their joint, the torso and
// head rise up +y.
Mesh bone_mesh(const Body& b, int bone) {
  const Palette p = palette(b.build);
  const Build k = b.build;
  const bool right = (bone >= kUpperArmR && bone <= kHandR) || bone >= kUpperLegR;
  const float out = right ? 1.0f : -1.0f;  // +x on the right side, -x on the left: outward
  const float front_belly = b.belly_d / 2, front_chest = b.torso_d / 2;
  const float hw = b.head_w;
  Shapes s;
  switch (bone) {
    case kHips:
      s.tapered(p.bottom, {0, (b.pelvis - 0.1f) / 2, 0}, {b.hip_w, b.pelvis + 0.1f, std::max(b.torso_d, b.belly_d * 0.9f)},
                b.waist_w / b.hip_w, 1);
      if (k == Build::Walker || k == Build::Hazmat)
        s.box(p.gear, {0, b.pelvis - 0.03f, 0}, {b.waist_w * 1.02f + 0.02f, 0.045f, b.torso_d + 0.02f});
      break;
    case kSpine: {
      const Vec3 core{0, b.belly / 2, 0}, size{b.waist_w, b.belly + 0.02f, b.belly_d};
      if (k == Build::Brute) {
        s.tapered(p.skin, core, size, b.chest_w / b.waist_w, 0.85f);
        // The dungarees' bib over a bare, swollen belly, torn open on one side.
        s.box(p.bottom, {0.04f, b.belly * 0.3f, front_belly + 0.006f}, {b.waist_w * 0.6f, b.belly * 0.6f, 0.02f});
        s.box(p.flesh, {-b.waist_w * 0.32f, b.belly * 0.55f, front_belly - 0.01f}, {0.1f, 0.12f, 0.04f});
        for (int i = 0; i < 4; ++i)
          s.box(p.hair, {-b.waist_w * 0.32f + 0.02f * static_cast<float>(i - 1), b.belly * 0.55f, front_belly + 0.01f},
                {0.008f, 0.15f, 0.01f});
        break;
      }
      s.tapered(p.skin, core, size, b.chest_w / b.waist_w, 1);
      s.tapered(p.top, {0, b.belly / 2 + 0.01f, 0}, {b.waist_w + 0.025f, b.belly, b.belly_d + 0.025f},
                (b.chest_w + 0.02f) / (b.waist_w + 0.025f), 1);
      // Torn open over the belly: skin and a wound through the hole.
      s.box(p.skin, {0.05f, b.belly * 0.4f, front_belly + 0.016f}, {b.waist_w * 0.4f, b.belly * 0.5f, 0.01f});
      s.box(p.flesh, {0.06f, b.belly * 0.38f, front_belly + 0.022f}, {b.waist_w * 0.2f, b.belly * 0.2f, 0.008f});
      if (k != Build::Hazmat) {
        // A ragged hem: strips of cloth of uneven length.
        const float hem = k == Build::Crawler ? 0.32f : 0.09f;
        for (int i = 0; i < 4; ++i) {
          const float x = b.waist_w * (-0.38f + 0.25f * static_cast<float>(i));
          const float len = hem * (0.5f + 0.5f * static_cast<float>((i * 7) % 4) / 3);
          s.box(p.top, {x, -len / 2 + 0.01f, front_belly + 0.004f}, {b.waist_w * 0.2f, len, 0.02f});
          s.box(p.top, {-x, -len / 2 + 0.01f, -front_belly - 0.004f}, {b.waist_w * 0.2f, len * 0.8f, 0.02f});
        }
      }
      break;
    }
    case kChest: {
      const Vec3 core{0, b.chest / 2, 0}, size{b.chest_w, b.chest, b.torso_d};
      const float taper = b.shoulder_w / b.chest_w;
      if (k == Build::Brute) {
        s.tapered(p.skin, core, size, taper, 1);
        s.box(p.bottom, {0, b.chest * 0.22f, front_chest + 0.008f}, {b.chest_w * 0.55f, b.chest * 0.44f, 0.02f});
        for (float x : {-1.0f, 1.0f}) {
          // Straps over the shoulders, one torn loose.
          s.box(p.bottom, {x * b.chest_w * 0.22f, b.chest * 0.7f, front_chest + 0.01f}, {0.07f, b.chest * 0.6f, 0.02f},
                Quat::angle_axis(x * 6, {0, 0, 1}));
          s.box(p.gear, {x * b.chest_w * 0.22f, b.chest * 0.44f, front_chest + 0.022f}, {0.06f, 0.05f, 0.01f});
        }
        s.box(p.flesh, {b.chest_w * 0.25f, b.chest * 0.62f, front_chest + 0.004f}, {0.12f, 0.09f, 0.02f});
        break;
      }
      s.tapered(p.top, core, size, taper, 1);
      if (k == Build::Runner) {
        // A vest: bare shoulders.
        for (float x : {-1.0f, 1.0f})
          s.box(p.skin, {x * (b.shoulder_w / 2 - 0.04f), b.chest - 0.03f, 0}, {0.09f, 0.07f, b.torso_d + 0.01f});
      }
      if (k == Build::Hazmat) {
        s.box(p.shoes, {0, b.chest * 0.45f, front_chest + 0.006f}, {0.03f, b.chest * 0.9f, 0.012f});
        // The air tank on the back.
        s.cylinder(p.gear, {0, b.chest * 0.05f, -front_chest - 0.09f}, 0.085f, b.chest * 0.85f, 8);
        s.box(p.shoes, {0, b.chest * 0.85f, -front_chest - 0.02f}, {b.shoulder_w * 0.8f, 0.05f, 0.05f});
      }
      // Torn at one shoulder, bitten, blood run down the front.
      s.box(p.skin, {-b.chest_w * 0.28f, b.chest * 0.72f, front_chest + 0.005f}, {b.chest_w * 0.3f, b.chest * 0.3f, 0.012f});
      s.box(p.flesh, {-b.chest_w * 0.3f, b.chest * 0.76f, front_chest + 0.011f}, {b.chest_w * 0.14f, b.chest * 0.12f, 0.008f});
      s.box(p.blood, {-b.chest_w * 0.12f, b.chest * 0.45f, front_chest + 0.008f}, {0.05f, b.chest * 0.5f, 0.01f});
      if (k == Build::Walker) {
        // Ribs through a rip in the side.
        for (int i = 0; i < 3; ++i)
          s.box(kZombieBone, {b.chest_w * 0.3f, b.chest * (0.2f + 0.12f * static_cast<float>(i)), front_chest + 0.004f},
                {0.09f, 0.02f, 0.012f});
        s.box(p.flesh, {b.chest_w * 0.3f, b.chest * 0.32f, front_chest + 0.001f}, {0.11f, b.chest * 0.42f, 0.008f});
      }
      if (k == Build::Crawler) s.box(p.gear, {0, b.chest * 0.95f, 0}, {b.shoulder_w * 0.5f, 0.03f, b.torso_d + 0.02f});
      break;
    }
    case kNeck:
      s.box(k == Build::Hazmat ? p.top : p.skin, {0, b.neck / 2, 0}, {hw * 0.5f, b.neck + 0.06f, hw * 0.55f});
      break;
    case kHead: {
      const float h = b.head, front = hw * 0.56f;
      s.box(p.skin, {0, h * 0.58f, 0}, {hw, h * 0.72f, hw * 1.12f});
      // The jaw hangs open.
      s.box(p.skin, {0, h * 0.17f, 0.012f}, {hw * 0.78f, h * 0.24f, hw * 0.98f}, Quat::angle_axis(14, {1, 0, 0}));
      s.box(kZombieMouth, {0, h * 0.27f, front - 0.01f}, {hw * 0.52f, h * 0.1f, 0.03f});
      s.box(kZombieBone, {0, h * 0.3f, front - 0.002f}, {hw * 0.44f, 0.018f, 0.016f});
      for (float x : {-1.0f, 1.0f}) {
        s.box(kZombieMouth, {x * hw * 0.22f, h * 0.62f, front + 0.001f}, {hw * 0.3f, h * 0.14f, 0.01f});
        s.box(kZombieEyes, {x * hw * 0.22f, h * 0.62f, front + 0.005f}, {hw * 0.13f, h * 0.06f, 0.01f});
      }
      s.box(p.skin, {0, h * 0.47f, front + 0.012f}, {hw * 0.15f, h * 0.16f, 0.03f});
      switch (k) {
        case Build::Walker:
          s.box(p.hair, {-0.015f, h * 0.95f, -0.01f}, {hw * 0.75f, 0.035f, hw * 1.08f});
          s.box(p.hair, {-hw * 0.5f - 0.004f, h * 0.72f, -0.02f}, {0.015f, h * 0.3f, hw * 0.8f});
          s.box(p.flesh, {hw * 0.5f + 0.004f, h * 0.72f, 0.02f}, {0.012f, h * 0.26f, hw * 0.4f});
          s.box(kZombieBone, {hw * 0.5f + 0.008f, h * 0.74f, 0.02f}, {0.006f, h * 0.12f, hw * 0.2f});
          break;
        case Build::Runner:
          // Long, matted hair down the back.
          s.box(p.hair, {0, h * 0.96f, -0.01f}, {hw + 0.02f, 0.04f, hw * 1.16f});
          s.box(p.hair, {0, h * 0.45f, -front - 0.008f}, {hw + 0.01f, h * 0.95f, 0.03f});
          for (float x : {-1.0f, 1.0f}) s.box(p.hair, {x * (hw / 2 + 0.01f), h * 0.55f, -0.02f}, {0.025f, h * 0.85f, hw * 0.8f});
          s.box(p.blood, {0.03f, h * 0.15f, front + 0.01f}, {hw * 0.3f, h * 0.2f, 0.01f});
          break;
        case Build::Brute:
          // Bald, a heavy brow, a stitched scalp.
          s.box(p.skin, {0, h * 0.7f, front + 0.01f}, {hw * 0.95f, h * 0.08f, 0.04f});
          for (float x : {-1.0f, 1.0f}) s.box(p.skin, {x * (hw / 2 + 0.012f), h * 0.55f, 0}, {0.025f, h * 0.2f, 0.06f});
          s.box(p.hair, {0.02f, h * 0.94f + 0.001f, 0}, {0.012f, 0.01f, hw * 0.9f});
          for (int i = 0; i < 5; ++i)
            s.box(p.hair, {0.02f, h * 0.94f + 0.002f, hw * (-0.36f + 0.18f * static_cast<float>(i))}, {0.05f, 0.012f, 0.01f});
          break;
        case Build::Crawler:
          s.box(p.hair, {0, h * 0.95f, -0.02f}, {hw + 0.01f, 0.03f, hw * 1.0f});
          s.box(p.gear, {0, h * 0.82f, 0}, {hw + 0.015f, 0.035f, hw * 1.14f});  // a bandage round the head
          s.box(p.blood, {hw * 0.3f, h * 0.82f, front + 0.012f}, {hw * 0.25f, 0.03f, 0.01f});
          break;
        case Build::Hazmat:
          // The hood, its visor (the eyes glow through) and a respirator.
          s.box(p.top, {0, h * 0.58f, -0.02f}, {hw + 0.04f, h * 0.98f, hw * 1.12f});
          s.box(p.hair, {0, h * 0.62f, front + 0.003f}, {hw * 0.86f, h * 0.34f, 0.02f});
          for (float x : {-1.0f, 1.0f}) s.box(kZombieEyes, {x * hw * 0.2f, h * 0.62f, front + 0.015f}, {hw * 0.1f, h * 0.05f, 0.008f});
          s.box(p.blood, {-hw * 0.2f, h * 0.7f, front + 0.016f}, {hw * 0.3f, h * 0.05f, 0.006f},
                Quat::angle_axis(-30, {0, 0, 1}));
          s.box(p.shoes, {0, h * 0.3f, front + 0.03f}, {hw * 0.42f, h * 0.3f, 0.08f});
          for (float x : {-1.0f, 1.0f})
            s.cylinder(p.gear, {x * hw * 0.2f, h * 0.25f, front + 0.05f}, 0.045f, 0.06f, 8,
                       Quat::angle_axis(x * 50, {0, 1, 0}) * Quat::angle_axis(90, {1, 0, 0}));
          break;
      }
      break;
    }
    case kUpperArmL:
    case kUpperArmR: {
      const float len = b.upper_arm, t = b.arm_t;
      s.tapered(p.skin, {0, -len / 2, 0}, {t * 0.9f, len + 0.04f, t * 0.9f}, 1.15f, 1.15f);
      // Sleeves: the walker's left one is torn off at the shoulder.
      float sleeve = 0;
      if (k == Build::Walker) sleeve = right ? 0.85f : 0.25f;
      if (k == Build::Crawler) sleeve = 0.3f;
      if (k == Build::Hazmat) sleeve = 1.05f;
      if (sleeve > 0) {
        s.tapered(p.top, {0, -len * sleeve / 2 + 0.02f, 0}, {t + 0.03f, len * sleeve, t + 0.03f}, 1.1f, 1.1f);
        if (k != Build::Hazmat)
          s.box(p.top, {out * t * 0.3f, -len * sleeve - 0.03f, 0}, {t * 0.4f, 0.08f, t * 0.6f});
      }
      if (k == Build::Brute) s.box(p.flesh, {0, -len * 0.6f, t * 0.45f + 0.002f}, {t * 0.5f, len * 0.25f, 0.01f});
      if (k == Build::Runner && !right) s.box(p.flesh, {out * t * 0.45f, -len * 0.5f, 0}, {0.01f, len * 0.3f, t * 0.5f});
      break;
    }
    case kLowerArmL:
    case kLowerArmR: {
      const float len = b.forearm, t = b.arm_t * 0.78f;
      const bool sleeved = k == Build::Hazmat && right;
      s.tapered(sleeved ? p.top : p.skin, {0, -len / 2, 0}, {t, len + 0.03f, t}, 1.25f, 1.25f);
      if (k == Build::Hazmat && !right) {
        // Torn open: a ragged cuff at the elbow and a bitten forearm.
        s.tapered(p.top, {0, -0.04f, 0}, {t * 1.2f + 0.02f, 0.09f, t * 1.2f + 0.02f}, 1.1f, 1.1f);
        s.box(p.flesh, {0, -len * 0.55f, t * 0.5f + 0.002f}, {t * 0.6f, len * 0.3f, 0.01f});
      } else if (k == Build::Walker && right) {
        s.tapered(p.top, {0, -0.03f, 0}, {t * 1.25f + 0.02f, 0.08f, t * 1.25f + 0.02f}, 1.1f, 1.1f);
      } else {
        s.box(p.blood, {out * 0.01f, -len * 0.6f, t * 0.5f + 0.002f}, {t * 0.7f, len * 0.35f, 0.008f});
      }
      break;
    }
    case kHandL:
    case kHandR: {
      const float t = b.arm_t * 0.85f, len = b.hand;
      const Material& m = k == Build::Hazmat ? p.shoes : p.skin;
      s.box(m, {0, -len * 0.3f, 0}, {t, len * 0.6f, t * 0.55f});
      // Hooked fingers.
      for (int i = 0; i < 3; ++i)
        s.box(m, {t * (-0.32f + 0.32f * static_cast<float>(i)), -len * 0.72f, t * 0.08f}, {t * 0.2f, len * 0.5f, t * 0.22f},
              Quat::angle_axis(-25, {1, 0, 0}));
      s.box(m, {-out * t * 0.55f, -len * 0.35f, t * 0.15f}, {t * 0.2f, len * 0.4f, t * 0.22f},
            Quat::angle_axis(out * 25, {0, 0, 1}));
      break;
    }
    case kUpperLegL:
    case kUpperLegR: {
      const float len = b.thigh, t = b.leg_t;
      if (k == Build::Runner || k == Build::Crawler) {
        s.tapered(p.skin, {0, -len / 2, 0}, {t, len + 0.04f, t * 1.05f}, 1.15f, 1.1f);
        const float cover = k == Build::Runner ? 0.4f : 0.5f;  // shorts; the gown's skirt
        s.tapered(p.bottom, {0, -len * cover / 2 + 0.03f, 0}, {t * 1.15f + 0.03f, len * cover, t * 1.15f + 0.03f}, 1.1f, 1.1f);
        if (k == Build::Runner) s.box(p.gear, {out * (t * 0.6f + 0.03f), -len * 0.15f + 0.03f, 0}, {0.01f, len * 0.4f, 0.035f});
        if (k == Build::Crawler) s.box(p.blood, {0, -len * 0.7f, t * 0.52f}, {t * 0.6f, len * 0.3f, 0.01f});
        break;
      }
      s.tapered(p.bottom, {0, -len / 2, 0}, {t, len + 0.04f, t * 1.05f}, 1.15f, 1.1f);
      if (k == Build::Walker && !right) {
        // Torn at the knee.
        s.box(p.skin, {0, -len * 0.85f, t * 0.53f + 0.002f}, {t * 0.6f, len * 0.2f, 0.01f});
        s.box(p.flesh, {0.01f, -len * 0.86f, t * 0.53f + 0.007f}, {t * 0.3f, len * 0.09f, 0.008f});
      }
      if (k == Build::Brute) s.box(p.blood, {0, -len * 0.3f, t * 0.55f}, {t * 0.5f, len * 0.4f, 0.01f});
      break;
    }
    case kLowerLegL:
    case kLowerLegR: {
      const float t = b.leg_t * 0.85f;
      if (stump(b, bone)) {
        const float len = b.shin * 0.45f;
        s.tapered(p.skin, {0, -len / 2, 0}, {t, len + 0.02f, t}, 1.2f, 1.2f);
        s.box(p.flesh, {0, -len - 0.005f, 0}, {t * 0.9f, 0.03f, t * 0.9f});
        s.box(kZombieBone, {0, -len - 0.03f, 0}, {0.03f, 0.05f, 0.03f});
        s.box(p.blood, {0, -len * 0.7f, t * 0.5f + 0.002f}, {t * 0.6f, len * 0.5f, 0.008f});
        break;
      }
      const float len = b.shin;
      s.tapered(p.skin, {0, -len / 2, 0}, {t * 0.85f, len + 0.02f, t * 0.9f}, 1.25f, 1.2f);
      switch (k) {
        case Build::Walker:
          // Jeans ragged at mid-shin.
          s.tapered(p.bottom, {0, -len * 0.36f, 0}, {t + 0.02f, len * 0.72f, t + 0.02f}, 1.15f, 1.1f);
          s.box(p.bottom, {-out * t * 0.25f, -len * 0.76f, t * 0.3f}, {t * 0.4f, len * 0.1f, 0.03f});
          break;
        case Build::Brute:
        case Build::Hazmat:
          s.tapered(p.bottom, {0, -len * 0.32f, 0}, {t + 0.02f, len * 0.64f, t + 0.02f}, 1.15f, 1.1f);
          s.tapered(p.shoes, {0, -len * 0.82f, 0}, {t + 0.04f, len * 0.38f, t + 0.04f}, 1.05f, 1.05f);
          break;
        case Build::Runner:
          s.tapered(p.shoes, {0, -len * 0.9f, 0}, {t * 0.95f + 0.01f, len * 0.2f, t + 0.01f}, 1, 1);
          break;
        case Build::Crawler:
          s.box(p.blood, {out * 0.01f, -len * 0.5f, t * 0.45f}, {t * 0.5f, len * 0.4f, 0.008f});
          break;
      }
      break;
    }
    case kFootL:
    case kFootR: {
      if (stump(b, bone)) break;
      const float t = b.leg_t * 0.9f, length = b.leg_t * 1.9f;
      const Material& shoe = p.shoes;
      s.box(shoe, {0, -b.ankle / 2, length * 0.28f}, {t, b.ankle, length});
      s.box(shoe, {0, -b.ankle * 0.1f, -0.01f}, {t * 0.95f, b.ankle * 0.8f, t * 0.9f});
      if (k == Build::Crawler)  // bare feet: toes
        for (int i = 0; i < 3; ++i)
          s.box(shoe, {t * (-0.3f + 0.3f * static_cast<float>(i)), -b.ankle * 0.7f, length * 0.8f}, {t * 0.22f, b.ankle * 0.5f, 0.04f});
      break;
    }
    default:
      break;
  }
  return s.mesh(b.title + "_" + kBoneNames[bone]);
}

struct HitBox {
  std::string part;
  int bone;
  Vec3 center, size;
};

// The body parts shots can hit, in their bones' spaces: a little larger than the meshes they
// cover, so a shot at the outline counts.
std::vector<HitBox> hit_boxes(const Body& b) {
  const float deep = std::max(b.torso_d, b.belly_d);
  const float hood = b.build == Build::Hazmat ? 0.05f : 0;
  std::vector<HitBox> out = {
      {"Head", kHead, {0, b.head * 0.52f, 0}, {b.head_w + 0.04f + hood, b.head + 0.04f, b.head_w * 1.12f + 0.04f}},
      {"Chest", kChest, {0, b.chest * 0.5f, 0}, {b.shoulder_w * 0.9f, b.chest, b.torso_d + 0.04f}},
      {"Belly", kSpine, {0, (b.belly - b.pelvis - 0.1f) / 2, 0}, {std::max(b.hip_w, b.waist_w) + 0.02f, b.belly + b.pelvis + 0.1f, deep + 0.02f}},
  };
  for (int side = 0; side < 2; ++side) {
    const int o = side * kRight;
    const std::string suffix = side ? "_R" : "_L";
    const float ua = b.upper_arm, fa = b.forearm + b.hand * 0.9f;
    out.push_back({"UpperArm" + suffix, kUpperArmL + o, {0, -ua / 2, 0}, {b.arm_t + 0.04f, ua, b.arm_t + 0.04f}});
    out.push_back({"LowerArm" + suffix, kLowerArmL + o, {0, -fa / 2, 0}, {b.arm_t + 0.03f, fa, b.arm_t + 0.03f}});
    out.push_back({"UpperLeg" + suffix, kUpperLegL + o, {0, -b.thigh / 2, 0}, {b.leg_t * 1.15f + 0.04f, b.thigh, b.leg_t * 1.15f + 0.04f}});
    if (stump(b, kLowerLegL + o))
      out.push_back({"LowerLeg" + suffix, kLowerLegL + o, {0, -b.shin * 0.25f, 0}, {b.leg_t + 0.03f, b.shin * 0.5f, b.leg_t + 0.03f}});
    else
      out.push_back({"LowerLeg" + suffix, kLowerLegL + o, {0, -(b.shin + b.ankle) / 2, b.leg_t * 0.3f},
                     {b.leg_t + 0.04f, b.shin + b.ankle, b.leg_t * 1.6f + 0.04f}});
  }
  return out;
}

// ---- Poses and clips

// Bone turns as Euler angles in degrees (x pitch: + bends forward and down, y yaw: + turns right,
// z roll), each in its parent's space, and where the hips stand in the root's space (their height
// is found by grounding each key, below).
struct Pose {
  std::array<Vec3, kBones> turn{};
  Vec3 hips;
};

// Adds `d` to a left bone and, mirrored, to its right twin.
void both(Pose& p, int left, Vec3 d) {
  p.turn[static_cast<size_t>(left)] += d;
  p.turn[static_cast<size_t>(left + kRight)] += Vec3{d.x, -d.y, -d.z};
}
// Adds `d` to the bone on one side, as if it were the left one (mirrored on the right).
void side(Pose& p, int left, bool right, Vec3 d) {
  p.turn[static_cast<size_t>(left + (right ? kRight : 0))] += right ? Vec3{d.x, -d.y, -d.z} : d;
}
void add(Pose& p, int bone, Vec3 d) { p.turn[static_cast<size_t>(bone)] += d; }

// Rounded as the positions are, so a last-bit difference in sin or cos cannot reach the file.
Quat rotation(Vec3 degrees) {
  Quat q = Quat::euler(degrees);
  q = {snap(q.x), snap(q.y), snap(q.z), snap(q.w)};
  const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / l, q.y / l, q.z / l, q.w / l};
}

struct Clip {
  std::string name;
  std::vector<std::pair<float, Pose>> keys;
  Clip& at(float t, const Pose& p) {
    keys.emplace_back(t, p);
    return *this;
  }
};

// How each kind stands: the pose it is built in and the one every clip starts from.
Pose stance(const Body& b) {
  Pose p;
  p.hips = joints(b)[kHips];
  switch (b.build) {
    case Build::Walker:
      add(p, kSpine, {6, 0, 0});
      add(p, kChest, {10, 0, -3});
      add(p, kNeck, {6, 0, 0});
      add(p, kHead, {-24, 0, 12});
      both(p, kUpperArmL, {-84, 0, -6});
      both(p, kLowerArmL, {-12, 0, 0});
      both(p, kHandL, {18, 0, 0});
      both(p, kUpperLegL, {-6, 0, -2});
      both(p, kLowerLegL, {12, 0, 0});
      both(p, kFootL, {-6, 0, 2});
      break;
    case Build::Runner:
      add(p, kSpine, {10, 0, 0});
      add(p, kChest, {14, 0, 0});
      add(p, kHead, {-26, 0, -6});
      both(p, kUpperArmL, {-30, 0, -14});
      both(p, kLowerArmL, {-55, 0, 0});
      both(p, kHandL, {10, 0, 0});
      both(p, kUpperLegL, {-12, 0, -1});
      both(p, kLowerLegL, {24, 0, 0});
      both(p, kFootL, {-12, 0, 1});
      break;
    case Build::Brute:
      add(p, kSpine, {6, 0, 0});
      add(p, kChest, {14, 0, 0});
      add(p, kNeck, {10, 0, 0});
      add(p, kHead, {-30, 0, 0});
      both(p, kUpperArmL, {-22, 0, -20});
      both(p, kLowerArmL, {-28, 0, 0});
      both(p, kHandL, {12, 0, 0});
      both(p, kUpperLegL, {-8, 0, -7});
      both(p, kLowerLegL, {16, 0, 0});
      both(p, kFootL, {-8, 0, 7});
      break;
    case Build::Hazmat:
      add(p, kSpine, {4, 0, 0});
      add(p, kChest, {8, 0, 4});
      add(p, kNeck, {4, 0, 0});
      add(p, kHead, {-14, 0, -16});
      side(p, kUpperArmL, false, {-86, 0, -6});
      side(p, kUpperArmL, true, {-40, 0, -10});
      side(p, kLowerArmL, false, {-10, 0, 0});
      side(p, kLowerArmL, true, {-30, 0, 0});
      both(p, kHandL, {15, 0, 0});
      both(p, kUpperLegL, {-5, 0, -3});
      both(p, kLowerLegL, {10, 0, 0});
      both(p, kFootL, {-5, 0, 3});
      break;
    case Build::Crawler:
      // On its belly, head up, propped on its hands; the legs drag behind.
      // The forearms lie flat in front, the upper arms slope down to them from the shoulders.
      p.hips = {0, 0, -0.45f};
      add(p, kHips, {82, 0, 0});
      add(p, kSpine, {-3, 0, 0});
      add(p, kChest, {-3, 0, 0});
      add(p, kNeck, {-30, 0, 0});
      add(p, kHead, {-40, 0, 8});
      both(p, kUpperArmL, {-129, 0, -15});
      both(p, kLowerArmL, {-37, 0, 0});
      both(p, kUpperLegL, {0, 0, -6});
      both(p, kLowerLegL, {6, 0, 0});
      both(p, kFootL, {50, 0, 0});
      break;
  }
  return p;
}

constexpr float kTau = 2 * kPi;

// A walk cycle of `b.cycle` seconds sampled at eight poses, the first repeated at the end so the
// loop is seamless. Styles: 0 arms reaching, 1 one arm dangling and the head lolling, 2 a limp
// dragging the right leg.
Clip walk(const Body& b, const Pose& rest, int style) {
  Clip c{"walk" + std::to_string(style + 1), {}};
  constexpr int kSteps = 8;
  const bool runner = b.build == Build::Runner, brute = b.build == Build::Brute;
  const float cycle = b.cycle * (style == 2 ? 1.15f : 1.0f);
  const float knee = runner ? 55 : brute ? 22 : 28;
  for (int i = 0; i < kSteps; ++i) {
    const float phase = static_cast<float>(i) / kSteps, a = kTau * phase;
    const float s = std::sin(a), co = std::cos(a);
    Pose p = rest;
    const float left = -b.stride * s;
    const float right = style == 2 ? b.stride * 0.55f * s : b.stride * s;
    const float knee_l = knee * std::max(0.0f, co), knee_r = knee * std::max(0.0f, -co) * (style == 2 ? 0.25f : 1);
    add(p, kUpperLegL, {left, 0, 0});
    add(p, kUpperLegR, {right, 0, 0});
    add(p, kLowerLegL, {knee_l, 0, 0});
    add(p, kLowerLegR, {knee_r, 0, 0});
    add(p, kFootL, {-(left + knee_l) * 0.6f, 0, 0});
    add(p, kFootR, {-(right + knee_r) * 0.6f, 0, 0});
    const float sway = brute ? 6.0f : 3.0f;
    add(p, kHips, {0, b.stride * 0.25f * s, sway * co});
    add(p, kChest, {0, -b.stride * 0.3f * s, -sway * 0.5f * co});
    add(p, kHead, {3 * std::sin(2 * a), 0, 4 * std::sin(a + 1)});
    if (style == 2) {
      // Dropping onto the stiff right leg.
      add(p, kHips, {0, 0, -5 * std::max(0.0f, -s)});
      add(p, kSpine, {0, 0, 6 * std::max(0.0f, -s)});
    }
    if (runner) {
      // Arms flailing against the legs.
      const float swing = style == 1 ? 10.0f : 38.0f;
      side(p, kUpperArmL, false, {-swing * s + (style == 1 ? -50.0f : 0), 0, 0});
      side(p, kUpperArmL, true, {swing * s + (style == 1 ? -50.0f : 0), 0, 0});
      both(p, kLowerArmL, {-10 * co, 0, 0});
      if (style == 2) add(p, kHead, {0, 0, 18});
    } else if (style == 0) {
      side(p, kUpperArmL, false, {5 * co, 0, 0});
      side(p, kUpperArmL, true, {-5 * co, 0, 0});
      both(p, kHandL, {6 * s, 0, 0});
    } else if (style == 1) {
      // The left arm hangs and swings, the head lolls onto a shoulder.
      const Pose& r = rest;
      p.turn[kUpperArmL] = r.turn[kUpperArmL] * 0.2f + Vec3{14 * s - 6, 0, -4};
      p.turn[kLowerArmL] = {-8, 0, 0};
      add(p, kUpperArmR, {-6 * co, 0, 0});
      add(p, kHead, {6, 0, -30 + 5 * s});
      add(p, kChest, {0, 0, -5});
    } else {
      both(p, kUpperArmL, {28 + 6 * co, 0, 0});
      add(p, kHead, {0, 8 * s, 0});
    }
    if (brute) both(p, kUpperArmL, {-12 * s, 0, 0});
    c.at(cycle * phase, p);
  }
  c.at(cycle, c.keys.front().second);
  return c;
}

// The crawl: the arms pull the body along. Styles: 0 hand over hand, 1 both arms at once in
// lunges, 2 one arm pulling, the other dragging.
Clip crawl(const Body& b, const Pose& rest, int style) {
  Clip c{"walk" + std::to_string(style + 1), {}};
  constexpr int kSteps = 8;
  const float cycle = b.cycle * (style == 1 ? 1.2f : 1.0f);
  for (int i = 0; i < kSteps; ++i) {
    const float phase = static_cast<float>(i) / kSteps, a = kTau * phase;
    const float s = std::sin(a), co = std::cos(a);
    Pose p = rest;
    const float l = s, r = style == 1 ? s : -s;
    // An arm reaches out straighter, lifting its forearm on the way, and pulls back under the
    // shoulder with the elbow bent, the forearm flat on the ground.
    auto arm = [&](bool right_arm, float reach, float lift) {
      side(p, kUpperArmL, right_arm, {-22 * reach, 0, 0});
      side(p, kLowerArmL, right_arm, {20 * reach - 18 * std::max(0.0f, lift), 0, 0});
    };
    arm(false, l, co);
    if (style == 2) {
      // The right arm drags along the body.
      p.turn[kUpperArmR] = {0, 0, 18 + 4 * s};
      p.turn[kLowerArmR] = {-10, 0, 0};
      add(p, kHead, {0, 0, 16 + 6 * co});
    } else {
      arm(true, r, style == 1 ? co : -co);
    }
    add(p, kChest, {style == 1 ? -6 * s : 0, style == 1 ? 0 : 8 * s, style == 1 ? 0 : 5 * s});
    add(p, kHips, {0, style == 1 ? 0 : -5 * s, 0});
    p.hips.z += (style == 1 ? 0.07f : 0.03f) * co;
    add(p, kUpperLegL, {0, 0, -4 * s});
    add(p, kUpperLegR, {0, 0, -4 * s});
    add(p, kLowerLegL, {8 + 8 * s, 0, 0});
    add(p, kLowerLegR, {8 - 8 * s, 0, 0});
    add(p, kHead, {4 * std::sin(2 * a), -6 * s, 0});
    c.at(cycle * phase, p);
  }
  c.at(cycle, c.keys.front().second);
  return c;
}

// Lunges: attack1 grabs with both hands and bites, attack2 swipes with the right hand, attack3
// smashes with both fists from overhead. The blow lands at 0.7 s (1 and 2) and 1.0 s (3); each
// ends where it started, so the next can follow.
std::vector<Clip> attacks(const Body& b, const Pose& rest) {
  std::vector<Clip> out;
  if (b.build == Build::Crawler) {
    // It rears up and claws at the legs, then bites.
    Pose up = rest, strike = rest;
    add(up, kSpine, {-18, 0, 0});
    add(up, kChest, {-16, 0, 0});
    add(up, kHead, {20, 0, 0});
    both(up, kUpperArmL, {-40, 0, 10});
    strike = rest;
    add(strike, kSpine, {4, 0, 0});
    add(strike, kHead, {18, 0, 0});
    both(strike, kUpperArmL, {-50, 0, 0});
    strike.hips.z += 0.15f;
    Clip a1{"attack1", {}};
    a1.at(0, rest).at(0.4f, up).at(0.7f, strike).at(0.85f, strike).at(1.1f, rest);
    out.push_back(a1);
    Pose swipe_up = rest, swipe = rest;
    add(swipe_up, kChest, {-20, -20, 10});
    side(swipe_up, kUpperArmL, true, {-60, 0, 30});
    side(swipe_up, kLowerArmL, true, {-40, 0, 0});
    add(swipe, kChest, {-10, 25, -8});
    side(swipe, kUpperArmL, true, {-30, 0, -30});
    swipe.hips.z += 0.08f;
    Clip a2{"attack2", {}};
    a2.at(0, rest).at(0.45f, swipe_up).at(0.7f, swipe).at(1.0f, rest);
    out.push_back(a2);
    Pose coil = rest, lunge = rest;
    add(coil, kSpine, {-24, 0, 0});
    add(coil, kChest, {-20, 0, 0});
    add(coil, kHead, {30, 0, 0});
    both(coil, kUpperArmL, {-60, 0, 0});
    coil.hips.z -= 0.1f;
    add(lunge, kSpine, {6, 0, 0});
    add(lunge, kHead, {10, 0, 0});
    both(lunge, kUpperArmL, {-55, 0, 0});
    lunge.hips.z += 0.3f;
    Clip a3{"attack3", {}};
    a3.at(0, rest).at(0.6f, coil).at(1.0f, lunge).at(1.15f, lunge).at(1.45f, rest);
    out.push_back(a3);
    return out;
  }
  const float reach = 0.12f + b.thigh * 0.15f;
  Pose wind = rest, grab = rest;
  add(wind, kSpine, {-6, 0, 0});
  add(wind, kChest, {-12, 0, 0});
  add(wind, kHead, {-8, 0, 0});
  both(wind, kUpperArmL, {-35, 0, -25});
  both(wind, kLowerArmL, {-25, 0, 0});
  wind.hips.z -= 0.05f;
  add(grab, kSpine, {10, 0, 0});
  add(grab, kChest, {22, 0, 0});
  add(grab, kHead, {14, 0, 0});
  both(grab, kUpperArmL, {-8, 0, 6});
  both(grab, kLowerArmL, {-30, 0, 0});
  both(grab, kHandL, {20, 0, 0});
  side(grab, kUpperLegL, false, {-28, 0, 0});
  side(grab, kLowerLegL, false, {30, 0, 0});
  side(grab, kUpperLegL, true, {14, 0, 0});
  grab.hips.z += reach;
  Clip a1{"attack1", {}};
  a1.at(0, rest).at(0.35f, wind).at(0.7f, grab).at(0.85f, grab).at(1.1f, rest);
  out.push_back(a1);

  Pose raise = rest, swipe = rest;
  add(raise, kChest, {-6, 28, 0});
  add(raise, kSpine, {0, 10, 0});
  side(raise, kUpperArmL, true, {-70, 0, 35});
  side(raise, kLowerArmL, true, {-40, 0, 0});
  side(raise, kUpperArmL, false, {40, 0, 0});
  add(swipe, kChest, {16, -30, 0});
  add(swipe, kSpine, {6, -12, 0});
  side(swipe, kUpperArmL, true, {-10, 0, -40});
  side(swipe, kLowerArmL, true, {-5, 0, 0});
  side(swipe, kUpperArmL, false, {45, 0, 0});
  side(swipe, kUpperLegL, true, {-20, 0, 0});
  side(swipe, kLowerLegL, true, {20, 0, 0});
  swipe.hips.z += reach * 0.6f;
  Clip a2{"attack2", {}};
  a2.at(0, rest).at(0.4f, raise).at(0.7f, swipe).at(1.0f, rest);
  out.push_back(a2);

  Pose high = rest, smash = rest;
  add(high, kSpine, {-8, 0, 0});
  add(high, kChest, {-16, 0, 0});
  add(high, kHead, {-10, 0, 0});
  high.turn[kUpperArmL] = {-165, 0, 10};
  high.turn[kUpperArmR] = {-165, 0, -10};
  both(high, kLowerArmL, {-30, 0, 0});
  high.hips.z -= 0.06f;
  add(smash, kSpine, {14, 0, 0});
  add(smash, kChest, {30, 0, 0});
  add(smash, kHead, {8, 0, 0});
  smash.turn[kUpperArmL] = {-50, 0, 8};
  smash.turn[kUpperArmR] = {-50, 0, -8};
  smash.turn[kLowerArmL] = smash.turn[kLowerArmR] = {-10, 0, 0};
  both(smash, kUpperLegL, {-18, 0, 0});
  both(smash, kLowerLegL, {30, 0, 0});
  both(smash, kFootL, {-12, 0, 0});
  smash.hips.z += reach;
  Clip a3{"attack3", {}};
  a3.at(0, rest).at(0.55f, high).at(0.85f, high).at(1.0f, smash).at(1.15f, smash).at(1.45f, rest);
  out.push_back(a3);
  return out;
}

// Flinches of half a second: damage1 thrown back by a hit to the head, damage2 spun by a hit to
// the left shoulder.
std::vector<Clip> flinches(const Body& b, const Pose& rest) {
  const bool crawler = b.build == Build::Crawler;
  Pose back = rest, twist = rest;
  add(back, kHead, {-30, 0, 6});
  add(back, kChest, {-14, 0, 0});
  both(back, kUpperArmL, {crawler ? 0.0f : 30.0f, 0, -20});
  back.hips.z -= 0.08f;
  add(twist, kChest, {-6, -30, -10});
  add(twist, kHead, {0, -20, 20});
  side(twist, kUpperArmL, false, {crawler ? 10.0f : 50.0f, 0, -15});
  twist.hips += Vec3{0.04f, 0, -0.05f};
  Clip d1{"damage1", {}}, d2{"damage2", {}};
  d1.at(0, rest).at(0.12f, back).at(0.5f, rest);
  d2.at(0, rest).at(0.15f, twist).at(0.5f, rest);
  return {d1, d2};
}

// Blinded by the flash: Flashbang_damage1 stumbles about with both hands over its eyes,
// Flashbang_damage2 reels back covering its eyes with one arm and flailing the other.
std::vector<Clip> blinded(const Body& b, const Pose& rest) {
  const bool crawler = b.build == Build::Crawler;
  Pose cover = rest;
  add(cover, kChest, {crawler ? -22.0f : -10.0f, 0, 0});
  add(cover, kHead, {18, 0, 0});
  // Upper arms forward and in, forearms folded back to the face.
  cover.turn[kUpperArmL] = {crawler ? -150.0f : -100.0f, 0, 28};
  cover.turn[kUpperArmR] = {crawler ? -150.0f : -100.0f, 0, -28};
  cover.turn[kLowerArmL] = cover.turn[kLowerArmR] = {-115, 0, 0};
  cover.turn[kHandL] = cover.turn[kHandR] = {-10, 0, 0};
  auto stagger = [&](Pose p, Vec3 shift, float shake) {
    p.hips += shift;
    add(p, kHead, {0, shake, 0});
    add(p, kChest, {0, -shake * 0.4f, shake * 0.3f});
    if (!crawler) {
      side(p, kUpperLegL, shift.x < 0, {-12, 0, 0});
      side(p, kLowerLegL, shift.x < 0, {22, 0, 0});
    }
    return p;
  };
  Clip f1{"Flashbang_damage1", {}};
  f1.at(0, rest)
      .at(0.25f, stagger(cover, {0, 0, -0.12f}, 15))
      .at(0.6f, stagger(cover, {0.08f, 0, -0.16f}, -20))
      .at(0.95f, stagger(cover, {-0.06f, 0, -0.22f}, 20))
      .at(1.3f, stagger(cover, {0.02f, 0, -0.18f}, -12))
      .at(1.8f, rest);
  Pose one = cover;
  one.turn[kUpperArmR] = rest.turn[kUpperArmR] + Vec3{crawler ? 10.0f : -20.0f, 0, 40};
  one.turn[kLowerArmR] = {-20, 0, 0};
  Pose reel = one;
  add(reel, kSpine, {-10, 0, 0});
  add(reel, kChest, {-10, 15, 0});
  add(reel, kUpperArmR, {-40, 0, 20});
  Clip f2{"Flashbang_damage2", {}};
  f2.at(0, rest)
      .at(0.2f, stagger(reel, {0, 0, -0.15f}, 10))
      .at(0.55f, stagger(one, {-0.06f, 0, -0.28f}, -18))
      .at(0.9f, stagger(reel, {0.05f, 0, -0.32f}, 14))
      .at(1.2f, stagger(one, {0, 0, -0.3f}, -8))
      .at(1.6f, rest);
  return {f1, f2};
}

// Falls of about 1.5 s ending on the ground: die1 backwards, die2 forwards onto the face, die3
// buckling and rolling onto the left side. The last key is the pose the body stays in.
std::vector<Clip> deaths(const Body& b, const Pose& rest) {
  if (b.build == Build::Crawler) {
    Pose jolt = rest, flat = rest, slump = rest;
    add(jolt, kChest, {-16, 0, 0});
    add(jolt, kHead, {-16, 0, 0});
    both(jolt, kUpperArmL, {-20, 0, -10});
    flat.turn[kHips] = {90, 0, 0};
    flat.turn[kSpine] = flat.turn[kChest] = {};
    flat.turn[kNeck] = {};
    flat.turn[kHead] = {0, 70, 0};
    both(flat, kUpperArmL, {-20, 0, -30});
    flat.turn[kHandL] = flat.turn[kHandR] = {20, 0, 0};
    Pose side_flat = flat;
    side_flat.turn[kHead] = {0, -70, 0};
    side_flat.turn[kUpperArmL] = {-160, 0, -20};
    side_flat.turn[kLowerArmL] = {-20, 0, 0};
    slump = flat;
    add(slump, kHips, {0, 0, 25});
    slump.turn[kHead] = {0, 0, 30};
    Clip d1{"die1", {}}, d2{"die2", {}}, d3{"die3", {}};
    d1.at(0, rest).at(0.3f, jolt).at(0.9f, flat).at(1.5f, flat);
    d2.at(0, rest).at(0.4f, jolt).at(1.0f, side_flat).at(1.5f, side_flat);
    d3.at(0, rest).at(0.25f, jolt).at(0.7f, jolt).at(1.2f, slump).at(1.6f, slump);
    return {d1, d2, d3};
  }
  Pose hit = rest, buckle = rest, back = rest;
  add(hit, kChest, {-18, 0, 0});
  add(hit, kHead, {-28, 0, 0});
  both(hit, kUpperArmL, {30, 0, -25});
  hit.hips.z -= 0.06f;
  // Knees give, the body tips back.
  buckle = hit;
  add(buckle, kHips, {-25, 0, 0});
  both(buckle, kUpperLegL, {-30, 0, 0});
  both(buckle, kLowerLegL, {50, 0, 0});
  buckle.hips.z -= 0.12f;
  // Flat on its back, arms thrown wide, knees a little up.
  back.hips = {0, 0, -(b.thigh + b.shin) * 0.55f};
  back.turn = {};
  back.turn[kHips] = {-90, 0, 0};
  back.turn[kHead] = {0, -25, 0};
  back.turn[kUpperArmL] = {-20, 0, -75};
  back.turn[kUpperArmR] = {-40, 0, 80};
  back.turn[kLowerArmL] = {-30, 0, 0};
  back.turn[kUpperLegL] = {-25, 0, -8};
  back.turn[kLowerLegL] = {25, 0, 0};
  back.turn[kUpperLegR] = {0, 0, 10};
  back.turn[kFootL] = back.turn[kFootR] = {20, 0, 0};
  Pose settle = back;
  add(settle, kHead, {-10, 0, 0});
  Clip d1{"die1", {}};
  d1.at(0, rest).at(0.25f, hit).at(0.65f, buckle).at(1.05f, settle).at(1.2f, back).at(1.5f, back);

  // Forwards: a lurch, onto the knees, face down.
  Pose lurch = rest, kneel = rest, face = rest;
  add(lurch, kChest, {20, 0, 0});
  add(lurch, kHead, {20, 0, 0});
  both(lurch, kUpperArmL, {50, 0, 0});
  lurch.hips.z += 0.08f;
  kneel.turn[kHips] = {10, 0, 0};
  add(kneel, kChest, {25, 0, 0});
  add(kneel, kHead, {10, 0, 0});
  kneel.turn[kUpperArmL] = kneel.turn[kUpperArmR] = {-10, 0, 0};
  kneel.turn[kUpperLegL] = kneel.turn[kUpperLegR] = {-10, 0, 0};
  kneel.turn[kLowerLegL] = kneel.turn[kLowerLegR] = {95, 0, 0};
  kneel.turn[kFootL] = kneel.turn[kFootR] = {-10, 0, 0};
  kneel.hips = {0, 0, 0.1f};
  face.hips = {0, 0, (b.thigh + b.shin) * 0.6f};
  face.turn = {};
  face.turn[kHips] = {90, 0, 0};
  face.turn[kHead] = {0, 80, 0};
  face.turn[kUpperArmL] = {-150, 0, -30};
  face.turn[kUpperArmR] = {-10, 0, 20};
  face.turn[kLowerArmL] = {-20, 0, 0};
  face.turn[kFootL] = face.turn[kFootR] = {-70, 0, 0};
  Clip d2{"die2", {}};
  d2.at(0, rest).at(0.3f, lurch).at(0.7f, kneel).at(1.1f, face).at(1.5f, face);

  // Sideways: stagger right, buckle, roll onto the left side.
  Pose reel = rest, sink = rest, side_lie = rest;
  add(reel, kChest, {-8, 0, 18});
  add(reel, kHead, {0, 0, 25});
  reel.hips.x += 0.1f;
  sink = reel;
  both(sink, kUpperLegL, {-40, 0, 0});
  both(sink, kLowerLegL, {70, 0, 0});
  add(sink, kHips, {10, 0, -15});
  sink.hips.x -= 0.05f;
  side_lie.hips = {-(b.hip_w * 0.5f + 0.25f), 0, 0};
  side_lie.turn = {};
  side_lie.turn[kHips] = {0, 0, 90};
  add(side_lie, kChest, {15, 0, 0});
  side_lie.turn[kHead] = {10, 0, -15};
  both(side_lie, kUpperLegL, {-45, 0, 0});
  both(side_lie, kLowerLegL, {60, 0, 0});
  side_lie.turn[kUpperArmL] = {-70, 0, 0};
  side_lie.turn[kUpperArmR] = {-30, 0, -20};
  side_lie.turn[kLowerArmL] = side_lie.turn[kLowerArmR] = {-30, 0, 0};
  Clip d3{"die3", {}};
  d3.at(0, rest).at(0.3f, reel).at(0.75f, sink).at(1.25f, side_lie).at(1.6f, side_lie);
  return {d1, d2, d3};
}

// A kind's bones with the corners of their meshes, to find where a pose touches the ground.
struct Figure {
  std::array<Vec3, kBones> at;
  std::array<std::vector<Vec3>, kBones> corners;
};

Figure figure(const Body& b) {
  Figure f{joints(b), {}};
  for (int bone = 0; bone < kBones; ++bone)
    for (const MeshPart& part : bone_mesh(b, bone).parts)
      f.corners[static_cast<size_t>(bone)].insert(f.corners[static_cast<size_t>(bone)].end(), part.positions.begin(),
                                                  part.positions.end());
  return f;
}

// The pose with its hips raised or lowered until the lowest corner of the body is on the ground:
// the feet of a step, the knees of a kneel, the back of a body lying dead. So no key floats or
// sinks in; the poses above place the hips along the ground only.
Pose grounded(const Figure& f, Pose p) {
  std::array<Vec3, kBones> position{};
  std::array<Quat, kBones> turn{};
  float lowest = 1e9f;
  for (size_t bone = 0; bone < kBones; ++bone) {
    const Quat q = rotation(p.turn[bone]);
    const int parent = kParent[bone];
    if (parent < 0) {
      position[bone] = p.hips;
      turn[bone] = q;
    } else {
      // Parents come before their children in the bone order.
      const auto up = static_cast<size_t>(parent);
      position[bone] = position[up] + turn[up] * f.at[bone];
      turn[bone] = turn[up] * q;
    }
    for (Vec3 c : f.corners[bone]) lowest = std::min(lowest, (position[bone] + turn[bone] * c).y);
  }
  p.hips.y -= lowest;
  return p;
}

ud::AnimationClip animation(const Clip& c, const std::array<int, kBones>& nodes, const Figure& f) {
  ud::AnimationClip a;
  a.name = c.name;
  ud::AnimationChannel hips;
  hips.node = nodes[kHips];
  hips.path = ud::ChannelPath::Translation;
  for (const auto& [t, p] : c.keys) {
    hips.times.push_back(snap(t));
    hips.vectors.push_back(snap(grounded(f, p).hips));
  }
  a.channels.push_back(std::move(hips));
  // Every bone in every clip, so no clip inherits a bone's turn from the one before.
  for (int bone = 0; bone < kBones; ++bone) {
    ud::AnimationChannel ch;
    ch.node = nodes[static_cast<size_t>(bone)];
    ch.path = ud::ChannelPath::Rotation;
    for (const auto& [t, p] : c.keys) {
      ch.times.push_back(snap(t));
      ch.rotations.push_back(rotation(p.turn[static_cast<size_t>(bone)]));
    }
    a.channels.push_back(std::move(ch));
  }
  return a;
}

Model zombie(const Body& b) {
  Builder m("zombie_" + b.kind);
  const auto at = joints(b);
  const Figure shape = figure(b);
  const Pose rest = grounded(shape, stance(b));
  std::array<int, kBones> node{};
  const int root = m.node("Root", -1);
  for (int bone = 0; bone < kBones; ++bone) {
    const auto i = static_cast<size_t>(bone);
    const int parent = kParent[i] < 0 ? root : node[static_cast<size_t>(kParent[i])];
    Mesh mesh = bone_mesh(b, bone);
    const int mesh_index = mesh.parts.empty() ? -1 : m.mesh(std::move(mesh));
    node[i] = m.node(kBoneNames[i], parent, bone == kHips ? rest.hips : at[i], 0, mesh_index);
    m.rotate(node[i], rotation(rest.turn[i]));
  }
  for (const HitBox& h : hit_boxes(b)) m.scale(m.node("Hit_Point_" + h.part, node[static_cast<size_t>(h.bone)], h.center), h.size);
  m.node("LookAt_OJ", node[kChest], {0, b.chest * 0.5f, 0});

  std::vector<Clip> clips;
  for (int style = 0; style < 3; ++style) clips.push_back(b.build == Build::Crawler ? crawl(b, rest, style) : walk(b, rest, style));
  for (auto* set : {&attacks, &flinches, &blinded, &deaths})
    for (Clip& c : (*set)(b, rest)) clips.push_back(std::move(c));
  for (const Clip& c : clips) m.clip(animation(c, node, shape));
  return m.take();
}

// ---------------------------------------------------------------------------------------------
// The weapon models: weapon_<name>.glb, one per row of the weapon models' table, which gives each
// its file name, its muzzle point and the length of each clip. Seen in first person: the origin is
// the grip, where the right hand holds it, +z is where it points, +y up; the game hangs it low on
// the right in front of the camera. Nodes:
//   "Weapon"      the whole gun, which the clips kick, tilt and lower (never the top object,
//                 which the zoom moves)
//   "Body"        what never moves on its own; "Hand_R" and "Hand_L" hold it
//   "Shot_Start"  the muzzle, at the table's Shot_Start_Position, under "Weapon"
//   moving parts  "Slide", "Bolt", "Magazine", "Pump", "Shell", "Cylinder", "Barrels", "Cover",
//                 "Breech", "Tank", "Rocket", "String_Top", "String_Bottom", "Arrow",
//                 "Grenade", "Pin"
// Every clip sets every moving node, so none inherits a pose from the clip played before it;
// each starts from the rest pose unless it continues one (the bow's release, the pump reload).

const Material kGunMetal = material("Gun_Metal", {0.06f, 0.06f, 0.07f}, 0.35f, 0.9f);
const Material kSteel = material("Steel", {0.45f, 0.46f, 0.48f}, 0.3f, 1);
const Material kPolymer = material("Polymer", {0.1f, 0.1f, 0.1f}, 0.8f);
const Material kTan = material("Polymer_Tan", {0.55f, 0.44f, 0.28f}, 0.8f);
const Material kOlive = material("Olive_Drab", {0.23f, 0.26f, 0.13f}, 0.7f, 0.2f);
const Material kWalnut = material("Walnut", {0.32f, 0.16f, 0.07f}, 0.55f);
const Material kBeech = material("Beech", {0.62f, 0.42f, 0.22f}, 0.6f);
const Material kBrass = material("Brass", {0.8f, 0.6f, 0.2f}, 0.3f, 1);
const Material kShellRed = material("Shell_Red", {0.65f, 0.07f, 0.05f}, 0.6f);
const Material kGlove = material("Glove", {0.12f, 0.11f, 0.1f}, 0.9f);
const Material kSleeve = material("Sleeve", {0.2f, 0.24f, 0.15f}, 0.95f);
const Material kLens = material("Scope_Lens", {0.08f, 0.16f, 0.26f}, 0.05f, 0.2f, {0.04f, 0.1f, 0.18f});
const Material kSightDot = material("Sight_Dot", {0.3f, 1, 0.3f}, 0.5f, 0, {0.3f, 1, 0.3f});
const Material kFuel = material("Fuel_Tank", {0.62f, 0.1f, 0.05f}, 0.5f, 0.4f);
const Material kPilot = material("Pilot_Flame", {0.3f, 0.55f, 1}, 0.5f, 0, {0.3f, 0.6f, 1});
const Material kWarhead = material("Warhead", {0.35f, 0.37f, 0.22f}, 0.6f, 0.3f);
const Material kLimb = material("Bow_Limb", {0.08f, 0.08f, 0.09f}, 0.4f, 0.2f);
const Material kBowString = material("Bow_String", {0.85f, 0.82f, 0.72f}, 0.9f);
const Material kFletching = material("Fletching", {0.8f, 0.12f, 0.08f}, 0.9f);
const Material kFlashbang = material("Flashbang_Body", {0.32f, 0.36f, 0.28f}, 0.5f, 0.5f);

using ud::content::WeaponModelRow;

// Rotations chosen by what they do, so no sign convention has to be remembered: each picks the
// turn about its axis that moves the given direction the given way.
Quat turn_toward(Vec3 axis, float degrees, Vec3 from, Vec3 toward) {
  Quat q = Quat::angle_axis(degrees, axis);
  if (Vec3::dot(q * from, toward) < 0) q = Quat::angle_axis(-degrees, axis);
  return q;
}
// The muzzle (+z) up by `degrees` (negative: down).
Quat muzzle_up(float degrees) {
  return degrees < 0 ? turn_toward({1, 0, 0}, -degrees, {0, 0, 1}, {0, -1, 0}) : turn_toward({1, 0, 0}, degrees, {0, 0, 1}, {0, 1, 0});
}
// The top (+y) toward -x (the player's left) by `degrees`.
Quat roll_left(float degrees) { return turn_toward({0, 0, 1}, degrees, {0, 1, 0}, {-1, 0, 0}); }
// About the bore, by `degrees` in one fixed sense (spinning barrels and cylinders).
Quat spin(float degrees) { return Quat::angle_axis(degrees, {0, 0, 1}); }

const Quat kAlongZ = turn_toward({1, 0, 0}, 90, {0, 1, 0}, {0, 0, 1});
const Quat kAlongX = turn_toward({0, 0, 1}, 90, {0, 1, 0}, {1, 0, 0});

// A cylinder lying along +z from `start`.
void tube(Shapes& s, const Material& m, Vec3 start, float length, float radius, int sides = 8, const Material* alternate = nullptr) {
  s.cylinder(m, start, radius, length, sides, kAlongZ, alternate);
}
// A box from `a` to `b` (its long axis), `w` wide and `h` high around that line.
void beam(Shapes& s, const Material& m, Vec3 a, Vec3 b, float w, float h) {
  const Vec3 d = b - a;
  s.box(m, (a + b) * 0.5f, {w, h, d.length()}, Quat::look_rotation(d));
}
// A gloved hand closed round a grip at `grip`, its forearm running off toward `elbow`.
void hand(Shapes& s, Vec3 grip, Vec3 elbow, Vec3 size = {0.05f, 0.075f, 0.08f}) {
  s.box(kGlove, grip, size);
  s.box(kGlove, grip + Vec3{size.x * 0.5f, size.y * 0.2f, size.z * 0.25f}, {0.02f, 0.022f, 0.045f});  // thumb
  const Vec3 wrist = grip + (elbow - grip).normalized() * (size.z * 0.5f);
  beam(s, kSleeve, wrist, elbow, 0.075f, 0.07f);
}

// Furniture and finish of one model; the kinds set the shape, the look tells a model from its
// kin.
struct Look {
  const Material* furniture = &kPolymer;
  const Material* metal = &kGunMetal;
  float bulk = 1;  // thickness of the body against the kind's usual one
};

Look look_of(const WeaponModelRow& r) {
  const std::string& m = r.model;
  Look l;
  if (m == "weapon_service_pistol" || m == "weapon_carbine" || m == "weapon_marksman_rifle" || m == "weapon_tactical_smg")
    l.furniture = &kTan;
  if (m == "weapon_heavy_pistol" || m == "weapon_magnum_revolver") l.metal = &kSteel, l.bulk = 1.2f;
  if (m == "weapon_compact_pistol" || m == "weapon_snub_revolver" || m == "weapon_machine_pistol") l.bulk = 0.85f;
  if (m == "weapon_battle_rifle" || m == "weapon_pump_shotgun" || m == "weapon_hunting_revolver" || m == "weapon_bolt_sniper" ||
      m == "weapon_trench_shotgun" || m == "weapon_snub_revolver")
    l.furniture = &kWalnut;
  if (m == "weapon_riot_shotgun" || m == "weapon_recurve_bow") l.furniture = &kBeech;
  if (m == "weapon_anti_materiel_rifle" || m == "weapon_rotary_cannon" || m == "weapon_heavy_rocket_launcher" ||
      m == "weapon_napalm_projector" || m == "weapon_drum_grenade_launcher")
    l.furniture = &kOlive, l.bulk = 1.2f;
  if (m == "weapon_minigun" || m == "weapon_grenade_launcher" || m == "weapon_rocket_launcher") l.furniture = &kOlive;
  return l;
}

// The nodes of a weapon model being built, with the rest placement of the ones the clips move.
class WeaponRig {
 public:
  WeaponRig(Builder& b, const WeaponModelRow& row) : b_(b), row(row), look(look_of(row)) {
    weapon = b_.node("Weapon", -1);
    rest.push_back({weapon, {}, false});
  }

  // A node with a mesh that moves only with its parent (-1: "Weapon").
  int fixed(const std::string& name, Shapes& s, int parent = -1, Vec3 at = {}) {
    const int mesh = b_.mesh(s.mesh(name));
    return b_.node(name, parent < 0 ? weapon : parent, at, 0, mesh);
  }
  // A node the clips move (parent -1: "Weapon"); `scales` gives it scale keys too, for things
  // that vanish (a fired rocket, a flying arrow).
  int moving(const std::string& name, int parent, Vec3 at, Shapes& s, bool scales = false) {
    const int mesh = b_.mesh(s.mesh(name));
    const int n = b_.node(name, parent < 0 ? weapon : parent, at, 0, mesh);
    rest.push_back({n, snap(at), scales});
    return n;
  }

  struct Rest {
    int node;
    Vec3 at;
    bool scales;
  };
  Builder& b_;
  const WeaponModelRow& row;
  const Look look;
  std::vector<Rest> rest;
  int weapon = -1;
  // The moving parts a kind has (-1: none), which the shared clips animate.
  int slide = -1, bolt = -1, magazine = -1, pump = -1, shell = -1, cylinder = -1, barrels = -1, cover = -1, breech = -1,
      tank = -1, rocket = -1, string_top = -1, string_bottom = -1, arrow = -1, grenade = -1, pin = -1, draw_hand = -1;
  float kick = 1;  // how hard "Fire" throws the gun back and up
  bool bolt_action = false;  // the bolt is worked by hand after every shot
};

// One clip of a rig, keyed at fractions of its length. A key sets a node's offset from its rest
// position, its turn and its scale at once; a node without keys rests for the whole clip, one
// whose first key is late starts from rest, and its last key holds to the end.
class ClipMaker {
 public:
  ClipMaker(const WeaponRig& rig, std::string name) : rig_(rig), name_(std::move(name)), length_(rig.row.clip_length(name_)) {}

  ClipMaker& key(int node, float f, Vec3 move = {}, Quat turn = {}, Vec3 size = {1, 1, 1}) {
    if (node >= 0) keys_.push_back({node, f, move, turn, size});
    return *this;
  }

  ud::AnimationClip take() const {
    ud::AnimationClip clip;
    clip.name = name_;
    for (const WeaponRig::Rest& r : rig_.rest) {
      std::vector<Key> keys;
      for (const Key& k : keys_)
        if (k.node == r.node) keys.push_back(k);
      std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.f < b.f; });
      if (keys.empty() || keys.front().f > 0) keys.insert(keys.begin(), Key{r.node, 0, {}, {}, {1, 1, 1}});
      if (keys.back().f < 1) {
        Key last = keys.back();
        last.f = 1;
        keys.push_back(last);
      }
      ud::AnimationChannel t, q, s;
      t.node = q.node = s.node = r.node;
      t.path = ud::ChannelPath::Translation;
      q.path = ud::ChannelPath::Rotation;
      s.path = ud::ChannelPath::Scale;
      for (const Key& k : keys) {
        const float time = snap(k.f * length_);
        if (!t.times.empty() && time <= t.times.back()) continue;  // keys must rise strictly
        for (auto* ch : {&t, &q, &s}) ch->times.push_back(time);
        t.vectors.push_back(snap(r.at + k.move));
        q.rotations.push_back(snapped(k.turn));
        s.vectors.push_back(snap(k.size));
      }
      clip.channels.push_back(std::move(t));
      clip.channels.push_back(std::move(q));
      if (r.scales) clip.channels.push_back(std::move(s));
    }
    return clip;
  }

 private:
  struct Key {
    int node;
    float f;
    Vec3 move;
    Quat turn;
    Vec3 size;
  };
  static Quat snapped(Quat q) {
    q = {snap(q.x), snap(q.y), snap(q.z), snap(q.w)};
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / l, q.y / l, q.z / l, q.w / l};
  }
  const WeaponRig& rig_;
  std::string name_;
  float length_;
  std::vector<Key> keys_;
};

// ---- The bodies, one builder per kind; `m` is the muzzle, `bore` its height.

void pistol(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const float w = 0.028f * l.bulk;
  const Quat grip_rake = muzzle_up(-14);
  Shapes frame;
  frame.box(*l.furniture, {0, m.y - 0.03f, 0.035f}, {w, 0.024f, 0.19f});
  frame.box(*l.furniture, {0, -0.05f, -0.035f}, {w * 1.05f, 0.115f, 0.05f}, grip_rake);
  frame.box(*l.furniture, {0, m.y - 0.066f, 0.035f}, {0.008f, 0.006f, 0.055f});  // trigger guard
  frame.box(*l.furniture, {0, m.y - 0.055f, 0.063f}, {0.008f, 0.025f, 0.006f});
  frame.box(kSteel, {0, m.y - 0.052f, 0.03f}, {0.006f, 0.02f, 0.006f});  // trigger
  r.fixed("Body", frame);
  Shapes slide;
  slide.box(*l.metal, {0, 0, m.z - 0.105f}, {w * 1.12f, 0.03f, 0.21f});
  for (int i = 0; i < 4; ++i) slide.box(kGunMetal, {0, 0.0f, m.z - 0.195f + 0.01f * i}, {w * 1.16f, 0.024f, 0.004f});
  tube(slide, kGunMetal, {0, -0.002f, m.z - 0.002f}, 0.004f, 0.006f);
  slide.box(kGunMetal, {0, 0.018f, m.z - 0.012f}, {0.005f, 0.008f, 0.01f});  // front sight
  slide.box(kSightDot, {0, 0.021f, m.z - 0.017f}, {0.003f, 0.003f, 0.001f});
  for (float x : {-0.008f, 0.008f}) {
    slide.box(kGunMetal, {x, 0.018f, m.z - 0.2f}, {0.006f, 0.008f, 0.008f});  // rear sight
    slide.box(kSightDot, {x, 0.02f, m.z - 0.196f}, {0.003f, 0.003f, 0.001f});
  }
  r.slide = r.moving("Slide", -1, {0, m.y, 0}, slide);
  Shapes mag;
  mag.box(kGunMetal, {0, 0.045f, 0}, {w * 0.85f, 0.1f, 0.038f}, grip_rake);
  mag.box(kPolymer, {0, -0.008f, -0.004f}, {w * 1.1f, 0.01f, 0.045f}, grip_rake);
  r.magazine = r.moving("Magazine", -1, {0, -0.1f, -0.045f}, mag);
  Shapes h;
  hand(h, {0.003f, -0.048f, -0.032f}, {0.07f, -0.2f, -0.3f}, {0.052f, 0.085f, 0.07f});
  r.fixed("Hand_R", h);
  r.kick = 1.2f;
}

void revolver(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const float w = 0.03f * l.bulk;
  Shapes body;
  body.box(*l.metal, {0, m.y - 0.005f, 0.02f}, {w, 0.05f, 0.085f});  // frame
  tube(body, *l.metal, {0, m.y, 0.06f}, m.z - 0.06f, 0.009f * l.bulk);
  body.box(*l.metal, {0, m.y + 0.009f, (m.z + 0.06f) / 2}, {0.01f, 0.008f, m.z - 0.06f});  // rib
  if (l.bulk > 1) body.box(*l.metal, {0, m.y - 0.014f, (m.z + 0.06f) / 2}, {0.016f, 0.016f, m.z - 0.065f});  // underlug
  body.box(kGunMetal, {0, m.y + 0.016f, m.z - 0.008f}, {0.004f, 0.01f, 0.012f});  // front sight
  body.box(kGunMetal, {0, m.y + 0.026f, -0.03f}, {0.008f, 0.014f, 0.02f}, muzzle_up(-30));  // hammer
  body.box(*l.furniture, {0, -0.04f, -0.03f}, {w * 1.1f, 0.1f, 0.04f}, muzzle_up(-18));  // grip
  body.box(*l.metal, {0, m.y - 0.04f, 0.02f}, {0.007f, 0.006f, 0.05f});  // trigger guard
  body.box(kSteel, {0, m.y - 0.034f, 0.02f}, {0.005f, 0.018f, 0.005f});
  if (r.row.model == "weapon_hunting_revolver") {  // a short scope
    tube(body, kGunMetal, {0, m.y + 0.045f, -0.02f}, 0.12f, 0.013f);
    body.box(kLens, {0, m.y + 0.045f, 0.1f}, {0.018f, 0.018f, 0.002f});
    body.box(kGunMetal, {0, m.y + 0.028f, 0.04f}, {0.008f, 0.02f, 0.01f});
  }
  r.fixed("Body", body);
  Shapes cyl;
  tube(cyl, *l.metal, {0, 0, -0.024f}, 0.048f, 0.021f * l.bulk, 6);
  for (int i = 0; i < 6; ++i) {
    const float a = kPi / 3 * static_cast<float>(i) + kPi / 6;
    cyl.box(kBrass, {0.013f * std::cos(a) * l.bulk, 0.013f * std::sin(a) * l.bulk, -0.0245f}, {0.008f, 0.008f, 0.002f});
  }
  r.cylinder = r.moving("Cylinder", -1, {0, m.y - 0.006f, 0.025f}, cyl);
  Shapes h;
  hand(h, {0.002f, -0.04f, -0.032f}, {0.07f, -0.2f, -0.3f}, {0.052f, 0.08f, 0.065f});
  r.fixed("Hand_R", h);
  r.kick = 1.8f;
}

// The long guns' shared back end: pistol grip with the right hand, and a stock.
void grip_and_stock(WeaponRig& r, Shapes& body, float stock_y, bool stock) {
  const Look& l = r.look;
  body.box(*l.furniture, {0, -0.05f, -0.03f}, {0.032f, 0.1f, 0.045f}, muzzle_up(-15));
  body.box(*l.furniture, {0, -0.012f, 0.03f}, {0.008f, 0.006f, 0.05f});  // trigger guard
  body.box(kSteel, {0, -0.005f, 0.02f}, {0.006f, 0.018f, 0.006f});
  if (stock) {
    body.box(*l.furniture, {0, stock_y, -0.22f}, {0.04f, 0.075f, 0.2f});
    body.box(kPolymer, {0, stock_y, -0.325f}, {0.042f, 0.085f, 0.012f});
  }
  Shapes h;
  hand(h, {0.002f, -0.048f, -0.03f}, {0.09f, -0.22f, -0.3f});
  r.fixed("Hand_R", h);
}

void smg(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool suppressed = r.row.model == "weapon_suppressed_smg";
  const bool stocked = r.row.model != "weapon_machine_pistol";
  const float front = suppressed ? m.z - 0.16f : m.z - 0.06f;
  Shapes body;
  body.box(*l.metal, {0, m.y - 0.01f, 0.05f}, {0.042f, 0.055f, 0.24f});  // receiver, z -0.07..0.17
  body.box(*l.furniture, {0, m.y - 0.045f, 0.1f}, {0.038f, 0.02f, 0.14f});
  if (suppressed) tube(body, kGunMetal, {0, m.y, front}, m.z - front, 0.02f, 10);
  else {
    tube(body, kGunMetal, {0, m.y, 0.17f}, m.z - 0.17f, 0.008f);
    tube(body, kGunMetal, {0, m.y, m.z - 0.02f}, 0.02f, 0.012f);
  }
  body.box(kGunMetal, {0, m.y + 0.025f, 0.15f}, {0.006f, 0.018f, 0.006f});  // front post
  body.box(kGunMetal, {0, m.y + 0.022f, -0.05f}, {0.02f, 0.012f, 0.012f});  // rear sight
  body.box(kSightDot, {0, m.y + 0.031f, 0.148f}, {0.003f, 0.003f, 0.001f});
  if (stocked)  // a folding wire stock, folded out
    for (float x : {-0.016f, 0.016f}) beam(body, kSteel, {x, m.y - 0.01f, -0.07f}, {x, m.y - 0.03f, -0.27f}, 0.006f, 0.006f);
  if (stocked) body.box(kPolymer, {0, m.y - 0.04f, -0.275f}, {0.04f, 0.08f, 0.012f});
  grip_and_stock(r, body, 0, false);
  r.fixed("Body", body);
  Shapes bolt;
  bolt.box(kSteel, {0, 0, 0}, {0.01f, 0.012f, 0.016f});
  r.bolt = r.moving("Bolt", -1, {0, m.y + 0.022f, 0.02f}, bolt);
  Shapes mag;
  mag.box(kGunMetal, {0, -0.06f, 0}, {0.022f, 0.14f, 0.03f});
  mag.box(kPolymer, {0, -0.13f, 0}, {0.026f, 0.01f, 0.034f});
  r.magazine = r.moving("Magazine", -1, {0, m.y - 0.03f, 0.08f}, mag);
  Shapes h;
  hand(h, {0, m.y - 0.1f, 0.08f}, {-0.2f, -0.25f, -0.15f}, {0.045f, 0.06f, 0.07f});
  r.fixed("Hand_L", h);
  r.kick = 0.5f;
}

void rifle(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool bullpup = r.row.model == "weapon_bullpup_rifle";
  const bool battle = r.row.model == "weapon_battle_rifle";
  Shapes body;
  if (bullpup) {
    body.box(*l.furniture, {0, m.y - 0.02f, -0.06f}, {0.05f, 0.08f, 0.46f});  // one shell, z -0.29..0.17
    body.box(kGunMetal, {0, m.y + 0.04f, 0.0f}, {0.02f, 0.04f, 0.16f});        // carry sight
    body.box(kLens, {0, m.y + 0.045f, 0.081f}, {0.016f, 0.02f, 0.002f});
  } else {
    body.box(*l.metal, {0, m.y - 0.035f, 0.02f}, {0.038f, 0.05f, 0.2f});  // lower receiver
    body.box(*l.metal, {0, m.y + 0.005f, 0.05f}, {0.042f, 0.045f, 0.28f});  // upper receiver
    body.box(kGunMetal, {0, m.y + 0.033f, 0.1f}, {0.02f, 0.012f, 0.38f});  // top rail
    body.box(kGunMetal, {0, m.y + 0.048f, -0.06f}, {0.02f, 0.02f, 0.025f});  // rear sight
    tube(body, kGunMetal, {0, m.y + 0.005f, -0.21f}, 0.12f, 0.014f);  // buffer tube
    body.box(*l.furniture, {0, m.y - 0.01f, -0.25f}, {0.04f, 0.075f, 0.16f});  // stock
    body.box(kPolymer, {0, m.y - 0.01f, -0.335f}, {0.042f, 0.085f, 0.012f});
  }
  body.box(*l.furniture, {0, m.y, m.z - 0.15f}, {0.05f, 0.052f, 0.17f});  // handguard
  tube(body, kGunMetal, {0, m.y, m.z - 0.07f}, 0.05f, 0.008f);
  tube(body, kGunMetal, {0, m.y, m.z - 0.025f}, 0.025f, 0.012f, 6, &kSteel);  // flash hider
  body.box(kGunMetal, {0, m.y + 0.04f, m.z - 0.07f}, {0.006f, 0.035f, 0.008f});  // front sight
  body.box(kSightDot, {0, m.y + 0.056f, m.z - 0.075f}, {0.003f, 0.003f, 0.001f});
  grip_and_stock(r, body, 0, false);
  r.fixed("Body", body);
  Shapes bolt;
  bolt.box(kSteel, {0, 0, 0}, {0.02f, 0.008f, 0.014f});
  r.bolt = r.moving("Bolt", -1, {0.028f, m.y + 0.01f, bullpup ? -0.18f : -0.02f}, bolt);
  Shapes mag;
  if (battle) mag.box(kGunMetal, {0, -0.06f, 0}, {0.026f, 0.12f, 0.055f});
  else {
    mag.box(kGunMetal, {0, -0.04f, 0}, {0.024f, 0.08f, 0.05f});
    mag.box(kGunMetal, {0, -0.11f, 0.02f}, {0.024f, 0.08f, 0.05f}, muzzle_up(-18));  // the curve
  }
  r.magazine = r.moving("Magazine", -1, {0, m.y - 0.05f, bullpup ? -0.12f : 0.07f}, mag);
  Shapes h;
  hand(h, {0, m.y - 0.035f, m.z - 0.16f}, {-0.2f, -0.25f, -0.2f});
  r.fixed("Hand_L", h);
  r.kick = 0.7f;
}

void sniper(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool bolt_action = r.row.reload_type == "CLIP" || r.row.model == "weapon_anti_materiel_rifle";
  const bool heavy = r.row.model == "weapon_anti_materiel_rifle";
  const float br = heavy ? 0.013f : 0.009f;
  Shapes body;
  body.box(*l.metal, {0, m.y - 0.01f, 0.04f}, {0.04f, 0.045f, 0.3f});  // receiver
  body.box(*l.furniture, {0, m.y - 0.04f, 0.22f}, {0.05f, 0.04f, 0.34f});  // forend
  body.box(*l.furniture, {0, m.y - 0.04f, -0.22f}, {0.045f, 0.1f, 0.26f});  // stock
  body.box(*l.furniture, {0, m.y + 0.018f, -0.2f}, {0.035f, 0.025f, 0.14f});  // cheek rest
  body.box(kPolymer, {0, m.y - 0.04f, -0.355f}, {0.047f, 0.11f, 0.012f});
  tube(body, kGunMetal, {0, m.y, 0.19f}, m.z - 0.19f, br);
  if (heavy) {
    body.box(kGunMetal, {0, m.y, m.z - 0.02f}, {0.05f, 0.03f, 0.045f});  // muzzle brake
    for (float x : {-0.012f, 0.012f}) beam(body, kSteel, {x, m.y - 0.05f, 0.33f}, {x * 1.5f, m.y - 0.06f, 0.12f}, 0.008f, 0.008f);
  }
  tube(body, kGunMetal, {0, m.y + 0.06f, -0.1f}, 0.3f, 0.017f);  // scope
  tube(body, kGunMetal, {0, m.y + 0.06f, 0.13f}, 0.08f, 0.025f);
  tube(body, kGunMetal, {0, m.y + 0.06f, -0.13f}, 0.04f, 0.022f);
  body.box(kLens, {0, m.y + 0.06f, 0.211f}, {0.034f, 0.034f, 0.002f});
  body.box(kLens, {0, m.y + 0.06f, -0.131f}, {0.03f, 0.03f, 0.002f});
  body.box(kGunMetal, {0, m.y + 0.087f, 0.02f}, {0.012f, 0.014f, 0.02f});  // turret
  for (float z : {-0.05f, 0.08f}) body.box(kGunMetal, {0, m.y + 0.03f, z}, {0.02f, 0.03f, 0.016f});  // mounts
  grip_and_stock(r, body, 0, false);
  r.fixed("Body", body);
  Shapes bolt;
  bolt.box(kSteel, {0.02f, 0, 0}, {0.04f, 0.008f, 0.008f});
  bolt.box(kGunMetal, {0.042f, 0, 0}, {0.016f, 0.016f, 0.016f});
  r.bolt = r.moving("Bolt", -1, {0.01f, m.y + 0.005f, -0.05f}, bolt);
  Shapes mag;
  mag.box(kGunMetal, {0, -0.025f, 0}, {0.03f, 0.05f, 0.07f});
  r.magazine = r.moving("Magazine", -1, {0, m.y - 0.03f, 0.08f}, mag);
  Shapes h;
  hand(h, {0, m.y - 0.07f, 0.24f}, {-0.2f, -0.25f, -0.1f});
  r.fixed("Hand_L", h);
  r.kick = bolt_action ? 2.0f : 1.3f;
  r.bolt_action = bolt_action;
}

void pump_shotgun(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool tactical = r.row.model == "weapon_tactical_pump_shotgun" || r.row.model == "weapon_riot_shotgun";
  Shapes body;
  body.box(*l.metal, {0, m.y - 0.02f, 0.02f}, {0.045f, 0.06f, 0.2f});  // receiver z -0.08..0.12
  tube(body, *l.metal, {0, m.y, 0.12f}, m.z - 0.12f, 0.011f);
  tube(body, kGunMetal, {0, m.y - 0.026f, 0.12f}, m.z - 0.18f, 0.01f);  // magazine tube
  body.box(kGunMetal, {0, m.y + 0.016f, m.z - 0.01f}, {0.006f, 0.008f, 0.01f});  // bead
  body.box(kSightDot, {0, m.y + 0.021f, m.z - 0.015f}, {0.003f, 0.003f, 0.001f});
  if (r.row.model == "weapon_trench_shotgun")  // a perforated heat shield
    for (int i = 0; i < 6; ++i) body.box(kGunMetal, {0, m.y + 0.014f, 0.15f + 0.045f * static_cast<float>(i)}, {0.026f, 0.006f, 0.03f});
  if (tactical) {
    body.box(kGunMetal, {0, m.y + 0.016f, 0.0f}, {0.02f, 0.01f, 0.14f});  // rail
    for (int i = 0; i < 4; ++i) {  // spare shells on the side
      tube(body, kShellRed, {0.028f, m.y - 0.02f, -0.05f + 0.022f * static_cast<float>(i)}, 0.001f, 0.001f);
      body.box(kShellRed, {0.027f, m.y - 0.02f, -0.05f + 0.022f * static_cast<float>(i)}, {0.012f, 0.05f, 0.018f});
      body.box(kBrass, {0.027f, m.y - 0.052f, -0.05f + 0.022f * static_cast<float>(i)}, {0.013f, 0.014f, 0.019f});
    }
    body.box(*l.furniture, {0, m.y - 0.02f, -0.24f}, {0.04f, 0.075f, 0.22f});
    body.box(kPolymer, {0, m.y - 0.02f, -0.355f}, {0.042f, 0.085f, 0.012f});
    grip_and_stock(r, body, 0, false);
  } else {
    // A classic stock that drops from the receiver, the hand on its wrist.
    body.tapered(*l.furniture, {0, m.y - 0.05f, -0.2f}, {0.042f, 0.085f, 0.26f}, 1, 1, muzzle_up(-8));
    body.box(*l.furniture, {0, m.y - 0.06f, -0.06f}, {0.035f, 0.05f, 0.08f}, muzzle_up(-20));
    body.box(kPolymer, {0, m.y - 0.07f, -0.335f}, {0.044f, 0.1f, 0.012f}, muzzle_up(-8));
    body.box(*l.metal, {0, m.y - 0.058f, 0.03f}, {0.008f, 0.006f, 0.05f});
    body.box(kSteel, {0, m.y - 0.052f, 0.025f}, {0.006f, 0.018f, 0.006f});
    Shapes h;
    hand(h, {0.002f, m.y - 0.07f, -0.04f}, {0.09f, -0.22f, -0.3f}, {0.05f, 0.07f, 0.08f});
    r.fixed("Hand_R", h);
  }
  r.fixed("Body", body);
  Shapes pump;
  pump.box(*l.furniture, {0, 0, 0}, {0.05f, 0.045f, 0.13f});
  for (int i = 0; i < 5; ++i) pump.box(*l.furniture, {0, -0.024f, -0.05f + 0.025f * static_cast<float>(i)}, {0.046f, 0.006f, 0.01f});
  hand(pump, {0, -0.03f, 0.0f}, {-0.2f, -0.26f, -0.2f}, {0.06f, 0.05f, 0.08f});
  r.pump = r.moving("Pump", -1, {0, m.y - 0.024f, m.z - 0.16f}, pump);
  Shapes shell;
  tube(shell, kShellRed, {0, 0, -0.025f}, 0.05f, 0.0095f);
  tube(shell, kBrass, {0, 0, -0.033f}, 0.012f, 0.01f);
  r.shell = r.moving("Shell", -1, {0, m.y - 0.03f, 0.03f}, shell);  // inside the receiver until loaded
  r.kick = 2.2f;
}

void auto_shotgun(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool drum = r.row.reload_type == "DRUM";
  Shapes body;
  body.box(*l.furniture, {0, m.y - 0.02f, 0.0f}, {0.06f, 0.08f, 0.3f});  // receiver z -0.15..0.15
  body.box(*l.furniture, {0, m.y - 0.04f, -0.25f}, {0.05f, 0.09f, 0.2f});  // fixed stock
  body.box(kPolymer, {0, m.y - 0.04f, -0.355f}, {0.052f, 0.1f, 0.012f});
  body.box(*l.furniture, {0, m.y + 0.05f, -0.02f}, {0.02f, 0.02f, 0.2f});  // carry handle
  for (float z : {-0.11f, 0.07f}) body.box(*l.furniture, {0, m.y + 0.03f, z}, {0.02f, 0.03f, 0.02f});
  body.box(*l.furniture, {0, m.y - 0.01f, 0.24f}, {0.055f, 0.055f, 0.18f});  // handguard
  tube(body, kGunMetal, {0, m.y, 0.15f}, m.z - 0.15f, 0.014f);
  tube(body, kGunMetal, {0, m.y, m.z - 0.03f}, 0.03f, 0.02f, 6);  // choke
  body.box(kSightDot, {0, m.y + 0.062f, 0.07f}, {0.004f, 0.004f, 0.002f});
  grip_and_stock(r, body, 0, false);
  r.fixed("Body", body);
  Shapes bolt;
  bolt.box(kSteel, {0, 0, 0}, {0.014f, 0.014f, 0.02f});
  r.bolt = r.moving("Bolt", -1, {0.034f, m.y, -0.02f}, bolt);
  Shapes mag;
  if (drum) {
    mag.cylinder(kGunMetal, {-0.035f, -0.06f, 0}, 0.065f, 0.07f, 12, kAlongX);
    mag.box(kGunMetal, {0, -0.015f, 0}, {0.03f, 0.03f, 0.05f});
  } else {
    mag.box(kGunMetal, {0, -0.06f, 0}, {0.045f, 0.12f, 0.08f});
  }
  r.magazine = r.moving("Magazine", -1, {0, m.y - 0.06f, 0.08f}, mag);
  Shapes h;
  hand(h, {0, m.y - 0.05f, 0.25f}, {-0.2f, -0.25f, -0.15f});
  r.fixed("Hand_L", h);
  r.kick = 1.2f;
}

// The rotary guns: the heavy machine gun (barrels turned by every shot) and the miniguns
// (spun up before the first shot and down after the last).
void rotary(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool minigun = r.row.weapon_type == "Minigun";
  const float ring = (minigun ? 0.032f : 0.022f) * l.bulk, br = (minigun ? 0.008f : 0.006f) * l.bulk;
  const float start = minigun ? 0.12f : 0.16f;
  Shapes body;
  body.box(*l.furniture, {0, m.y, -0.02f}, {0.09f * l.bulk, 0.1f * l.bulk, 0.26f});  // receiver
  tube(body, kGunMetal, {0, m.y, -0.17f}, 0.04f, 0.045f * l.bulk, 10);  // motor
  body.box(kGunMetal, {0, m.y + 0.075f * l.bulk, -0.02f}, {0.02f, 0.02f, 0.2f});  // carry handle
  for (float z : {-0.1f, 0.06f}) body.box(kGunMetal, {0, m.y + 0.06f * l.bulk, z}, {0.02f, 0.02f, 0.02f});
  tube(body, kGunMetal, {0, m.y, start - 0.05f}, 0.05f, ring + br + 0.008f, 12);  // barrel housing
  body.box(kGunMetal, {0, m.y - 0.08f, 0.04f}, {0.03f, 0.1f, 0.03f});  // front handle
  beam(body, kGunMetal, {0.05f, m.y - 0.02f, 0.0f}, {0.16f, m.y - 0.12f, -0.25f}, 0.04f, 0.03f);  // feed chute
  body.box(*l.furniture, {0, m.y - 0.05f, -0.12f}, {0.032f, 0.1f, 0.045f}, muzzle_up(-15));  // rear grip
  r.fixed("Body", body);
  Shapes barrels;
  for (int i = 0; i < 6; ++i) {
    const float a = kPi / 3 * static_cast<float>(i);
    tube(barrels, kGunMetal, {ring * std::cos(a), ring * std::sin(a), 0}, m.z - start, br, 6);
  }
  tube(barrels, kSteel, {0, 0, 0}, m.z - start, 0.008f, 6);
  for (float z : {0.3f, 0.95f}) tube(barrels, kSteel, {0, 0, (m.z - start) * z}, 0.012f, ring + br + 0.004f, 6);
  r.barrels = r.moving("Barrels", -1, {0, m.y, start}, barrels);
  Shapes box;
  box.box(kOlive, {0, -0.06f, 0}, {0.08f, 0.11f, 0.16f});
  box.box(kGunMetal, {0, -0.004f, 0}, {0.084f, 0.008f, 0.164f});
  r.magazine = r.moving("Magazine", -1, {minigun ? 0.17f : -0.02f, m.y - (minigun ? 0.12f : 0.06f), minigun ? -0.28f : -0.02f}, box);
  Shapes cover;
  cover.box(kGunMetal, {0, 0.0f, 0.07f}, {0.06f, 0.01f, 0.14f});
  r.cover = r.moving("Cover", -1, {0, m.y + 0.052f * l.bulk, -0.12f}, cover);
  Shapes right, left;
  hand(right, {0.002f, m.y - 0.05f, -0.12f}, {0.1f, -0.25f, -0.35f});
  r.fixed("Hand_R", right);
  hand(left, {0, m.y - 0.09f, 0.04f}, {-0.2f, -0.28f, -0.15f});
  r.fixed("Hand_L", left);
  r.kick = minigun ? 0.3f : 0.4f;
}

void flamethrower(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool twin = r.row.model == "weapon_napalm_projector";
  Shapes body;
  body.box(*l.furniture, {0, m.y - 0.01f, 0.0f}, {0.06f, 0.08f, 0.24f});
  tube(body, kSteel, {0, m.y, 0.12f}, m.z - 0.12f, 0.014f);
  for (int i = 0; i < 5; ++i)
    tube(body, kGunMetal, {0, m.y, 0.15f + 0.05f * static_cast<float>(i)}, 0.035f, 0.026f, 8);  // heat shield
  tube(body, kGunMetal, {0, m.y, m.z - 0.025f}, 0.025f, 0.022f, 8);
  body.box(kPilot, {0, m.y - 0.03f, m.z - 0.01f}, {0.01f, 0.01f, 0.014f});  // pilot light
  body.box(kGunMetal, {0, m.y - 0.065f, 0.14f}, {0.03f, 0.09f, 0.035f});  // front handle
  beam(body, kPolymer, {0.03f, m.y - 0.06f, -0.05f}, {0.09f, m.y - 0.2f, -0.3f}, 0.018f, 0.018f);  // hose to the back
  grip_and_stock(r, body, 0, false);
  r.fixed("Body", body);
  Shapes tank;
  tube(tank, kFuel, {0, 0, -0.11f}, 0.22f, 0.035f, 10);
  tube(tank, kSteel, {0, 0, 0.11f}, 0.02f, 0.012f, 6);
  if (twin) tube(tank, kFuel, {0, -0.07f, -0.11f}, 0.22f, 0.035f, 10);
  r.tank = r.moving("Tank", -1, {0.0f, m.y - 0.09f, 0.0f}, tank);
  Shapes h;
  hand(h, {0, m.y - 0.07f, 0.14f}, {-0.2f, -0.26f, -0.15f});
  r.fixed("Hand_L", h);
  r.kick = 0.3f;
}

void launcher(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool drum = r.row.reload_type == "CYLINDER";
  Shapes body;
  body.box(*l.furniture, {0, m.y - 0.04f, -0.02f}, {0.05f, 0.06f, 0.2f});
  body.box(*l.furniture, {0, m.y - 0.05f, -0.24f}, {0.045f, 0.08f, 0.22f});  // stock
  body.box(kPolymer, {0, m.y - 0.05f, -0.355f}, {0.047f, 0.09f, 0.012f});
  body.box(kGunMetal, {0, m.y + 0.035f, 0.02f}, {0.01f, 0.04f, 0.006f}, muzzle_up(-20));  // leaf sight
  grip_and_stock(r, body, 0, false);
  if (drum) {
    tube(body, kGunMetal, {0, m.y, 0.2f}, m.z - 0.2f, 0.024f, 10);
    body.box(kGunMetal, {0, m.y - 0.04f, 0.18f}, {0.03f, 0.03f, 0.3f});  // frame under the drum
  }
  r.fixed("Body", body);
  if (drum) {
    Shapes cyl;
    tube(cyl, *l.furniture, {0, 0, -0.07f}, 0.14f, 0.06f, 12);
    for (int i = 0; i < 6; ++i) {
      const float a = kPi / 3 * static_cast<float>(i);
      cyl.box(kBrass, {0.038f * std::cos(a), 0.038f * std::sin(a), -0.0705f}, {0.024f, 0.024f, 0.002f});
    }
    r.cylinder = r.moving("Cylinder", -1, {0, m.y - 0.012f, 0.11f}, cyl);
  } else {
    Shapes barrel;
    tube(barrel, kGunMetal, {0, 0, 0}, m.z - 0.08f, 0.027f, 10);
    tube(barrel, kGunMetal, {0, 0, m.z - 0.12f}, 0.04f, 0.031f, 10);
    barrel.box(*l.furniture, {0, -0.03f, 0.14f}, {0.05f, 0.03f, 0.18f});  // forend
    hand(barrel, {0, -0.06f, 0.15f}, {-0.2f, -0.25f, -0.15f});
    r.breech = r.moving("Breech", -1, {0, m.y, 0.08f}, barrel);
    Shapes shell;
    tube(shell, kBrass, {0, 0, -0.02f}, 0.02f, 0.024f, 10);
    tube(shell, kOlive, {0, 0, 0}, 0.035f, 0.022f, 10);
    r.shell = r.moving("Shell", -1, {0, m.y, 0.11f}, shell);
  }
  if (drum) {
    Shapes h;
    hand(h, {0, m.y - 0.07f, 0.26f}, {-0.2f, -0.25f, -0.1f});
    r.fixed("Hand_L", h);
  }
  r.kick = 2.0f;
}

void rocket_launcher(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const float tr = 0.038f * l.bulk;
  Shapes body;
  tube(body, *l.furniture, {0, m.y, -0.35f}, m.z - 0.1f + 0.35f, tr, 10);
  tube(body, kGunMetal, {0, m.y, -0.38f}, 0.06f, tr * 1.35f, 10);  // rear flare
  tube(body, kGunMetal, {0, m.y, m.z - 0.14f}, 0.04f, tr * 1.08f, 10);
  body.box(kGunMetal, {-0.05f, m.y + 0.01f, 0.0f}, {0.03f, 0.04f, 0.08f});  // optic on the left
  body.box(kLens, {-0.05f, m.y + 0.01f, 0.041f}, {0.022f, 0.028f, 0.002f});
  body.box(kGunMetal, {0, m.y - tr - 0.02f, 0.0f}, {0.03f, 0.04f, 0.1f});  // trigger housing
  body.box(kPolymer, {0, -0.045f, -0.03f}, {0.032f, 0.1f, 0.045f}, muzzle_up(-10));
  body.box(kPolymer, {0, m.y - tr - 0.06f, 0.2f}, {0.03f, 0.09f, 0.035f});  // front grip
  r.fixed("Body", body);
  Shapes rocket;
  tube(rocket, kWarhead, {0, 0, 0}, 0.08f, 0.03f * l.bulk, 10);
  rocket.cylinder(kWarhead, {0, 0, 0.08f}, 0.034f * l.bulk, 0.05f, 10, kAlongZ);
  rocket.tapered(kWarhead, {0, 0, 0.15f}, {0.06f * l.bulk, 0.09f, 0.06f * l.bulk}, 0.15f, 0.15f, kAlongZ);  // nose
  r.rocket = r.moving("Rocket", -1, {0, m.y, m.z - 0.1f}, rocket, true);
  Shapes right, left;
  hand(right, {0.002f, -0.045f, -0.03f}, {0.1f, -0.25f, -0.3f});
  r.fixed("Hand_R", right);
  hand(left, {0, m.y - tr - 0.07f, 0.2f}, {-0.2f, -0.26f, -0.1f});
  r.fixed("Hand_L", left);
  r.kick = 2.5f;
}

// The bow stands upright: the grip in the left hand at the origin, the limbs reaching up and down
// to their tips behind it, the string between the tips, the arrow on the string.
constexpr float kBowTip = 0.36f, kBowBrace = -0.12f, kBowDrawn = -0.29f;

void bow(WeaponRig& r) {
  const bool compound = r.row.model == "weapon_compound_bow";
  const Look& l = r.look;
  Shapes riser;
  riser.box(compound ? kGunMetal : *l.furniture, {0, 0, 0}, {0.03f, 0.28f, 0.035f});
  riser.box(compound ? kGunMetal : *l.furniture, {0, 0, 0.02f}, {0.022f, 0.1f, 0.02f});
  for (float s : {-1.0f, 1.0f}) {
    const Vec3 root{0, s * 0.14f, 0.01f}, mid{0, s * 0.26f, compound ? -0.02f : 0.0f}, tip{0, s * kBowTip, kBowBrace + 0.03f};
    beam(riser, kLimb, root, mid, 0.028f, 0.012f);
    beam(riser, kLimb, mid, tip, 0.022f, 0.01f);
    if (compound) riser.cylinder(kSteel, tip + Vec3{-0.006f, 0, 0}, 0.022f, 0.012f, 10, kAlongX);
    else beam(riser, kLimb, tip, tip + Vec3{0, s * 0.02f, 0.025f}, 0.016f, 0.008f);  // recurved tip
  }
  if (compound)
    for (int i = 0; i < 3; ++i) riser.box(kSightDot, {-0.022f, 0.04f + 0.012f * static_cast<float>(i), 0.03f}, {0.004f, 0.004f, 0.004f});
  hand(riser, {0.0f, 0.0f, 0.0f}, {-0.15f, -0.22f, -0.2f}, {0.05f, 0.07f, 0.055f});
  r.fixed("Body", riser);
  // Each half of the string hangs from its tip to the nocking point.
  const float half = kBowTip;
  Shapes top, bottom;
  top.box(kBowString, {0, -half / 2, 0}, {0.003f, half, 0.003f});
  bottom.box(kBowString, {0, half / 2, 0}, {0.003f, half, 0.003f});
  r.string_top = r.moving("String_Top", -1, {0, kBowTip, kBowBrace}, top);
  r.string_bottom = r.moving("String_Bottom", -1, {0, -kBowTip, kBowBrace}, bottom);
  Shapes arrow;
  tube(arrow, kSteel, {0, 0, 0}, 0.34f, 0.004f, 6);
  arrow.tapered(kGunMetal, {0, 0, 0.355f}, {0.012f, 0.03f, 0.012f}, 0.1f, 0.1f, kAlongZ);
  for (float a : {0.0f, 120.0f, 240.0f})
    arrow.box(kFletching, spin(a) * Vec3{0, 0.008f, 0.04f}, {0.002f, 0.012f, 0.05f}, spin(a));
  r.arrow = r.moving("Arrow", -1, {-0.012f, 0, kBowBrace}, arrow, true);
  Shapes fingers;
  hand(fingers, {0.01f, 0, -0.02f}, {0.15f, -0.12f, -0.3f}, {0.045f, 0.06f, 0.06f});
  r.draw_hand = r.moving("Hand_R", -1, {0, 0, kBowBrace}, fingers);
  r.kick = 0.3f;
}

void flashbang_hand(WeaponRig& r) {
  Shapes h;
  hand(h, {0.004f, 0.0f, 0.0f}, {0.08f, -0.22f, -0.3f}, {0.055f, 0.08f, 0.07f});
  r.fixed("Hand_R", h);
  Shapes can;
  can.cylinder(kFlashbang, {0, -0.045f, 0}, 0.022f, 0.1f, 10);
  can.box(kGunMetal, {0, 0.06f, 0}, {0.018f, 0.018f, 0.018f});  // fuse head
  can.box(kSteel, {0.016f, 0.035f, 0}, {0.006f, 0.06f, 0.014f});  // spoon
  for (int i = 0; i < 4; ++i) can.box(kGunMetal, {0, -0.04f + 0.025f * static_cast<float>(i), 0}, {0.046f, 0.004f, 0.046f});
  r.grenade = r.moving("Grenade", -1, {0, 0.01f, 0.02f}, can, true);
  Shapes pin;
  // The ring: four bars round a square.
  for (float s : {-1.0f, 1.0f}) {
    pin.box(kSteel, {0, s * 0.012f, 0}, {0.024f, 0.003f, 0.003f});
    pin.box(kSteel, {s * 0.012f, 0, 0}, {0.003f, 0.024f, 0.003f});
  }
  r.pin = r.moving("Pin", r.grenade, {-0.025f, 0.065f, 0}, pin, true);
  r.kick = 0.2f;
}

// ---- The clips

// The turn and stretch of a string half from its tip to the nocking point drawn back by `back`.
std::pair<Quat, Vec3> string_pose(float sign, float back) {
  const Vec3 to{0, -sign * kBowTip, -back};
  const Vec3 rest{0, -sign, 0};
  const float degrees = std::atan2(back, kBowTip) * 180 / kPi;
  const Quat q = turn_toward({1, 0, 0}, degrees, rest, {0, 0, -1});
  return {q, {1, to.length() / kBowTip, 1}};
}

ud::AnimationClip fire(const WeaponRig& r, const std::string& name, float k) {
  ClipMaker c(r, name);
  if (r.grenade >= 0) {  // a throw rather than a recoil: the arm swings over and down
    c.key(r.weapon, 0, {0.02f, 0.06f, -0.06f}, muzzle_up(25)).key(r.weapon, 0.3f, {-0.02f, 0.1f, 0.12f}, muzzle_up(-30))
        .key(r.weapon, 1, {0, -0.08f, 0.05f}, muzzle_up(-40));
    c.key(r.grenade, 0.25f).key(r.grenade, 0.6f, {0, 0.3f, 2.5f}).key(r.grenade, 0.62f, {0, 0.3f, 2.5f}, {}, {0, 0, 0});
    c.key(r.pin, 0, {-0.08f, 0.03f, 0}, {}, {0, 0, 0});
    return c.take();
  }
  c.key(r.weapon, 0.12f, {0, 0.006f * k, -0.025f * k}, muzzle_up(5 * k)).key(r.weapon, 0.5f, {0, 0.001f * k, -0.006f * k}, muzzle_up(1.2f * k))
      .key(r.weapon, 1);
  c.key(r.slide, 0.04f).key(r.slide, 0.15f, {0, 0, -0.03f}).key(r.slide, 0.4f);
  if (r.bolt_action) {  // up, back, forward, down
    const Quat up = turn_toward({0, 0, 1}, 70, {1, 0, 0}, {0, 1, 0});
    c.key(r.bolt, 0.3f).key(r.bolt, 0.42f, {}, up).key(r.bolt, 0.55f, {0, 0, -0.08f}, up).key(r.bolt, 0.7f, {}, up).key(r.bolt, 0.8f);
  } else {
    c.key(r.bolt, 0.04f).key(r.bolt, 0.15f, {0, 0, -0.03f}).key(r.bolt, 0.4f);
  }
  c.key(r.pump, 0.35f).key(r.pump, 0.55f, {0, 0, -0.08f}).key(r.pump, 0.8f);
  c.key(r.cylinder, 0.2f).key(r.cylinder, 0.5f, {}, spin(60));
  c.key(r.barrels, 1, {}, spin(60));
  // The rocket leaves and is gone until the reload brings the next.
  c.key(r.rocket, 0.04f).key(r.rocket, 0.3f, {0, 0, 4}).key(r.rocket, 0.31f, {0, 0, 4}, {}, {0, 0, 0});
  return c.take();
}

ud::AnimationClip settle(const WeaponRig& r, const std::string& name, float dip) {
  return ClipMaker(r, name).key(r.weapon, 0, {0, -dip, -dip}, muzzle_up(-dip * 200)).key(r.weapon, 1).take();
}

// "Reload": the gun tipped and lowered while the magazine (or belt box, tank, cylinder, round,
// rocket...) goes out and the next comes in, then the slide or bolt sent home.
ud::AnimationClip reload(const WeaponRig& r) {
  ClipMaker c(r, "Reload");
  if (r.grenade >= 0) {  // the hand drops out of view and comes back with the next flashbang
    c.key(r.weapon, 0, {0, -0.2f, 0}, muzzle_up(-30)).key(r.weapon, 1);
    return c.take();
  }
  const Quat tip = roll_left(22) * muzzle_up(12);
  c.key(r.weapon, 0.15f, {0, -0.03f, 0}, tip).key(r.weapon, 0.85f, {0, -0.03f, 0}, tip).key(r.weapon, 1);
  c.key(r.magazine, 0.2f).key(r.magazine, 0.35f, {0, -0.25f, 0}).key(r.magazine, 0.6f, {0, -0.25f, 0}).key(r.magazine, 0.75f);
  c.key(r.tank, 0.2f).key(r.tank, 0.35f, {0.05f, -0.25f, 0}).key(r.tank, 0.6f, {0.05f, -0.25f, 0}).key(r.tank, 0.75f);
  const Quat open = turn_toward({1, 0, 0}, 70, {0, 0, 1}, {0, 1, 0});
  c.key(r.cover, 0.15f).key(r.cover, 0.25f, {}, open).key(r.cover, 0.8f, {}, open).key(r.cover, 0.88f);
  // A revolver's cylinder swings out to the left; a drum launcher's drops and comes back.
  const Vec3 out = r.row.weapon_type == "Launcher" ? Vec3{0, -0.2f, 0} : Vec3{-0.04f, -0.01f, 0};
  c.key(r.cylinder, 0.15f).key(r.cylinder, 0.25f, out, roll_left(30)).key(r.cylinder, 0.75f, out, roll_left(30)).key(r.cylinder, 0.85f);
  const Quat broken = muzzle_up(-35);
  c.key(r.breech, 0.1f).key(r.breech, 0.25f, {}, broken).key(r.breech, 0.75f, {}, broken).key(r.breech, 0.85f);
  c.key(r.slide, 0.8f).key(r.slide, 0.84f, {0, 0, -0.03f}).key(r.slide, 0.9f);
  if (r.bolt_action) {  // the bolt open while the magazine changes
    const Quat up = turn_toward({0, 0, 1}, 70, {1, 0, 0}, {0, 1, 0});
    c.key(r.bolt, 0.1f).key(r.bolt, 0.18f, {}, up).key(r.bolt, 0.25f, {0, 0, -0.08f}, up).key(r.bolt, 0.75f, {0, 0, -0.08f}, up)
        .key(r.bolt, 0.82f, {}, up).key(r.bolt, 0.88f);
  } else {
    c.key(r.bolt, 0.8f).key(r.bolt, 0.84f, {0, 0, -0.03f}).key(r.bolt, 0.9f);
  }
  // The launcher's round: out from under the broken barrel and into its breech.
  c.key(r.shell, 0.25f, {0, -0.15f, -0.12f}).key(r.shell, 0.45f, {0, -0.02f, -0.12f}).key(r.shell, 0.7f);
  // A rocket comes up from below and slides into the tube's mouth.
  c.key(r.rocket, 0, {0, -0.3f, 0.2f}, {}, {0, 0, 0}).key(r.rocket, 0.15f, {0, -0.3f, 0.2f}).key(r.rocket, 0.55f, {0, 0.0f, 0.15f})
      .key(r.rocket, 0.85f);
  return c.take();
}

// The pump reload: tip the loading port up, thumb two shells in, tip back and rack the pump.
std::vector<ud::AnimationClip> pump_reload(const WeaponRig& r) {
  const Quat tip = roll_left(-35) * muzzle_up(8);
  const Vec3 low{0, -0.04f, 0}, below{0, -0.09f, 0.01f};
  ClipMaker one(r, "Reload_1"), two(r, "Reload_2"), three(r, "Reload_3");
  one.key(r.weapon, 1, low, tip);
  two.key(r.weapon, 0, low, tip);
  for (float f : {0.0f, 0.5f}) two.key(r.shell, f + 0.02f, below).key(r.shell, f + 0.4f);
  three.key(r.weapon, 0, low, tip).key(r.weapon, 0.45f);
  three.key(r.pump, 0.5f).key(r.pump, 0.7f, {0, 0, -0.08f}).key(r.pump, 0.92f);
  return {one.take(), two.take(), three.take()};
}

// The minigun's barrels: spun up from rest, a sixth of a turn per shot (six barrels, so a loop
// of shots turns them without a jump), and run down.
std::vector<ud::AnimationClip> minigun_spin(const WeaponRig& r) {
  ClipMaker up(r, "Fire_1"), shots(r, "Fire_2"), down(r, "Fire_3");
  const float shot_degrees = 60;
  // Full speed is a sixth of a turn per "Fire_2"; spin-up and spin-down reach and leave it
  // evenly, over whole sixths so the next clip starts where this one ends.
  const float full = shot_degrees / r.row.clip_length("Fire_2");
  auto sixths = [&](float length) { return std::max(1.0f, std::round(0.5f * full * length / shot_degrees)) * shot_degrees; };
  const float up_turn = sixths(r.row.clip_length("Fire_1")), down_turn = sixths(r.row.clip_length("Fire_3"));
  for (int i = 1; i <= 16; ++i) {
    const float f = static_cast<float>(i) / 16;
    up.key(r.barrels, f, {}, spin(up_turn * f * f));
    down.key(r.barrels, f, {}, spin(down_turn * (1 - (1 - f) * (1 - f))));
  }
  up.key(r.weapon, 0.5f, {0, -0.004f, 0}).key(r.weapon, 1);
  shots.key(r.barrels, 1, {}, spin(shot_degrees));
  shots.key(r.weapon, 0.3f, {0, 0.002f, -0.006f}, muzzle_up(0.6f)).key(r.weapon, 1);
  return {up.take(), shots.take(), down.take()};
}

// The bow: "Fire_1" draws the string and the arrow back and holds them there, "Fire_2" looses
// the arrow, "Draw" nocks the next.
std::vector<ud::AnimationClip> bow_clips(const WeaponRig& r) {
  const float back = kBowBrace - kBowDrawn;
  const auto [top_q, top_s] = string_pose(1, back);
  const auto [bottom_q, bottom_s] = string_pose(-1, back);
  const Vec3 drawn{0, 0, -back};
  ClipMaker draw(r, "Fire_1"), loose(r, "Fire_2"), next(r, "Draw");
  draw.key(r.string_top, 1, {}, top_q, top_s).key(r.string_bottom, 1, {}, bottom_q, bottom_s);
  draw.key(r.arrow, 1, drawn).key(r.draw_hand, 1, drawn).key(r.weapon, 1, {-0.01f, 0.01f, 0}, roll_left(6));
  loose.key(r.string_top, 0, {}, top_q, top_s).key(r.string_top, 0.1f).key(r.string_bottom, 0, {}, bottom_q, bottom_s)
      .key(r.string_bottom, 0.1f);
  loose.key(r.arrow, 0, drawn).key(r.arrow, 0.1f, {0, 0, 0.1f}).key(r.arrow, 0.5f, {0, 0.05f, 6})
      .key(r.arrow, 0.52f, {0, 0.05f, 6}, {}, {0, 0, 0});
  loose.key(r.draw_hand, 0, drawn).key(r.draw_hand, 0.25f, drawn + Vec3{0.03f, 0.02f, -0.05f});
  loose.key(r.weapon, 0, {-0.01f, 0.01f, 0}, roll_left(6)).key(r.weapon, 0.2f, {0, 0.01f, 0.01f}, muzzle_up(3)).key(r.weapon, 1);
  next.key(r.arrow, 0, {0.02f, -0.2f, -0.05f}, {}, {0, 0, 0}).key(r.arrow, 0.2f, {0.02f, -0.2f, -0.05f}).key(r.arrow, 1);
  next.key(r.draw_hand, 0, drawn + Vec3{0.03f, 0.02f, -0.05f}).key(r.draw_hand, 0.3f, {0.02f, -0.18f, -0.05f}).key(r.draw_hand, 1);
  return {draw.take(), loose.take(), next.take()};
}

ud::AnimationClip hold(const WeaponRig& r) {
  ClipMaker c(r, "Hold");
  c.key(r.weapon, 1, {0.02f, 0.06f, -0.06f}, muzzle_up(25));
  c.key(r.pin, 0.4f).key(r.pin, 0.8f, {-0.08f, 0.03f, 0}).key(r.pin, 0.82f, {-0.08f, 0.03f, 0}, {}, {0, 0, 0});
  return c.take();
}

Model weapon(const WeaponModelRow& row) {
  Builder b(row.model);
  WeaponRig r(b, row);
  const std::string& kind = row.weapon_type;
  if (kind == "PISTOL") pistol(r);
  else if (kind == "REVOLVER") revolver(r);
  else if (kind == "SMG") smg(r);
  else if (kind == "RIFLE") rifle(r);
  else if (kind == "SNIPER") sniper(r);
  else if (kind == "PUMPSHOTGUN") pump_shotgun(r);
  else if (kind == "AUTOSHOTGUN") auto_shotgun(r);
  else if (kind == "LMG" || kind == "Minigun") rotary(r);
  else if (kind == "Flamethrower") flamethrower(r);
  else if (kind == "Launcher") launcher(r);
  else if (kind == "RPG") rocket_launcher(r);
  else if (kind == "Bow") bow(r);
  else if (kind == "Grenade") flashbang_hand(r);
  else rifle(r);  // any other word fires as a plain gun
  b.node(ud::content::kMuzzleNode, r.weapon, row.shot_start_position);

  for (const auto& clip : row.clips) {
    const std::string& name = clip.first;
    if (name == "Idle") b.clip(settle(r, name, 0.012f));
    else if (name == "Idle_Zoom") b.clip(settle(r, name, 0.006f));
    else if (name == "Fire") b.clip(fire(r, name, r.kick));
    else if (name == "Fire_Zoom") b.clip(fire(r, name, r.kick * 0.5f));
    else if (name == "Reload") b.clip(reload(r));
    else if (name == "Hold") b.clip(hold(r));
  }
  std::vector<ud::AnimationClip> more;
  if (kind == "PUMPSHOTGUN") more = pump_reload(r);
  if (kind == "Minigun") more = minigun_spin(r);
  if (kind == "Bow") more = bow_clips(r);
  for (auto& c : more) b.clip(std::move(c));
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
  // The weapon models' numbers come from their table in the game's own assets folder, read as
  // the game reads it.
  const ud::Engine assets;
  auto text = assets.read_text(ud::content::kWeaponModelsPath);
  if (!text) {
    std::fprintf(stderr, "make-models: %s\n", text.reason().c_str());
    return 1;
  }
  const ud::content::WeaponModelTable table = ud::content::parse_weapon_models(*text);
  if (!table.status) {
    std::fprintf(stderr, "make-models: %s.json: %s\n", ud::content::kWeaponModelsPath, table.status.reason().c_str());
    return 1;
  }
  std::vector<std::function<Model()>> models = {level};
  for (const Body& b : zombie_bodies()) models.emplace_back([b] { return zombie(b); });
  for (const WeaponModelRow& row : table.rows) models.emplace_back([&row] { return weapon(row); });
  for (const auto& make : models) {
    const Model m = make();
    const std::filesystem::path path = dir / (m.name + ".glb");
    if (ud::Status s = ud::write_model(m, path.string()); !s) {
      std::fprintf(stderr, "make-models: %s\n", s.reason().c_str());
      return 1;
    }
    size_t triangles = 0;
    for (const auto& mesh : m.meshes) triangles += mesh->triangle_count();
    std::printf("%-30s %4zu nodes %3zu meshes %6zu triangles %8ju bytes\n", m.name.c_str(), m.nodes.size(),
                m.meshes.size(), triangles, static_cast<uintmax_t>(std::filesystem::file_size(path)));
  }
  return 0;
}
