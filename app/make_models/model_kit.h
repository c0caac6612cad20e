// What every family of make-models shares: flat-shaded shapes, the node builder, and the data
// tables beside the generator (layout, palettes, body sizes) read as JSON.
#pragma once

#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec.h"
#include "platform/model.h"

namespace ud::make_models {

inline constexpr float kPi = std::numbers::pi_v<float>;

// Tenths of a millimetre: a last-bit difference in sin or cos on another machine cannot change
// the written bytes.
float snap(float v);
Vec3 snap(Vec3 v);

Material material(std::string name, Color base, float roughness = 0.9f, float metallic = 0, Vec3 emissive = {});

// A data file that turned out wrong: what and where, for one line on stderr.
struct DataError {
  std::string what;
};

// One JSON table of app/make_models/data/, with readers that throw DataError naming the file
// and key when a value is missing or of the wrong kind.
class Table {
 public:
  Table(std::string file, Json root) : file_(std::move(file)), root_(std::move(root)) {}
  // Reads DIR/NAME.json; throws DataError when it is missing or not JSON.
  static Table load(const std::string& dir, const std::string& name);

  const Json& root() const { return root_; }
  const std::string& file() const { return file_; }
  // Member `key` of `of`; throws when it is absent.
  Json need(const Json& of, std::string_view key) const;
  float number(const Json& of, std::string_view key) const;
  float number_or(const Json& of, std::string_view key, float fallback) const;
  int integer(const Json& of, std::string_view key) const;
  std::string text(const Json& of, std::string_view key) const;
  Vec3 vec3(const Json& v, std::string_view what) const;
  // [r, g, b] or [r, g, b, a] (alpha 1 when left out).
  Color color(const Json& v, std::string_view what) const;
  [[noreturn]] void fail(std::string_view what) const;

 private:
  std::string file_;
  Json root_;
};

// Named materials: an object of name -> {"color": [r, g, b], "roughness", "metallic",
// "emissive"}, roughness 0.9, metallic 0 and no glow unless given.
class Palette {
 public:
  Palette(const Table& table, const Json& materials);
  // The material of that name; throws DataError when the palette has none.
  const Material& operator[](std::string_view name) const;

 private:
  const Table* table_;
  std::vector<Material> materials_;
};

// Collects triangles into one part per material. Every face is flat (its own corners), which is
// what gives the low-poly look.
class Shapes {
 public:
  // A box around `center` (before `rotation`, which turns it about that centre).
  void box(const Material& m, Vec3 center, Vec3 size, Quat rotation = {}, Color tint = {});
  // An upright cylinder of `sides` flat faces standing on `base` (before `rotation`, which
  // turns it about the base).
  void cylinder(const Material& m, Vec3 base, float radius, float height, int sides, Quat rotation = {},
                const Material* alternate = nullptr);
  // A gable roof: a prism whose triangular ends face ±x, ridge along x at the top of `size`.
  void gable(const Material& m, Vec3 center, Vec3 size);
  // A box whose top face (+y, before `rotation`) is `top_x` times as wide and `top_z` times as
  // deep as its bottom: limbs and torsos that narrow.
  void tapered(const Material& m, Vec3 center, Vec3 size, float top_x, float top_z, Quat rotation = {});
  Mesh mesh(std::string name);

 private:
  MeshPart& part(const Material& m);
  void triangle(const Material& m, Vec3 a, Vec3 b, Vec3 c, Vec3 outward, Color tint);
  void quad(const Material& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward, Color tint);

  std::vector<MeshPart> parts_;
};

// Nodes and meshes of one model being built.
class Builder {
 public:
  explicit Builder(std::string name) { model_.name = std::move(name); }

  int mesh(Mesh m);
  // A node under `parent` (-1: a root) at `position`, turned by `yaw` degrees (positive: right).
  int node(std::string name, int parent, Vec3 position = {}, float yaw = 0, int mesh = -1);
  // A node whose mesh is static collision geometry.
  int solid(std::string name, int parent, Vec3 position, float yaw, int mesh);
  void tag(int node, std::string tag) { model_.nodes[static_cast<size_t>(node)].tag = std::move(tag); }
  void rotate(int node, Quat rotation) { model_.nodes[static_cast<size_t>(node)].rotation = rotation; }
  void scale(int node, Vec3 scale) { model_.nodes[static_cast<size_t>(node)].scale = snap(scale); }
  void clip(AnimationClip clip) { model_.clips.push_back(std::move(clip)); }

  Model take() { return std::move(model_); }

 private:
  Model model_;
};

}  // namespace ud::make_models
