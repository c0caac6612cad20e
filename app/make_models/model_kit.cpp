// The shared shapes, builder and data-table readers of make-models.
#include "model_kit.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

namespace ud::make_models {

// Reads JSON tables into checked values, and turns simple solids into flat-shaded meshes and a
// node tree. Table's readers return a value of the right kind or throw DataError through fail(),
// and Palette uses them to build its materials. Solids in Shapes are cut into calls of quad() and
// triangle(), which snap the corners, settle the winding and append to the part that part() finds
// for the material; mesh() then hands the parts over and leaves Shapes empty. Builder stores
// meshes and nodes in arrays and returns indices, so a parent has to be added before its children.
float snap(float v) { return std::round(v * 10000.0f) / 10000.0f; }
Vec3 snap(Vec3 v) { return {snap(v.x), snap(v.y), snap(v.z)}; }

Material material(std::string name, Color base, float roughness, float metallic, Vec3 emissive) {
  Material m;
  m.name = std::move(name);
  m.base_color = base;
  m.roughness = roughness;
  m.metallic = metallic;
  m.emissive = emissive;
  return m;
}

// ---- Data tables

Table Table::load(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name + ".json";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError{path + ": cannot be read"};
  std::stringstream s;
  s << in.rdbuf();
  auto doc = Json::parse(s.str());
  if (!doc) throw DataError{path + ": " + doc.reason()};
  return Table(path, std::move(*doc));
}

void Table::fail(std::string_view what) const { throw DataError{file_ + ": " + std::string(what)}; }

Json Table::need(const Json& of, std::string_view key) const {
  if (!of.contains(key)) fail("\"" + std::string(key) + "\" is missing");
  return of.get(key);
}

float Table::number(const Json& of, std::string_view key) const {
  const Json v = need(of, key);
  if (!v.is_number()) fail("\"" + std::string(key) + "\" must be a number");
  return static_cast<float>(v.as_number());
}

// The fallback stands in only for an absent key. A key that is present with the wrong kind, such
// as "roughness": "0.9", still throws.
float Table::number_or(const Json& of, std::string_view key, float fallback) const {
  return of.contains(key) ? number(of, key) : fallback;
}

int Table::integer(const Json& of, std::string_view key) const {
  const Json v = need(of, key);
  if (!v.is_integer()) fail("\"" + std::string(key) + "\" must be a whole number");
  return static_cast<int>(v.as_integer());
}

std::string Table::text(const Json& of, std::string_view key) const {
  const Json v = need(of, key);
  if (!v.is_string()) fail("\"" + std::string(key) + "\" must be a string");
  return v.as_string();
}

Vec3 Table::vec3(const Json& v, std::string_view what) const {
  bool ok = v.is_array() && v.size() == 3;
  for (size_t i = 0; ok && i < 3; ++i) ok = v.at(i).is_number();
  if (!ok) fail(std::string(what) + " must be an array of three numbers");
  return {static_cast<float>(v.at(0).as_number()), static_cast<float>(v.at(1).as_number()),
          static_cast<float>(v.at(2).as_number())};
}

Color Table::color(const Json& v, std::string_view what) const {
  bool ok = v.is_array() && (v.size() == 3 || v.size() == 4);
  for (size_t i = 0; ok && i < v.size(); ++i) ok = v.at(i).is_number();
  if (!ok) fail(std::string(what) + " must be an array of three or four numbers");
  Color c{static_cast<float>(v.at(0).as_number()), static_cast<float>(v.at(1).as_number()),
          static_cast<float>(v.at(2).as_number())};
  if (v.size() == 4) c.a = static_cast<float>(v.at(3).as_number());
  return c;
}

// Keeps a pointer to the table for later messages, so the table must outlive the palette. The list
// is filled here and not added to afterwards, so references handed out by operator[] stay valid
// while the palette lives; GunPalette's members rely on that.
Palette::Palette(const Table& table, const Json& materials) : table_(&table) {
  if (!materials.is_object()) table.fail("a palette must be an object of materials by name");
  for (const std::string& name : materials.keys()) {
    const Json m = materials.get(name);
    const Vec3 glow = m.contains("emissive") ? table.vec3(m.get("emissive"), name + " \"emissive\"") : Vec3{};
    materials_.push_back(material(name, table.color(table.need(m, "color"), name + " \"color\""),
                                  table.number_or(m, "roughness", 0.9f), table.number_or(m, "metallic", 0), glow));
  }
}

const Material& Palette::operator[](std::string_view name) const {
  for (const Material& m : materials_)
    if (m.name == name) return m;
  table_->fail("no material \"" + std::string(name) + "\" in the palette");
}

// ---- Shapes

void Shapes::box(const Material& m, Vec3 center, Vec3 size, Quat rotation, Color tint) {
  const Vec3 h = size * 0.5f;
  // The offset is turned before the centre is added, so a rotation spins the box in place. The
  // arguments are signs: x = -1 with a width of 0.2 gives -0.1.
  auto corner = [&](float x, float y, float z) { return center + rotation * Vec3{x * h.x, y * h.y, z * h.z}; };
  for (int axis = 0; axis < 3; ++axis)
    for (float s : {-1.0f, 1.0f}) {
      // The four corners of the face whose normal is s along `axis`.
      Vec3 c[4];
      // Paired up, these give (-1,-1), (1,-1), (1,1), (-1,1): a walk round the edge, as quad()
      // needs. A zigzag order would fold the face over itself.
      const float u[4] = {-1, 1, 1, -1}, v[4] = {-1, -1, 1, 1};
      for (int i = 0; i < 4; ++i) {
        if (axis == 0) c[i] = corner(s, u[i], v[i]);
        if (axis == 1) c[i] = corner(u[i], s, v[i]);
        if (axis == 2) c[i] = corner(u[i], v[i], s);
      }
      // quad() uses this only to choose the winding, so it has to turn with the corners; an
      // unturned normal would flip faces of a box rotated past 90 degrees.
      Vec3 n = rotation * Vec3{axis == 0 ? s : 0, axis == 1 ? s : 0, axis == 2 ? s : 0};
      quad(m, c[0], c[1], c[2], c[3], n, tint);
    }
}

void Shapes::cylinder(const Material& m, Vec3 base, float radius, float height, int sides, Quat rotation,
                      const Material* alternate) {
  auto at = [&](float angle, float y) {
    return base + rotation * Vec3{radius * std::cos(angle), y, radius * std::sin(angle)};
  };
  const Vec3 top = base + rotation * Vec3{0, height, 0};
  for (int i = 0; i < sides; ++i) {
    // Both angles come from the index, so a face ends where the next begins. The last ends at 2
    // pi, whose float sine is a hair off zero; snap() in quad() and triangle() brings it back onto
    // the first corner.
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

void Shapes::gable(const Material& m, Vec3 center, Vec3 size) {
  const Vec3 h = size * 0.5f;
  for (float s : {-1.0f, 1.0f}) {
    const float x = center.x + s * h.x;
    const Vec3 a{x, center.y - h.y, center.z - h.z}, b{x, center.y - h.y, center.z + h.z}, c{x, center.y + h.y, center.z};
    triangle(m, a, b, c, {s, 0, 0}, {});
  }
  const Vec3 l0{center.x - h.x, center.y - h.y, center.z - h.z}, l1{center.x + h.x, center.y - h.y, center.z - h.z};
  const Vec3 f0{center.x - h.x, center.y - h.y, center.z + h.z}, f1{center.x + h.x, center.y - h.y, center.z + h.z};
  const Vec3 r0{center.x - h.x, center.y + h.y, center.z}, r1{center.x + h.x, center.y + h.y, center.z};
  // This is not the exact normal of the slope (that would be 0, h.z, -2 * h.y), but it lies on the
  // same side, and quad() reads only the sign and works out its own normal.
  quad(m, l0, l1, r1, r0, Vec3{0, h.z, -h.y}, {});
  quad(m, f0, f1, r1, r0, Vec3{0, h.z, h.y}, {});
  quad(m, l0, l1, f1, f0, {0, -1, 0}, {});
}

void Shapes::tapered(const Material& m, Vec3 center, Vec3 size, float top_x, float top_z, Quat rotation) {
  const Vec3 h = size * 0.5f;
  auto corner = [&](int i) {
    const bool top = i & 2;
    // Corner 3 is bits 1 and 2: +x, top, -z, so its offset is (h.x * top_x, h.y, -h.z * top_z)
    // before rotation.
    return center + rotation * Vec3{(i & 1 ? 1 : -1) * h.x * (top ? top_x : 1), (top ? 1 : -1) * h.y,
                                    (i & 4 ? 1 : -1) * h.z * (top ? top_z : 1)};
  };
  // Corners by bit (1: +x, 2: +y, 4: +z), each face round its edge.
  const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  for (const auto& f : faces) {
    const Vec3 a = corner(f[0]), b = corner(f[1]), c = corner(f[2]), d = corner(f[3]);
    // The way out is taken as the line from the body's centre to the mean of the face's corners,
    // which holds because the body is convex round that centre and the corners are already
    // rotated.
    quad(m, a, b, c, d, (a + b + c + d) * 0.25f - center, {});
  }
}

Mesh Shapes::mesh(std::string name) {
  Mesh out;
  out.name = std::move(name);
  for (auto& p : parts_) {
    bool tinted = false;
    // A part left wholly in the default colour drops its colours; one tinted corner keeps them
    // all, so that colours still match positions one to one.
    for (const Color& c : p.colors) tinted = tinted || !(c == Color{});
    if (!tinted) p.colors.clear();
    out.parts.push_back(std::move(p));
  }
  parts_.clear();
  return out;
}

// The reference lasts only until the next new part, since adding one may move the vector's
// storage; quad() and triangle() fetch it afresh for each face.
MeshPart& Shapes::part(const Material& m) {
  for (auto& p : parts_)
    if (p.material == m) return p;
  parts_.emplace_back().material = m;
  return parts_.back();
}

// One flat triangle facing `outward` (its corners are reordered when they wind the other way).
void Shapes::triangle(const Material& m, Vec3 a, Vec3 b, Vec3 c, Vec3 outward, Color tint) {
  a = snap(a), b = snap(b), c = snap(c);
  // For a (0,0,0), b (1,0,0), c (0,1,0) the cross product is +z; facing -z gives -1, so b and c
  // trade places.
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
void Shapes::quad(const Material& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward, Color tint) {
  a = snap(a), b = snap(b), c = snap(c), d = snap(d);
  // Swapping b and d reverses the walk to a-d-c-b and keeps the diagonal a-c that the indices
  // below split on.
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

// ---- Builder

int Builder::mesh(Mesh m) {
  model_.meshes.push_back(std::make_shared<const Mesh>(std::move(m)));
  return static_cast<int>(model_.meshes.size() - 1);
}

int Builder::node(std::string name, int parent, Vec3 position, float yaw, int mesh) {
  ModelNode n;
  n.name = std::move(name);
  n.parent = parent;
  n.translation = snap(position);
  if (yaw != 0) n.rotation = Quat::euler({0, yaw, 0});
  n.mesh = mesh;
  // The index is the size before the push, and a `parent` of 0 or more must already be a node,
  // because its child list is written below.
  const int index = static_cast<int>(model_.nodes.size());
  model_.nodes.push_back(std::move(n));
  if (parent < 0) model_.roots.push_back(index);
  else model_.nodes[static_cast<size_t>(parent)].children.push_back(index);
  return index;
}

int Builder::solid(std::string name, int parent, Vec3 position, float yaw, int mesh) {
  const int n = node(std::move(name), parent, position, yaw, mesh);
  model_.nodes[static_cast<size_t>(n)].static_collider = true;
  return n;
}

}  // namespace ud::make_models
