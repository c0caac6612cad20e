// What the model reader's files share: the error they throw, an accessor's checked elements,
// the frame conversion, and the parts of a glTF file read outside model_read.cpp (materials and
// textures, skins). The writer shares the frame conversion.
#pragma once

#include <tiny_gltf.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "platform/model.h"

namespace ud::gltf {

// A reason why a file cannot be read or a model cannot be written; caught at the public entry.
struct Bad {
  std::string reason;
};
[[noreturn]] inline void fail(std::string reason) { throw Bad{std::move(reason)}; }

inline std::string num(size_t n) { return std::to_string(n); }

// The one place where glTF's right-handed frame meets the engine's left-handed one (model.h
// describes it). Mirroring is its own inverse, so the reader and the writer share these.
inline Vec3 mirror(Vec3 v) { return {v.x, v.y, -v.z}; }
inline Quat mirror(Quat q) { return {-q.x, -q.y, q.z, q.w}; }
inline void flip_winding(std::vector<uint32_t>& indices) {
  for (size_t i = 0; i + 2 < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
}

// Fails unless 0 <= index < count; `kind` names what the index points at ("accessor").
inline void check_index(int index, size_t count, const char* kind, const std::string& where) {
  if (index < 0 || static_cast<size_t>(index) >= count)
    fail(where + ": " + kind + " " + std::to_string(index) + " does not exist (the file has " + num(count) + ")");
}

inline int component_count(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
  }
}

inline int component_size(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
  }
}

// An accessor's elements after every range check: element i, component c starts at
// base + i * stride + c * component size. base is null for an accessor without a bufferView,
// whose values are all zero.
struct Elements {
  const unsigned char* base = nullptr;
  size_t stride = 0;
  size_t count = 0;
  int component_type = 0;
  int components = 0;
  bool normalized = false;

  float get(size_t i, int c) const;
  uint32_t get_index(size_t i) const;
  // Component c of element i as an unsigned integer (joint indices).
  uint32_t get_index_at(size_t i, int c) const { return Elements{base ? base + static_cast<size_t>(c * component_size(component_type)) : nullptr, stride, count, component_type, 1, false}.get_index(i); }
};

// Lines that say what the reader left aside, each said once however often the file has it.
class Notes {
 public:
  void add(const std::string& line) {
    if (seen_.insert(line).second) lines_.push_back(line);
  }
  std::vector<std::string> take() { return std::move(lines_); }

 private:
  std::set<std::string> seen_;
  std::vector<std::string> lines_;
};

// Reads an accessor by index, every range checked; `where` starts its errors.
using AccessorReader = Elements (*)(const tinygltf::Model&, int index, const std::string& where);

// Refuses a file that requires an extension the reader lacks (naming it) and notes each one it
// only uses.
void check_extensions(const tinygltf::Model& g, Notes& notes);
// tinygltf's warnings, one note a line.
void add_loader_warnings(const std::string& warn, Notes& notes);
// The file's textures (decoded images with their samplers), by texture index; a texture whose
// image is missing or was not decoded is an error.
std::vector<std::shared_ptr<const Texture>> read_textures(const tinygltf::Model& g);
// The material's alpha mode, cutoff and base-colour texture; notes the textures and settings it
// leaves aside.
void read_material_rest(const tinygltf::Material& m, int index, const std::vector<std::shared_ptr<const Texture>>& textures,
                        Material& out, Notes& notes);

// TEXCOORD_0, JOINTS_0 and WEIGHTS_0 of a primitive into the part, checked against its vertex
// count; notes the attributes it leaves aside.
void read_part_rest(const tinygltf::Model& g, const tinygltf::Primitive& p, const std::string& where,
                    AccessorReader accessor, MeshPart& part, Notes& notes);
// The file's skins in engine coordinates, every joint checked against the nodes.
std::vector<Skin> read_skins(const tinygltf::Model& g, AccessorReader accessor);
// A skinned mesh's joint indices must stay within its skin: checked once nodes name both.
void check_skinned_meshes(const Model& m);

// The cubic spline's keys of a channel: count * 3 values in (in-tangent, value, out-tangent)
// order, split into the channel's values and tangents.
void split_cubic(const Elements& values, size_t keys, ChannelPath path, const std::string& where, AnimationChannel& out);

}  // namespace ud::gltf
