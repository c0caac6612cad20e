// Models: reading and writing .glb files with tinygltf (a compiled library: no
// TINYGLTF_IMPLEMENTATION here), the coordinate conversion, and models as object templates.
#include "platform/model.h"
#include "platform/physics.h"

#include "engine/assets/asset_validation.h"

#include <tiny_gltf.h>

#include "engine/assets/gltf_read.h"
#include "engine/core/worker_pool.h"
#include "platform/log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace ud {

size_t Mesh::triangle_count() const {
  size_t n = 0;
  for (const MeshPart& p : parts) n += p.indices.size() / 3;
  return n;
}

std::array<uint8_t, 4> TextureImage::texel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  if (at + 4 > rgba.size()) return {0, 0, 0, 0};
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

float AnimationClip::length() const {
  float end = 0;
  for (const AnimationChannel& c : channels)
    if (!c.times.empty()) end = std::max(end, c.times.back());
  return end;
}

const ModelNode* Model::find_node(std::string_view name) const {
  for (const ModelNode& n : nodes)
    if (n.name == name) return &n;
  return nullptr;
}

const AnimationClip* Model::find_clip(std::string_view name) const {
  for (const AnimationClip& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

namespace {

// The one place where glTF's right-handed frame meets the engine's left-handed one (model.h
// describes it). Mirroring is its own inverse, so the reader and the writer share these.
Vec3 mirror(Vec3 v) { return {v.x, v.y, -v.z}; }
Quat mirror(Quat q) { return {-q.x, -q.y, q.z, q.w}; }
void flip_winding(std::vector<uint32_t>& indices) {
  for (size_t i = 0; i + 2 < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
}

using gltf::Bad;
using gltf::check_index;
using gltf::component_size;
using gltf::Elements;
using gltf::fail;
using gltf::num;

// ---------------------------------------------------------------------------------------------
// Reading

int component_count(int type) {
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

constexpr size_t kMaxZeroElements = size_t{1} << 24;

class Reader {
 public:
  static Elements read_accessor(const tinygltf::Model& g, int index, const std::string& where) {
    return accessor_in(g, index, where);
  }

  Reader(const tinygltf::Model& g, gltf::Notes& notes) : g_(g), notes_(notes) {}

  Model read(std::string name) {
    Model m;
    m.name = std::move(name);
    textures_ = gltf::read_textures(g_);
    for (size_t i = 0; i < g_.meshes.size(); ++i) m.meshes.push_back(read_mesh(i));
    m.skins = gltf::read_skins(g_, &Reader::read_accessor);
    read_nodes(m);
    gltf::check_skinned_meshes(m);
    read_roots(m);
    for (size_t i = 0; i < g_.animations.size(); ++i) m.clips.push_back(read_clip(i, m));
    if (!g_.cameras.empty()) notes_.add("cameras are ignored");
    return m;
  }

 private:
  const tinygltf::Model& g_;
  gltf::Notes& notes_;
  std::vector<std::shared_ptr<const Texture>> textures_;

  static Elements accessor_in(const tinygltf::Model& g, int index, const std::string& where) {
    check_index(index, g.accessors.size(), "accessor", where);
    const tinygltf::Accessor& a = g.accessors[static_cast<size_t>(index)];
    const std::string at = where + ": accessor " + std::to_string(index);
    if (a.sparse.isSparse) fail(at + " is sparse, which is not supported");
    Elements e;
    e.component_type = a.componentType;
    e.components = component_count(a.type);
    e.normalized = a.normalized;
    e.count = a.count;
    const int csize = component_size(a.componentType);
    if (csize == 0) fail(at + " has the unknown component type " + std::to_string(a.componentType));
    if (e.components == 0) fail(at + " has an unknown type");
    const size_t element = static_cast<size_t>(csize * e.components);
    if (a.bufferView < 0) {
      // All zeros, as glTF says; with no data to bound it, the count alone must stay sane.
      if (e.count > kMaxZeroElements)
        fail(at + " has no data but claims " + num(e.count) + " elements (at most " + num(kMaxZeroElements) + ")");
      return e;
    }

    check_index(a.bufferView, g.bufferViews.size(), "bufferView", at);
    const tinygltf::BufferView& v = g.bufferViews[static_cast<size_t>(a.bufferView)];
    const std::string view_at = "bufferView " + std::to_string(a.bufferView);
    check_index(v.buffer, g.buffers.size(), "buffer", view_at);
    const tinygltf::Buffer& b = g.buffers[static_cast<size_t>(v.buffer)];
    if (v.byteOffset > b.data.size() || v.byteLength > b.data.size() - v.byteOffset)
      fail(view_at + " runs past the end of buffer " + std::to_string(v.buffer) + " (" + num(v.byteOffset) + " + " +
           num(v.byteLength) + " > " + num(b.data.size()) + " bytes)");
    e.stride = v.byteStride ? v.byteStride : element;
    if (e.stride < element) fail(view_at + ": byteStride " + num(v.byteStride) + " is smaller than an element");
    if (e.count > 0) {
      // offset + stride * (count - 1) + element <= byteLength, without overflow.
      const size_t room = v.byteLength;
      if (a.byteOffset > room || element > room - a.byteOffset ||
          (e.count - 1) > (room - a.byteOffset - element) / e.stride)
        fail(at + " (" + num(e.count) + " elements from byte " + num(a.byteOffset) + ") runs past the end of " +
             view_at + " (" + num(room) + " bytes)");
    }
    e.base = b.data.data() + v.byteOffset + a.byteOffset;
    return e;
  }

  Elements accessor(int index, const std::string& where) { return accessor_in(g_, index, where); }

  Elements accessor_of(int index, const std::string& where, std::initializer_list<int> components) {
    Elements e = accessor(index, where);
    if (std::find(components.begin(), components.end(), e.components) == components.end())
      fail(where + ": accessor " + std::to_string(index) + " has " + std::to_string(e.components) +
           " components per element, which does not fit");
    return e;
  }

  Material read_material(int index, const std::string& where) {
    Material out;
    if (index < 0) return out;
    check_index(index, g_.materials.size(), "material", where);
    const tinygltf::Material& m = g_.materials[static_cast<size_t>(index)];
    out.name = m.name;
    const auto& pbr = m.pbrMetallicRoughness;
    if (pbr.baseColorFactor.size() != 4) fail("material " + std::to_string(index) + ": baseColorFactor needs 4 numbers");
    out.base_color = {static_cast<float>(pbr.baseColorFactor[0]), static_cast<float>(pbr.baseColorFactor[1]),
                      static_cast<float>(pbr.baseColorFactor[2]), static_cast<float>(pbr.baseColorFactor[3])};
    out.metallic = static_cast<float>(pbr.metallicFactor);
    out.roughness = static_cast<float>(pbr.roughnessFactor);
    if (m.emissiveFactor.size() != 3) fail("material " + std::to_string(index) + ": emissiveFactor needs 3 numbers");
    out.emissive = {static_cast<float>(m.emissiveFactor[0]), static_cast<float>(m.emissiveFactor[1]),
                    static_cast<float>(m.emissiveFactor[2])};
    out.double_sided = m.doubleSided;
    gltf::read_material_rest(m, index, textures_, out, notes_);
    return out;
  }

  std::shared_ptr<const Mesh> read_mesh(size_t mi) {
    const tinygltf::Mesh& gm = g_.meshes[mi];
    auto mesh = std::make_shared<Mesh>();
    mesh->name = gm.name;
    for (size_t pi = 0; pi < gm.primitives.size(); ++pi) {
      const tinygltf::Primitive& p = gm.primitives[pi];
      const std::string where = "mesh " + num(mi) + " primitive " + num(pi);
      if (p.mode != TINYGLTF_MODE_TRIANGLES)
        fail(where + ": mode " + std::to_string(p.mode) + " is not a triangle list, the only kind supported");
      auto position = p.attributes.find("POSITION");
      if (position == p.attributes.end()) fail(where + " has no POSITION");
      MeshPart part;
      Elements pos = accessor_of(position->second, where + " POSITION", {3});
      part.positions.resize(pos.count);
      for (size_t i = 0; i < pos.count; ++i) part.positions[i] = mirror(Vec3{pos.get(i, 0), pos.get(i, 1), pos.get(i, 2)});

      if (auto it = p.attributes.find("NORMAL"); it != p.attributes.end()) {
        Elements n = accessor_of(it->second, where + " NORMAL", {3});
        if (n.count != pos.count) fail(where + ": NORMAL and POSITION counts differ");
        part.normals.resize(n.count);
        for (size_t i = 0; i < n.count; ++i) part.normals[i] = mirror(Vec3{n.get(i, 0), n.get(i, 1), n.get(i, 2)});
      }
      if (auto it = p.attributes.find("COLOR_0"); it != p.attributes.end()) {
        Elements c = accessor_of(it->second, where + " COLOR_0", {3, 4});
        if (c.count != pos.count) fail(where + ": COLOR_0 and POSITION counts differ");
        part.colors.resize(c.count);
        for (size_t i = 0; i < c.count; ++i)
          part.colors[i] = {c.get(i, 0), c.get(i, 1), c.get(i, 2), c.components == 4 ? c.get(i, 3) : 1.0f};
      }
      gltf::read_part_rest(g_, p, where, &Reader::read_accessor, part, notes_);
      if (!p.targets.empty()) notes_.add("morph targets are ignored");

      if (p.indices >= 0) {
        Elements idx = accessor_of(p.indices, where + " indices", {1});
        if (idx.component_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
            idx.component_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            idx.component_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
          fail(where + ": indices must be unsigned integers");
        part.indices.resize(idx.count);
        for (size_t i = 0; i < idx.count; ++i) {
          part.indices[i] = idx.get_index(i);
          if (part.indices[i] >= pos.count)
            fail(where + ": index " + num(part.indices[i]) + " is out of range (" + num(pos.count) + " vertices)");
        }
      } else {
        part.indices.resize(pos.count);
        for (size_t i = 0; i < pos.count; ++i) part.indices[i] = static_cast<uint32_t>(i);
      }
      if (part.indices.size() % 3 != 0) fail(where + ": " + num(part.indices.size()) + " indices is not whole triangles");
      flip_winding(part.indices);
      if (part.normals.empty()) make_flat_normals(part);
      part.material = read_material(p.material, where);
      mesh->parts.push_back(std::move(part));
    }
    return mesh;
  }

  // glTF wants flat normals where a file has none: every triangle gets its own corners.
  static void make_flat_normals(MeshPart& part) {
    MeshPart flat;
    for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
      const uint32_t a = part.indices[t], b = part.indices[t + 1], c = part.indices[t + 2];
      const Vec3 n = Vec3::cross(part.positions[b] - part.positions[a], part.positions[c] - part.positions[a]).normalized();
      for (uint32_t v : {a, b, c}) {
        flat.indices.push_back(static_cast<uint32_t>(flat.positions.size()));
        flat.positions.push_back(part.positions[v]);
        flat.normals.push_back(n);
        if (!part.colors.empty()) flat.colors.push_back(part.colors[v]);
        if (!part.uvs.empty()) flat.uvs.push_back(part.uvs[v]);
        if (!part.joints.empty()) flat.joints.push_back(part.joints[v]);
        if (!part.weights.empty()) flat.weights.push_back(part.weights[v]);
      }
    }
    part.positions = std::move(flat.positions);
    part.normals = std::move(flat.normals);
    part.colors = std::move(flat.colors);
    part.uvs = std::move(flat.uvs);
    part.joints = std::move(flat.joints);
    part.weights = std::move(flat.weights);
    part.indices = std::move(flat.indices);
  }

  static void read_placement(const tinygltf::Node& n, ModelNode& out, const std::string& where) {
    if (!n.matrix.empty()) {
      if (n.matrix.size() != 16) fail(where + ": matrix needs 16 numbers");
      decompose(n.matrix, out);
      return;
    }
    if (!n.translation.empty()) {
      if (n.translation.size() != 3) fail(where + ": translation needs 3 numbers");
      out.translation = mirror(Vec3{static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]),
                                    static_cast<float>(n.translation[2])});
    }
    if (!n.rotation.empty()) {
      if (n.rotation.size() != 4) fail(where + ": rotation needs 4 numbers");
      out.rotation = mirror(Quat{static_cast<float>(n.rotation[0]), static_cast<float>(n.rotation[1]),
                                 static_cast<float>(n.rotation[2]), static_cast<float>(n.rotation[3])});
    }
    if (!n.scale.empty()) {
      if (n.scale.size() != 3) fail(where + ": scale needs 3 numbers");
      out.scale = {static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]), static_cast<float>(n.scale[2])};
    }
  }

  // A column-major matrix (translation, rotation, scale; glTF allows no shear) into TRS, then
  // into engine coordinates.
  static void decompose(const std::vector<double>& m, ModelNode& out) {
    auto column = [&](int c) { return Vec3{float(m[c * 4]), float(m[c * 4 + 1]), float(m[c * 4 + 2])}; };
    Vec3 x = column(0), y = column(1), z = column(2);
    Vec3 s{x.length(), y.length(), z.length()};
    if (Vec3::dot(Vec3::cross(x, y), z) < 0) s.x = -s.x;  // a mirroring matrix
    if (s.x != 0) x = x / s.x;
    if (s.y != 0) y = y / s.y;
    if (s.z != 0) z = z / s.z;
    // Rotation matrix to quaternion; r(row, col) with the columns x, y, z.
    const float r00 = x.x, r10 = x.y, r20 = x.z, r01 = y.x, r11 = y.y, r21 = y.z, r02 = z.x, r12 = z.y, r22 = z.z;
    Quat q;
    const float trace = r00 + r11 + r22;
    if (trace > 0) {
      const float k = std::sqrt(trace + 1) * 2;
      q = {(r21 - r12) / k, (r02 - r20) / k, (r10 - r01) / k, k / 4};
    } else if (r00 > r11 && r00 > r22) {
      const float k = std::sqrt(1 + r00 - r11 - r22) * 2;
      q = {k / 4, (r01 + r10) / k, (r02 + r20) / k, (r21 - r12) / k};
    } else if (r11 > r22) {
      const float k = std::sqrt(1 + r11 - r00 - r22) * 2;
      q = {(r01 + r10) / k, k / 4, (r12 + r21) / k, (r02 - r20) / k};
    } else {
      const float k = std::sqrt(1 + r22 - r00 - r11) * 2;
      q = {(r02 + r20) / k, (r12 + r21) / k, k / 4, (r10 - r01) / k};
    }
    out.translation = mirror(Vec3{float(m[12]), float(m[13]), float(m[14])});
    out.rotation = mirror(q);
    out.scale = s;
  }

  static void read_extras(const tinygltf::Value& extras, ModelNode& out) {
    if (!extras.IsObject()) return;
    if (extras.Has("tag") && extras.Get("tag").IsString()) out.tag = extras.Get("tag").Get<std::string>();
    if (extras.Has("collider") && extras.Get("collider").IsString())
      out.static_collider = extras.Get("collider").Get<std::string>() == "static";
  }

  void read_nodes(Model& m) {
    const size_t count = g_.nodes.size();
    m.nodes.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const tinygltf::Node& n = g_.nodes[i];
      ModelNode& out = m.nodes[i];
      const std::string where = "node " + num(i);
      out.name = n.name;
      if (n.mesh >= 0) check_index(n.mesh, g_.meshes.size(), "mesh", where);
      out.mesh = n.mesh;
      if (n.skin >= 0) {
        check_index(n.skin, m.skins.size(), "skin", where);
        if (n.mesh < 0) fail(where + " has a skin but no mesh");
      }
      out.skin = n.skin;
      read_placement(n, out, where);
      read_extras(n.extras, out);
      for (int c : n.children) {
        check_index(c, count, "child node", where);
        ModelNode& child = m.nodes[static_cast<size_t>(c)];
        if (child.parent >= 0 || c == static_cast<int>(i))
          fail("node " + std::to_string(c) + " has more than one parent, or is its own");
        child.parent = static_cast<int>(i);
        out.children.push_back(c);
      }
    }
    // One parent each now, so a walk up that takes more than `count` steps went round a loop.
    for (size_t i = 0; i < count; ++i) {
      size_t steps = 0;
      for (int p = m.nodes[i].parent; p >= 0; p = m.nodes[static_cast<size_t>(p)].parent)
        if (++steps > count) fail("the node hierarchy has a loop through node " + num(i));
    }
  }

  void read_roots(Model& m) {
    if (g_.scenes.empty()) {
      for (size_t i = 0; i < m.nodes.size(); ++i)
        if (m.nodes[i].parent < 0) m.roots.push_back(static_cast<int>(i));
      return;
    }
    const int scene = g_.defaultScene >= 0 ? g_.defaultScene : 0;
    check_index(scene, g_.scenes.size(), "scene", "the default scene");
    for (int n : g_.scenes[static_cast<size_t>(scene)].nodes) {
      check_index(n, m.nodes.size(), "node", "scene " + std::to_string(scene));
      if (m.nodes[static_cast<size_t>(n)].parent >= 0)
        fail("scene " + std::to_string(scene) + ": node " + std::to_string(n) + " has a parent, so it cannot be a root");
      m.roots.push_back(n);
    }
  }

  AnimationClip read_clip(size_t ai, const Model& m) {
    const tinygltf::Animation& a = g_.animations[ai];
    AnimationClip clip;
    clip.name = a.name;
    for (size_t ci = 0; ci < a.channels.size(); ++ci) {
      const tinygltf::AnimationChannel& c = a.channels[ci];
      const std::string where = "animation " + num(ai) + " channel " + num(ci);
      if (c.target_node < 0) continue;  // glTF: a channel without a node is ignored
      check_index(c.target_node, m.nodes.size(), "node", where);
      check_index(c.sampler, a.samplers.size(), "sampler", where);
      const tinygltf::AnimationSampler& s = a.samplers[static_cast<size_t>(c.sampler)];
      AnimationChannel out;
      out.node = c.target_node;
      if (c.target_path == "translation") out.path = ChannelPath::Translation;
      else if (c.target_path == "rotation") out.path = ChannelPath::Rotation;
      else if (c.target_path == "scale") out.path = ChannelPath::Scale;
      else if (c.target_path == "weights") {
        notes_.add("animated morph target weights are ignored");
        continue;
      }
      else fail(where + ": animating \"" + c.target_path + "\" is not supported");
      if (s.interpolation == "LINEAR" || s.interpolation.empty()) out.interpolation = Interpolation::Linear;
      else if (s.interpolation == "STEP") out.interpolation = Interpolation::Step;
      else if (s.interpolation == "CUBICSPLINE") out.interpolation = Interpolation::CubicSpline;
      else fail(where + ": " + s.interpolation + " interpolation is not supported (LINEAR, STEP and CUBICSPLINE are)");

      Elements times = accessor_of(s.input, where + " input", {1});
      out.times.resize(times.count);
      for (size_t k = 0; k < times.count; ++k) {
        out.times[k] = times.get(k, 0);
        if (!(out.times[k] >= 0) || (k > 0 && out.times[k] < out.times[k - 1]))
          fail(where + ": key times must be non-negative and never go back");
      }
      const bool rotation = out.path == ChannelPath::Rotation;
      Elements values = accessor_of(s.output, where + " output", {rotation ? 4 : 3});
      if (out.interpolation == Interpolation::CubicSpline) {
        gltf::split_cubic(values, times.count, out.path, where, out);
        clip.channels.push_back(std::move(out));
        continue;
      }
      if (values.count != times.count)
        fail(where + ": " + num(values.count) + " values for " + num(times.count) + " key times");
      for (size_t k = 0; k < values.count; ++k) {
        if (rotation)
          out.rotations.push_back(mirror(Quat{values.get(k, 0), values.get(k, 1), values.get(k, 2), values.get(k, 3)}));
        else if (out.path == ChannelPath::Translation)
          out.vectors.push_back(mirror(Vec3{values.get(k, 0), values.get(k, 1), values.get(k, 2)}));
        else
          out.vectors.push_back(Vec3{values.get(k, 0), values.get(k, 1), values.get(k, 2)});
      }
      clip.channels.push_back(std::move(out));
    }
    return clip;
  }
};

// tinygltf's file access, limited to nothing: a .glb carries its own buffers, and any other
// resource would have to come through the engine's reader, not the file system. Every file is
// said to exist so that the read itself refuses it, with the reason.
bool any_file(const std::string&, void*) { return true; }
std::string same_path(const std::string& path, void*) { return path; }
bool no_read(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err) *err += "outside file \"" + path + "\": a .glb must carry its own buffers";
  return false;
}
bool no_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err += "writing outside files is not done";
  return false;
}
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// ---------------------------------------------------------------------------------------------
// Writing

// A float as the shortest decimal that reads back as the same float, so files say 0.3, not
// 0.30000001192092896.
double decimal(float f) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, f).ptr;
  *end = 0;
  return std::strtod(text, nullptr);
}

class Writer {
 public:
  tinygltf::Model write(const Model& m) {
    check(m);
    out_.asset.version = "2.0";
    out_.asset.generator = "Undead Days model writer";
    out_.buffers.emplace_back();
    for (const auto& mesh : m.meshes) write_mesh(*mesh);
    for (size_t i = 0; i < m.nodes.size(); ++i) write_node(m.nodes[i]);
    tinygltf::Scene scene;
    scene.name = m.name;
    scene.nodes = m.roots;
    out_.scenes.push_back(scene);
    out_.defaultScene = 0;
    for (const AnimationClip& c : m.clips) write_clip(c);
    if (out_.buffers[0].data.empty()) out_.buffers.clear();
    return std::move(out_);
  }

 private:
  tinygltf::Model out_;

  static void check(const Model& m) {
    const size_t count = m.nodes.size();
    for (size_t i = 0; i < count; ++i) {
      const ModelNode& n = m.nodes[i];
      const std::string where = "node " + num(i) + " \"" + n.name + "\"";
      if (n.mesh >= 0) check_index(n.mesh, m.meshes.size(), "mesh", where);
      if (n.parent >= 0) check_index(n.parent, count, "parent node", where);
      for (int c : n.children) {
        check_index(c, count, "child node", where);
        if (m.nodes[static_cast<size_t>(c)].parent != static_cast<int>(i))
          fail(where + ": child " + std::to_string(c) + " names another parent");
      }
      if (n.parent >= 0) {
        const auto& siblings = m.nodes[static_cast<size_t>(n.parent)].children;
        if (std::find(siblings.begin(), siblings.end(), static_cast<int>(i)) == siblings.end())
          fail(where + " is missing from its parent's children");
      }
    }
    for (int r : m.roots) {
      check_index(r, count, "root node", "the model");
      if (m.nodes[static_cast<size_t>(r)].parent >= 0) fail("root node " + std::to_string(r) + " has a parent");
    }
    for (size_t i = 0; i < m.meshes.size(); ++i) {
      if (!m.meshes[i]) fail("mesh " + num(i) + " is missing");
      for (const MeshPart& p : m.meshes[i]->parts) {
        const std::string where = "mesh " + num(i) + " \"" + m.meshes[i]->name + "\"";
        if (p.positions.empty()) fail(where + " has a part without vertices");
        if (p.normals.size() != p.positions.size()) fail(where + ": normals and positions differ in count");
        if (!p.colors.empty() && p.colors.size() != p.positions.size())
          fail(where + ": colours and positions differ in count");
        if (p.indices.size() % 3 != 0) fail(where + ": indices are not whole triangles");
        if (!p.uvs.empty() || !p.joints.empty() || p.material.base_color_texture)
          fail(where + " has texture coordinates, joints or a texture, which the writer does not write");
        for (uint32_t v : p.indices)
          if (v >= p.positions.size()) fail(where + ": index " + num(v) + " is out of range");
      }
    }
    if (!m.skins.empty()) fail("the model has skins, which the writer does not write");
    for (const AnimationClip& c : m.clips)
      for (const AnimationChannel& ch : c.channels) {
        const std::string where = "clip \"" + c.name + "\"";
        if (ch.interpolation == Interpolation::CubicSpline) {
          const size_t tangents = ch.path == ChannelPath::Rotation ? ch.rotation_tangents.size() : ch.vector_tangents.size();
          if (tangents != 2 * ch.times.size()) fail(where + ": a cubic channel needs two tangents per key");
        }
        check_index(ch.node, count, "node", where);
        const size_t values = ch.path == ChannelPath::Rotation ? ch.rotations.size() : ch.vectors.size();
        if (ch.times.empty() || values != ch.times.size()) fail(where + ": a channel's keys and values differ in count");
        for (size_t k = 1; k < ch.times.size(); ++k)
          if (ch.times[k] < ch.times[k - 1]) fail(where + ": key times go back");
      }
  }

  // Appends bytes to the one buffer as a new view; returns the view.
  int add_view(const void* bytes, size_t length, int target) {
    std::vector<unsigned char>& data = out_.buffers[0].data;
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = data.size();
    view.byteLength = length;
    view.target = target;
    data.resize(data.size() + length);
    std::memcpy(data.data() + view.byteOffset, bytes, length);
    out_.bufferViews.push_back(view);
    return static_cast<int>(out_.bufferViews.size() - 1);
  }

  // Appends floats to the one buffer as a new view and accessor; returns the accessor.
  int add_floats(const std::vector<float>& values, int type, int target, bool bounds) {
    const int components = component_count(type);
    tinygltf::Accessor a;
    a.bufferView = add_view(values.data(), values.size() * sizeof(float), target);
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    a.type = type;
    a.count = values.size() / static_cast<size_t>(components);
    if (bounds) {  // glTF wants them on positions and key times
      a.minValues.assign(static_cast<size_t>(components), std::numeric_limits<double>::infinity());
      a.maxValues.assign(static_cast<size_t>(components), -std::numeric_limits<double>::infinity());
      for (size_t i = 0; i < values.size(); ++i) {
        const size_t c = i % static_cast<size_t>(components);
        a.minValues[c] = std::min(a.minValues[c], decimal(values[i]));
        a.maxValues[c] = std::max(a.maxValues[c], decimal(values[i]));
      }
    }
    out_.accessors.push_back(a);
    return static_cast<int>(out_.accessors.size() - 1);
  }

  int add_indices(const std::vector<uint32_t>& indices) {
    tinygltf::Accessor a;
    a.bufferView = add_view(indices.data(), indices.size() * sizeof(uint32_t), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    a.type = TINYGLTF_TYPE_SCALAR;
    a.count = indices.size();
    out_.accessors.push_back(a);
    return static_cast<int>(out_.accessors.size() - 1);
  }

  int material_index(const Material& m) {
    for (size_t i = 0; i < materials_.size(); ++i)
      if (materials_[i] == m) return static_cast<int>(i);
    materials_.push_back(m);
    tinygltf::Material g;
    g.name = m.name;
    g.pbrMetallicRoughness.baseColorFactor = {decimal(m.base_color.r), decimal(m.base_color.g), decimal(m.base_color.b),
                                              decimal(m.base_color.a)};
    g.pbrMetallicRoughness.metallicFactor = decimal(m.metallic);
    g.pbrMetallicRoughness.roughnessFactor = decimal(m.roughness);
    g.emissiveFactor = {decimal(m.emissive.x), decimal(m.emissive.y), decimal(m.emissive.z)};
    g.doubleSided = m.double_sided;
    if (m.alpha_mode == AlphaMode::Mask) {
      g.alphaMode = "MASK";
      g.alphaCutoff = decimal(m.alpha_cutoff);
    } else if (m.see_through()) {
      g.alphaMode = "BLEND";
    }
    out_.materials.push_back(g);
    return static_cast<int>(materials_.size() - 1);
  }
  std::vector<Material> materials_;

  void write_mesh(const Mesh& mesh) {
    tinygltf::Mesh g;
    g.name = mesh.name;
    for (const MeshPart& part : mesh.parts) {
      tinygltf::Primitive p;
      p.mode = TINYGLTF_MODE_TRIANGLES;
      std::vector<float> floats;
      for (Vec3 v : part.positions) {
        v = mirror(v);
        floats.insert(floats.end(), {v.x, v.y, v.z});
      }
      p.attributes["POSITION"] = add_floats(floats, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
      floats.clear();
      for (Vec3 v : part.normals) {
        v = mirror(v);
        floats.insert(floats.end(), {v.x, v.y, v.z});
      }
      p.attributes["NORMAL"] = add_floats(floats, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
      if (!part.colors.empty()) {
        floats.clear();
        for (Color c : part.colors) floats.insert(floats.end(), {c.r, c.g, c.b, c.a});
        p.attributes["COLOR_0"] = add_floats(floats, TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER, false);
      }
      std::vector<uint32_t> indices = part.indices;
      flip_winding(indices);
      p.indices = add_indices(indices);
      p.material = material_index(part.material);
      g.primitives.push_back(p);
    }
    out_.meshes.push_back(g);
  }

  void write_node(const ModelNode& n) {
    tinygltf::Node g;
    g.name = n.name;
    g.mesh = n.mesh;
    g.children = n.children;
    const Vec3 t = mirror(n.translation);
    const Quat r = mirror(n.rotation);
    if (!(n.translation == Vec3{})) g.translation = {decimal(t.x), decimal(t.y), decimal(t.z)};
    if (!(n.rotation == Quat{})) g.rotation = {decimal(r.x), decimal(r.y), decimal(r.z), decimal(r.w)};
    if (!(n.scale == Vec3{1, 1, 1})) g.scale = {decimal(n.scale.x), decimal(n.scale.y), decimal(n.scale.z)};
    tinygltf::Value::Object extras;
    if (!n.tag.empty()) extras["tag"] = tinygltf::Value(n.tag);
    if (n.static_collider) extras["collider"] = tinygltf::Value(std::string("static"));
    if (!extras.empty()) g.extras = tinygltf::Value(std::move(extras));
    out_.nodes.push_back(g);
  }

  void write_clip(const AnimationClip& clip) {
    tinygltf::Animation a;
    a.name = clip.name;
    for (const AnimationChannel& ch : clip.channels) {
      tinygltf::AnimationSampler s;
      s.input = add_floats(ch.times, TINYGLTF_TYPE_SCALAR, 0, true);
      std::vector<float> floats;
      const bool cubic = ch.interpolation == Interpolation::CubicSpline;
      if (ch.path == ChannelPath::Rotation) {
        auto put = [&](Quat q) {
          q = mirror(q);
          floats.insert(floats.end(), {q.x, q.y, q.z, q.w});
        };
        for (size_t k = 0; k < ch.rotations.size(); ++k) {
          if (cubic) put(ch.rotation_tangents[2 * k]);
          put(ch.rotations[k]);
          if (cubic) put(ch.rotation_tangents[2 * k + 1]);
        }
        s.output = add_floats(floats, TINYGLTF_TYPE_VEC4, 0, false);
      } else {
        auto put = [&](Vec3 v) {
          if (ch.path == ChannelPath::Translation) v = mirror(v);
          floats.insert(floats.end(), {v.x, v.y, v.z});
        };
        for (size_t k = 0; k < ch.vectors.size(); ++k) {
          if (cubic) put(ch.vector_tangents[2 * k]);
          put(ch.vectors[k]);
          if (cubic) put(ch.vector_tangents[2 * k + 1]);
        }
        s.output = add_floats(floats, TINYGLTF_TYPE_VEC3, 0, false);
      }
      s.interpolation = cubic ? "CUBICSPLINE" : ch.interpolation == Interpolation::Step ? "STEP" : "LINEAR";
      a.samplers.push_back(s);
      tinygltf::AnimationChannel c;
      c.sampler = static_cast<int>(a.samplers.size() - 1);
      c.target_node = ch.node;
      c.target_path = ch.path == ChannelPath::Translation ? "translation"
                      : ch.path == ChannelPath::Rotation  ? "rotation"
                                                          : "scale";
      a.channels.push_back(c);
    }
    out_.animations.push_back(a);
  }
};

Result<tinygltf::Model> to_gltf(const Model& model) {
  try {
    return Writer().write(model);
  } catch (const Bad& bad) {
    return Result<tinygltf::Model>::Error("model \"" + model.name + "\": " + bad.reason);
  }
}

// ---------------------------------------------------------------------------------------------
// Templates

// The models one engine has made templates of, by resource path; kept by that engine.
struct ModelCache {
  std::map<std::string, std::weak_ptr<const Model>, std::less<>> models;
};

// Every file decoded in this process, by its full path, with the bytes it had then: a later
// engine that reads the same bytes there shares the model instead of parsing the file again
// (tests and tools make many engines). The one state engines share: a model is immutable once
// made, and the table is only read or written under its lock, so engines on any thread may.
class DecodedFiles {
 public:
  static DecodedFiles& process() {
    static DecodedFiles d;
    return d;
  }
  /// The model decoded from exactly these bytes at this path within these limits, or nullptr.
  std::shared_ptr<const Model> find(const std::string& path, const std::string& bytes, const ModelLimits& limits) {
    std::lock_guard lock(mutex_);
    auto it = files_.find(path);
    return it != files_.end() && it->second.bytes == bytes && it->second.limits == limits ? it->second.model
                                                                                          : nullptr;
  }
  void keep(const std::string& path, std::string bytes, const ModelLimits& limits, std::shared_ptr<const Model> model) {
    std::lock_guard lock(mutex_);
    files_[path] = {std::move(bytes), limits, std::move(model)};
  }

 private:
  struct File {
    std::string bytes;
    ModelLimits limits;
    std::shared_ptr<const Model> model;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, File> files_;
};

// Static geometry collides as drawn: every part's triangles in one collider on its node.
void add_mesh_collider(SceneObject& o, const Mesh& mesh) {
  std::vector<Vec3> vertices;
  std::vector<uint32_t> indices;
  for (const MeshPart& p : mesh.parts) {
    const auto base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), p.positions.begin(), p.positions.end());
    for (uint32_t i : p.indices) indices.push_back(base + i);
  }
  if (!indices.empty()) o.add<MeshCollider>(std::move(vertices), std::move(indices));
}

void build_node(Engine& engine, const Model& model, int index, SceneObject* parent, std::vector<SceneObject*>& made) {
  const ModelNode& n = model.nodes[static_cast<size_t>(index)];
  SceneObject& o = engine.create(n.name, parent);
  made[static_cast<size_t>(index)] = &o;
  o.set_local_position(n.translation);
  o.set_local_rotation(n.rotation);
  o.set_local_scale(n.scale);
  if (!n.tag.empty()) o.set_tag(n.tag);
  if (n.mesh >= 0) {
    auto& r = o.add<MeshRenderer>();
    r.mesh = model.meshes[static_cast<size_t>(n.mesh)];
    r.static_collider = n.static_collider;
    if (n.static_collider) add_mesh_collider(o, *r.mesh);
  }
  for (int c : n.children) build_node(engine, model, c, &o, made);
}

// Once every node is an object: each skinned renderer gets its joints' objects.
void bind_skins(const Model& model, const std::vector<SceneObject*>& made) {
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    const ModelNode& n = model.nodes[i];
    if (n.skin < 0 || !made[i]) continue;
    const Skin& skin = model.skins[static_cast<size_t>(n.skin)];
    auto* r = made[i]->get<MeshRenderer>();
    if (!r) continue;
    r->joints.clear();
    for (int j : skin.joints) r->joints.emplace_back(made[static_cast<size_t>(j)]);
    r->inverse_bind = skin.inverse_bind;
  }
}

}  // namespace

Result<Model> decode_model(const std::string& bytes, std::string name, const ModelLimits& limits) {
  const std::string where = "model \"" + name + "\": ";
  // tinygltf's JSON reader recurses with the nesting, so the chunk is measured first.
  if (Status container = check_glb(bytes); !container) return Result<Model>::Error(where + container.reason());
  // tinygltf says only "Invalid magic." or "Invalid glTF binary." for the two commonest faults.
  if (bytes.size() >= 4 && bytes.compare(0, 4, "glTF") != 0)
    return Result<Model>::Error(where + "not a glTF binary file (wrong magic)");
  if (bytes.size() >= 12) {
    uint32_t length;
    std::memcpy(&length, bytes.data() + 8, 4);
    if (length > bytes.size())
      return Result<Model>::Error(where + "truncated: the header says " + std::to_string(length) + " bytes, the file has " +
                                  std::to_string(bytes.size()));
  }
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks({any_file, same_path, no_read, no_write, nullptr});
  // tinygltf's own decoder (stb_image: PNG, JPEG), to 8 or 16 bits in four channels.
  loader.SetImageLoader(tinygltf::LoadImageData, nullptr);
  tinygltf::Model g;
  std::string err, warn;
  bool loaded = false;
  try {
    loaded = loader.LoadBinaryFromMemory(&g, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<unsigned int>(bytes.size()), "");
  } catch (const std::exception& e) {
    err = e.what();
  }
  if (!loaded) return Result<Model>::Error(where + (err.empty() ? "not a glTF binary file" : trimmed(err)));
  try {
    gltf::Notes notes;
    gltf::check_extensions(g, notes);
    gltf::add_loader_warnings(warn, notes);
    Model model = Reader(g, notes).read(std::move(name));
    model.warnings = notes.take();
    if (Status values = validate_model(model, limits); !values) return Result<Model>::Error(where + values.reason());
    return model;
  } catch (const Bad& bad) {
    return Result<Model>::Error(where + bad.reason);
  }
}

Result<std::string> encode_model(const Model& model) {
  auto g = to_gltf(model);
  if (!g) return g.status();
  std::ostringstream out;
  if (!tinygltf::TinyGLTF().WriteGltfSceneToStream(&*g, out, false, true))
    return Result<std::string>::Error("model \"" + model.name + "\": tinygltf could not encode it");
  return out.str();
}

Status write_model(const Model& model, const std::string& file_path) {
  auto g = to_gltf(model);
  if (!g) return g.status();
  if (!tinygltf::TinyGLTF().WriteGltfSceneToFile(&*g, file_path, true, true, false, true))
    return Status::Error("cannot write \"" + file_path + "\"");
  return Status::Ok();
}

std::vector<Result<std::shared_ptr<const Model>>> load_models(Engine& engine, const std::vector<std::string>& paths,
                                                              const ModelLimits& limits) {
  using Loaded = Result<std::shared_ptr<const Model>>;
  std::vector<Loaded> out(paths.size(), Loaded::Error("not loaded"));
  // The files to decode: read here, decoded on the workers, taken in here again in order.
  struct Job {
    std::string key, full_path, name, bytes;
    std::vector<size_t> wanted_by;       // indices into `paths`
    std::shared_ptr<const Model> model;  // decoded earlier in this process, or now
    Result<Model> decoded = Result<Model>::Error("not decoded");
  };
  std::vector<Job> jobs;
  ModelCache& cache = engine.state<ModelCache>();
  {
    for (size_t i = 0; i < paths.size(); ++i) {
      std::string key(paths[i]), file(paths[i]);
      const size_t slash = key.rfind('/');
      const size_t dot = key.rfind('.');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) key.resize(dot);
      else file += ".glb";
      if (auto it = cache.models.find(key); it != cache.models.end())
        if (auto model = it->second.lock(); model && engine.has_template(key)) {
          out[i] = model;
          continue;
        }
      if (auto same = std::find_if(jobs.begin(), jobs.end(), [&](const Job& j) { return j.key == key; });
          same != jobs.end()) {
        same->wanted_by.push_back(i);
        continue;
      }
      auto bytes = engine.read_bytes(file);
      if (!bytes) {
        out[i] = bytes.status();
        continue;
      }
      Job& job = jobs.emplace_back();
      job.key = key;
      job.full_path = engine.assets_dir() + "/" + file;
      job.name = key.substr(slash == std::string::npos ? 0 : slash + 1);
      job.bytes = std::move(*bytes);
      job.wanted_by.push_back(i);
      // The same bytes from the same place were decoded already.
      job.model = DecodedFiles::process().find(job.full_path, job.bytes, limits);
    }
  }

  // tinygltf's JSON parse is most of a model's load, and the files are independent.
  std::vector<Job*> to_decode;
  for (Job& j : jobs)
    if (!j.model) to_decode.push_back(&j);
  const size_t threads = std::min<size_t>({to_decode.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
  WorkerPool(threads > 1 ? threads - 1 : 0).run(to_decode.size(), [&](size_t k) {
    to_decode[k]->decoded = decode_model(to_decode[k]->bytes, to_decode[k]->name, limits);
  });

  for (Job& j : jobs) {
    if (!j.model) {
      if (!j.decoded) {
        // The refusal names the file it came from.
        const std::string file = j.full_path.substr(engine.assets_dir().size() + 1);
        for (size_t i : j.wanted_by) out[i] = Status::Error(file + ": " + j.decoded.reason());
        continue;
      }
      j.model = std::make_shared<Model>(std::move(*j.decoded));
      // Said here, where a file is taken in the first time in the process: once per file.
      for (const std::string& w : j.model->warnings) log_warning("model \"" + j.key + "\": " + w);
      DecodedFiles::process().keep(j.full_path, std::move(j.bytes), limits, j.model);
    }
    const std::shared_ptr<const Model>& model = j.model;
    cache.models[j.key] = model;
    // The template owns the model, so it lives as long as the engine.
    engine.register_template(j.key, [model](Engine& e) -> SceneObject& { return instantiate_model(e, model); });
    for (size_t i : j.wanted_by) out[i] = model;
  }
  return out;
}

Result<std::shared_ptr<const Model>> load_model(Engine& engine, std::string_view path, const ModelLimits& limits) {
  return std::move(load_models(engine, {std::string(path)}, limits)[0]);
}

SceneObject& instantiate_model(Engine& engine, const Model& model, SceneObject* parent) {
  Engine::Build build(engine);
  SceneObject& top = engine.create(model.name, parent);
  std::vector<SceneObject*> made(model.nodes.size(), nullptr);
  for (int r : model.roots) build_node(engine, model, r, &top, made);
  bind_skins(model, made);
  return top;
}

SceneObject& instantiate_model(Engine& engine, std::shared_ptr<const Model> model, SceneObject* parent) {
  Engine::Build build(engine);
  SceneObject& top = instantiate_model(engine, *model, parent);
  top.add<ModelInstance>().model = std::move(model);
  return top;
}

}  // namespace ud
