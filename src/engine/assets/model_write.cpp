// Writing models as .glb files with tinygltf.
#include "platform/model.h"
#include "platform/physics.h"


#include <tiny_gltf.h>

#include "engine/assets/gltf_read.h"
#include "platform/log.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <sstream>

namespace ud {

namespace {

using gltf::Bad;
using gltf::flip_winding;
using gltf::mirror;
using gltf::check_index;
using gltf::component_count;
using gltf::fail;
using gltf::num;

// A float as the shortest decimal that reads back as the same float, so files say 0.3, not
// 0.30000001192092896.
double decimal(float f) {
  // The shortest form of a float needs at most 15 characters, as in -1.17549435e-38, so 32 leaves
  // room for the terminator written below.
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, f).ptr;
  *end = 0;
  return std::strtod(text, nullptr);
}

// Builds one tinygltf model from one engine model and serves for a single write, which moves out_
// away. Meshes and nodes are appended in the engine model's order, so its mesh and node numbers
// are valid in the output without a lookup table. Materials have no such order and go through
// material_index.
class Writer {
 public:
  // check runs first because the steps after it index and dereference without testing. The buffer
  // is added before the meshes since add_view appends to buffer 0.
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
    // A model without geometry or animation keys leaves the buffer empty, and glTF does not allow
    // a buffer of zero bytes, so it is dropped.
    if (out_.buffers[0].data.empty()) out_.buffers.clear();
    return std::move(out_);
  }

 private:
  tinygltf::Model out_;

  // Stops at the first broken rule by throwing Bad, which to_gltf turns into an error result.
  // Whatever the writer cannot express is refused here instead of being left out of the file
  // silently.
  static void check(const Model& m) {
    const size_t count = m.nodes.size();
    for (size_t i = 0; i < count; ++i) {
      const ModelNode& n = m.nodes[i];
      const std::string where = "node " + num(i) + " \"" + n.name + "\"";
      // A negative mesh or parent means none, so only numbers from zero up are checked against the
      // range.
      if (n.mesh >= 0) check_index(n.mesh, m.meshes.size(), "mesh", where);
      if (n.parent >= 0) check_index(n.parent, count, "parent node", where);
      for (int c : n.children) {
        check_index(c, count, "child node", where);
        // Parent links are checked from both ends, here from the parent and below from the child.
        // The file stores only the child lists, so a node that names a parent which does not list
        // it would come out detached.
        if (m.nodes[static_cast<size_t>(c)].parent != static_cast<int>(i))
          fail(where + ": child " + std::to_string(c) + " names another parent");
      }
      if (n.parent >= 0) {
        const auto& siblings = m.nodes[static_cast<size_t>(n.parent)].children;
        if (std::find(siblings.begin(), siblings.end(), static_cast<int>(i)) == siblings.end())
          fail(where + " is missing from its parent's children");
      }
    }
    // glTF wants a scene to list only nodes without a parent.
    for (int r : m.roots) {
      check_index(r, count, "root node", "the model");
      if (m.nodes[static_cast<size_t>(r)].parent >= 0) fail("root node " + std::to_string(r) + " has a parent");
    }
    for (size_t i = 0; i < m.meshes.size(); ++i) {
      // Has to come before the loop over the parts, which dereferences the mesh.
      if (!m.meshes[i]) fail("mesh " + num(i) + " is missing");
      for (const MeshPart& p : m.meshes[i]->parts) {
        const std::string where = "mesh " + num(i) + " \"" + m.meshes[i]->name + "\"";
        if (p.positions.empty()) fail(where + " has a part without vertices");
        if (p.normals.size() != p.positions.size()) fail(where + ": normals and positions differ in count");
        if (!p.colors.empty() && p.colors.size() != p.positions.size())
          fail(where + ": colours and positions differ in count");
        // Six indices are two triangles and pass; seven fail. The output is a plain triangle list,
        // and its winding is flipped triangle by triangle.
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
        // write_clip reads tangents 2k and 2k + 1 for key k without a bounds check, so three keys
        // need exactly six tangents.
        if (ch.interpolation == Interpolation::CubicSpline) {
          const size_t tangents = ch.path == ChannelPath::Rotation ? ch.rotation_tangents.size() : ch.vector_tangents.size();
          if (tangents != 2 * ch.times.size()) fail(where + ": a cubic channel needs two tangents per key");
        }
        check_index(ch.node, count, "node", where);
        // Rotations live in their own list of quaternions; translation and scale share the list of
        // vectors.
        const size_t values = ch.path == ChannelPath::Rotation ? ch.rotations.size() : ch.vectors.size();
        // Empty channels are refused too: add_floats would leave the bounds of their key times at
        // infinity.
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
    // The offset is taken before the buffer grows. Both callers append four-byte values, so each
    // view starts at a multiple of four, as glTF requires for floats and 32-bit indices. Three
    // positions take 36 bytes, and the view after them starts 36 bytes further on.
    view.byteOffset = data.size();
    view.byteLength = length;
    // Vertex and index data name their buffer kind here; animation data passes 0, being neither.
    view.target = target;
    data.resize(data.size() + length);
    // The destination is computed after the resize, which may have moved the storage.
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
    // Counts elements, not floats: 12 floats of type VEC3 make 4.
    a.count = values.size() / static_cast<size_t>(components);
    if (bounds) {  // glTF wants them on positions and key times
      // Starting from opposite infinities lets the first value of each component replace both
      // bounds.
      a.minValues.assign(static_cast<size_t>(components), std::numeric_limits<double>::infinity());
      a.maxValues.assign(static_cast<size_t>(components), -std::numeric_limits<double>::infinity());
      for (size_t i = 0; i < values.size(); ++i) {
        // Values are interleaved, so the remainder picks the component: in a VEC3 list value 7 is
        // a y, since 7 % 3 is 1.
        const size_t c = i % static_cast<size_t>(components);
        // The bounds end up as JSON text and so go through decimal; the buffer keeps the raw
        // floats.
        a.minValues[c] = std::min(a.minValues[c], decimal(values[i]));
        a.maxValues[c] = std::max(a.maxValues[c], decimal(values[i]));
      }
    }
    out_.accessors.push_back(a);
    return static_cast<int>(out_.accessors.size() - 1);
  }

  // Indices are written as 32-bit whatever the vertex count, which spares a choice of width and
  // matches the engine's own type.
  int add_indices(const std::vector<uint32_t>& indices) {
    tinygltf::Accessor a;
    a.bufferView = add_view(indices.data(), indices.size() * sizeof(uint32_t), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    a.type = TINYGLTF_TYPE_SCALAR;
    a.count = indices.size();
    out_.accessors.push_back(a);
    return static_cast<int>(out_.accessors.size() - 1);
  }

  // Returns the output index of an equal material, adding it on first use, so parts with equal
  // materials share one entry. materials_ and out_.materials must grow together, because a
  // position found in one is used as an index into the other.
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
    // Mask is tested first, so a masked material stays MASK even if it also counts as see-through.
    // A material that is neither keeps tinygltf's default, OPAQUE.
    if (m.alpha_mode == AlphaMode::Mask) {
      g.alphaMode = "MASK";
      g.alphaCutoff = decimal(m.alpha_cutoff);
    } else if (m.see_through()) {
      g.alphaMode = "BLEND";
    }
    out_.materials.push_back(g);
    return static_cast<int>(materials_.size() - 1);
  }
  // The engine's form of each material written so far, kept for comparison in material_index.
  std::vector<Material> materials_;

  void write_mesh(const Mesh& mesh) {
    tinygltf::Mesh g;
    g.name = mesh.name;
    for (const MeshPart& part : mesh.parts) {
      tinygltf::Primitive p;
      p.mode = TINYGLTF_MODE_TRIANGLES;
      std::vector<float> floats;
      // Taken by value, so mirroring leaves the source mesh as it was.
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
      // Mirroring reverses the turning direction of each triangle, which would make front faces
      // into back faces. Flipping the winding undoes that, on a copy because the mesh is const.
      std::vector<uint32_t> indices = part.indices;
      flip_winding(indices);
      p.indices = add_indices(indices);
      p.material = material_index(part.material);
      g.primitives.push_back(p);
    }
    out_.meshes.push_back(g);
  }

  // Writes the local transform, leaving out parts that equal their defaults: glTF reads a missing
  // translation as zero and a missing scale as 1. Scale is not mirrored, here or in write_clip.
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
    // extras is glTF's place for application data; the tag and the collider flag travel in it, and
    // a node with neither gets none.
    tinygltf::Value::Object extras;
    if (!n.tag.empty()) extras["tag"] = tinygltf::Value(n.tag);
    if (n.static_collider) extras["collider"] = tinygltf::Value(std::string("static"));
    if (!extras.empty()) g.extras = tinygltf::Value(std::move(extras));
    out_.nodes.push_back(g);
  }

  // Each channel gets its own sampler, so sampler and channel numbers run in step. Key times are
  // written per channel, even where two channels share the same ones.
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
        // glTF wants a cubic key as in-tangent, value, out-tangent. Two keys therefore give t0 v0
        // t1 t2 v1 t3, six quaternions or 24 floats, and the output accessor counts three elements
        // per key time.
        for (size_t k = 0; k < ch.rotations.size(); ++k) {
          if (cubic) put(ch.rotation_tangents[2 * k]);
          put(ch.rotations[k]);
          if (cubic) put(ch.rotation_tangents[2 * k + 1]);
        }
        s.output = add_floats(floats, TINYGLTF_TYPE_VEC4, 0, false);
      } else {
        auto put = [&](Vec3 v) {
          // The path decides: translations are mirrored with their tangents, scales pass
          // unchanged.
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

// The border between exceptions and results: Bad thrown while checking or writing ends here, with
// the model's name put in front of its reason.
Result<tinygltf::Model> to_gltf(const Model& model) {
  try {
    return Writer().write(model);
  } catch (const Bad& bad) {
    return Result<tinygltf::Model>::Error("model \"" + model.name + "\": " + bad.reason);
  }
}

}  // namespace

// Returns the bytes of a .glb in memory. The last two arguments turn pretty printing off and the
// binary form on.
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

}  // namespace ud
