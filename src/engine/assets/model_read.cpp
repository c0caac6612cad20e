// Reading .glb files into models with tinygltf (a compiled library: no TINYGLTF_IMPLEMENTATION here).
#include "platform/model.h"
#include "platform/physics.h"

#include "engine/assets/asset_validation.h"

#include <meshoptimizer.h>
#include <tiny_gltf.h>

#include "engine/assets/gltf_read.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ud {

namespace {

using gltf::Bad;
using gltf::flip_winding;
using gltf::mirror;
using gltf::check_index;
using gltf::component_count;
using gltf::component_size;
using gltf::Elements;
using gltf::fail;
using gltf::num;

// 16,777,216 elements. The readers size their arrays by an accessor's count, so without this cap a
// tiny file with no data behind its accessor could ask for any amount of memory.
constexpr size_t kMaxZeroElements = size_t{1} << 24;

// Turns one parsed glTF into a Model in engine coordinates. Whatever does not fit is refused
// through fail, which decode_model catches as Bad, so a half-built Model never gets out; what can
// merely be left out becomes a note instead.
class Reader {
 public:
  // Static, with the model as a parameter, so that it can be handed to read_skins and
  // read_part_rest as their AccessorReader.
  static Elements read_accessor(const tinygltf::Model& g, int index, const std::string& where) {
    return accessor_in(g, index, where);
  }

  Reader(const tinygltf::Model& g, gltf::Notes& notes) : g_(g), notes_(notes) {}

  // The order matters. Materials take their images from textures_, so textures come before meshes;
  // read_nodes checks skin indices against m.skins; check_skinned_meshes needs checked nodes;
  // roots need the parents that read_nodes sets; and clips check their targets against m.nodes.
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
  // Both references are borrowed: the parsed model and the notes must outlive the Reader.
  const tinygltf::Model& g_;
  gltf::Notes& notes_;
  // Filled at the start of read and then passed to read_material_rest for each material.
  std::vector<std::shared_ptr<const Texture>> textures_;

  // Follows accessor, bufferView and buffer, checking each index and range on the way, so that
  // later reads of elements below count stay inside the buffer. The result points into the buffer
  // of g and copies nothing, so it is only good while g lives.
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
    // Bytes of one tightly packed element: a VEC3 of float is 3 * 4 = 12.
    const size_t element = static_cast<size_t>(csize * e.components);
    if (a.bufferView < 0) {
      // All zeros, as glTF says; with no data to bound it, the count alone must stay sane.
      if (e.count > kMaxZeroElements)
        fail(at + " has no data but claims " + num(e.count) + " elements (at most " + num(kMaxZeroElements) + ")");
      // Returned with base and stride unset; type, components and count are already filled in, so
      // the callers' checks work as for any other accessor.
      return e;
    }

    check_index(a.bufferView, g.bufferViews.size(), "bufferView", at);
    const tinygltf::BufferView& v = g.bufferViews[static_cast<size_t>(a.bufferView)];
    const std::string view_at = "bufferView " + std::to_string(a.bufferView);
    check_index(v.buffer, g.buffers.size(), "buffer", view_at);
    const tinygltf::Buffer& b = g.buffers[static_cast<size_t>(v.buffer)];
    // Compared by subtraction because offset + length could wrap round. Offset 8 and length 100 in
    // a buffer of 100 bytes: 100 > 92, so it is refused.
    if (v.byteOffset > b.data.size() || v.byteLength > b.data.size() - v.byteOffset)
      fail(view_at + " runs past the end of buffer " + std::to_string(v.buffer) + " (" + num(v.byteOffset) + " + " +
           num(v.byteLength) + " > " + num(b.data.size()) + " bytes)");
    // A byteStride of 0 means the elements are packed with no gap between them.
    e.stride = v.byteStride ? v.byteStride : element;
    if (e.stride < element) fail(view_at + ": byteStride " + num(v.byteStride) + " is smaller than an element");
    // With no elements, count - 1 would wrap round to a huge number.
    if (e.count > 0) {
      // offset + stride * (count - 1) + element <= byteLength, without overflow.
      const size_t room = v.byteLength;
      // Example: 40 bytes of room, offset 4, element and stride 12. (40 - 4 - 12) / 12 = 2, so
      // count - 1 may be at most 2: three elements end exactly at byte 40, and a fourth is
      // refused. The first two tests keep the subtractions in the third from wrapping.
      if (a.byteOffset > room || element > room - a.byteOffset ||
          (e.count - 1) > (room - a.byteOffset - element) / e.stride)
        fail(at + " (" + num(e.count) + " elements from byte " + num(a.byteOffset) + ") runs past the end of " +
             view_at + " (" + num(room) + " bytes)");
    }
    e.base = b.data.data() + v.byteOffset + a.byteOffset;
    return e;
  }

  Elements accessor(int index, const std::string& where) { return accessor_in(g_, index, where); }

  // Adds a check of the element's shape, so callers can read components by fixed numbers: {3} for
  // positions, {3, 4} for colours with or without alpha. The component type is left to the caller.
  Elements accessor_of(int index, const std::string& where, std::initializer_list<int> components) {
    Elements e = accessor(index, where);
    if (std::find(components.begin(), components.end(), e.components) == components.end())
      fail(where + ": accessor " + std::to_string(index) + " has " + std::to_string(e.components) +
           " components per element, which does not fit");
    return e;
  }

  // A negative index is a primitive without a material and gets the default Material.
  Material read_material(int index, const std::string& where) {
    Material out;
    if (index < 0) return out;
    check_index(index, g_.materials.size(), "material", where);
    const tinygltf::Material& m = g_.materials[static_cast<size_t>(index)];
    out.name = m.name;
    const auto& pbr = m.pbrMetallicRoughness;
    // The factors are vectors whose length comes from the loader, so the size is checked before
    // the fixed indices below are used.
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

  // Each primitive becomes one MeshPart. Attributes are read first, then indices are checked and
  // turned, then missing normals are made, and only then is the part reduced, since making normals
  // replaces both vertices and indices.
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
      // The number of positions is the part's vertex count; the other attributes and the indices
      // are checked against it.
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
      // Must come before make_flat_normals, which copies texture coordinates, joints and weights
      // to the new corners.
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
          // Checked here because make_flat_normals uses the indices on the vertex arrays without
          // looking.
          part.indices[i] = idx.get_index(i);
          if (part.indices[i] >= pos.count)
            fail(where + ": index " + num(part.indices[i]) + " is out of range (" + num(pos.count) + " vertices)");
        }
      } else {
        // Without indices, glTF takes the vertices in order, three to a triangle: 0, 1, 2, then 3,
        // 4, 5.
        part.indices.resize(pos.count);
        for (size_t i = 0; i < pos.count; ++i) part.indices[i] = static_cast<uint32_t>(i);
      }
      if (part.indices.size() % 3 != 0) fail(where + ": " + num(part.indices.size()) + " indices is not whole triangles");
      // Mirroring z turns each triangle inside out, so the corner order is swapped to make up for
      // it. This has to come before make_flat_normals, whose cross product takes its direction
      // from that order.
      flip_winding(part.indices);
      if (part.normals.empty()) make_flat_normals(part);
      part.material = read_material(p.material, where);
      // Characters are the meshes that walk far away; guns stay near and the level is batched.
      if (!part.joints.empty()) part.reduced_indices = reduce_part(part);
      mesh->parts.push_back(std::move(part));
    }
    return mesh;
  }

  // glTF wants flat normals where a file has none: every triangle gets its own corners.
  static void make_flat_normals(MeshPart& part) {
    // Built aside because the old indices still point into the old arrays. A quad of 4 vertices
    // and 6 indices comes out as 6 vertices with the indices 0 to 5.
    MeshPart flat;
    for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
      const uint32_t a = part.indices[t], b = part.indices[t + 1], c = part.indices[t + 2];
      // Positions are already mirrored and the winding flipped, so this normal is in engine
      // coordinates and needs no mirroring of its own.
      const Vec3 n = Vec3::cross(part.positions[b] - part.positions[a], part.positions[c] - part.positions[a]).normalized();
      for (uint32_t v : {a, b, c}) {
        flat.indices.push_back(static_cast<uint32_t>(flat.positions.size()));
        flat.positions.push_back(part.positions[v]);
        flat.normals.push_back(n);
        // An attribute the part lacks stays empty instead of being filled with defaults, so the
        // empty checks further on still hold.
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

  // A matrix takes the place of the three separate properties. Whatever is absent leaves the
  // default of ModelNode in place.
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
      // Scale is not mirrored: on a diagonal matrix the two z flips cancel out.
      out.scale = {static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]), static_cast<float>(n.scale[2])};
    }
  }

  // A column-major matrix (translation, rotation, scale; glTF allows no shear) into TRS, then
  // into engine coordinates.
  static void decompose(const std::vector<double>& m, ModelNode& out) {
    // Column c starts at element 4c: the y axis is m[4] to m[6], and the translation is m[12] to
    // m[14]. The fourth number of each column is not read.
    auto column = [&](int c) { return Vec3{float(m[c * 4]), float(m[c * 4 + 1]), float(m[c * 4 + 2])}; };
    Vec3 x = column(0), y = column(1), z = column(2);
    // A length is never negative, so a mirroring in the matrix is lost here and has to be put back
    // by the next step.
    Vec3 s{x.length(), y.length(), z.length()};
    // A quaternion cannot hold a reflection, so x takes the minus sign whichever axis was
    // mirrored. Example: diag(2, 3, -4) gives the scale (-2, 3, 4) and a half-turn about y, which
    // multiply back to the same matrix.
    if (Vec3::dot(Vec3::cross(x, y), z) < 0) s.x = -s.x;  // a mirroring matrix
    // An axis of scale zero has no direction; it is left as zeros, as dividing would put NaN into
    // the rotation.
    if (s.x != 0) x = x / s.x;
    if (s.y != 0) y = y / s.y;
    if (s.z != 0) z = z / s.z;
    // Rotation matrix to quaternion; r(row, col) with the columns x, y, z.
    const float r00 = x.x, r10 = x.y, r20 = x.z, r01 = y.x, r11 = y.y, r21 = y.z, r02 = z.x, r12 = z.y, r22 = z.z;
    Quat q;
    // The trace is 4w² - 1 for a rotation. The branches pick a component that is well away from
    // zero to divide by, since a small divisor would magnify rounding errors.
    const float trace = r00 + r11 + r22;
    if (trace > 0) {
      // k is 4w. A quarter turn about z has r10 = 1, r01 = -1 and trace 1, so k is about 2.83, and
      // z and w both come out near 0.707.
      const float k = std::sqrt(trace + 1) * 2;
      q = {(r21 - r12) / k, (r02 - r20) / k, (r10 - r01) / k, k / 4};
    } else if (r00 > r11 && r00 > r22) {
      // k is 4x here. A half-turn about x has r00 = 1, r11 = r22 = -1 and trace -1, so k = 4 and q
      // = (1, 0, 0, 0). The next two branches do the same for y and z.
      const float k = std::sqrt(1 + r00 - r11 - r22) * 2;
      q = {k / 4, (r01 + r10) / k, (r02 + r20) / k, (r21 - r12) / k};
    } else if (r11 > r22) {
      const float k = std::sqrt(1 + r11 - r00 - r22) * 2;
      q = {(r01 + r10) / k, k / 4, (r12 + r21) / k, (r02 - r20) / k};
    } else {
      const float k = std::sqrt(1 + r22 - r00 - r11) * 2;
      q = {(r02 + r20) / k, (r12 + r21) / k, k / 4, (r10 - r01) / k};
    }
    // Mirrored only now, because the steps above work on the matrix as glTF gives it.
    out.translation = mirror(Vec3{float(m[12]), float(m[13]), float(m[14])});
    out.rotation = mirror(q);
    out.scale = s;
  }

  // Extras are free-form, so a missing key or one of another type is passed over and not refused.
  // A "collider" string other than "static" means no static collider.
  static void read_extras(const tinygltf::Value& extras, ModelNode& out) {
    if (!extras.IsObject()) return;
    if (extras.Has("tag") && extras.Get("tag").IsString()) out.tag = extras.Get("tag").Get<std::string>();
    if (extras.Has("collider") && extras.Get("collider").IsString())
      out.static_collider = extras.Get("collider").Get<std::string>() == "static";
  }

  // Fills the nodes and links parents to children, then proves that the links form trees, so that
  // walks up or down them come to an end.
  void read_nodes(Model& m) {
    const size_t count = g_.nodes.size();
    // Sized up front because a child may come later in the list than its parent: child.parent is
    // then set before the child's own turn, which leaves that field alone.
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
        // A parent that is already set means another node, or this one earlier in its list, has
        // claimed the child.
        if (child.parent >= 0 || c == static_cast<int>(i))
          fail("node " + std::to_string(c) + " has more than one parent, or is its own");
        child.parent = static_cast<int>(i);
        out.children.push_back(c);
      }
    }
    // One parent each now, so a walk up that takes more than `count` steps went round a loop.
    for (size_t i = 0; i < count; ++i) {
      // Example: nodes 0 and 1 are each other's parent. From 0 the walk visits 1, 0, 1, and the
      // third step exceeds the count of 2. Without a loop, a walk takes at most count - 1 steps.
      size_t steps = 0;
      for (int p = m.nodes[i].parent; p >= 0; p = m.nodes[static_cast<size_t>(p)].parent)
        if (++steps > count) fail("the node hierarchy has a loop through node " + num(i));
    }
  }

  // Needs the parents set by read_nodes. A file without scenes has each parentless node as a root.
  void read_roots(Model& m) {
    if (g_.scenes.empty()) {
      for (size_t i = 0; i < m.nodes.size(); ++i)
        if (m.nodes[i].parent < 0) m.roots.push_back(static_cast<int>(i));
      return;
    }
    // A file that names no default scene gets its first one.
    const int scene = g_.defaultScene >= 0 ? g_.defaultScene : 0;
    check_index(scene, g_.scenes.size(), "scene", "the default scene");
    for (int n : g_.scenes[static_cast<size_t>(scene)].nodes) {
      check_index(n, m.nodes.size(), "node", "scene " + std::to_string(scene));
      // instantiate_model builds each root with its children, so a listed node that also has a
      // parent could be built twice.
      if (m.nodes[static_cast<size_t>(n)].parent >= 0)
        fail("scene " + std::to_string(scene) + ": node " + std::to_string(n) + " has a parent, so it cannot be a root");
      m.roots.push_back(n);
    }
  }

  // Channels that cannot be used are skipped and the clip is kept, so a clip may end up with fewer
  // channels than the file has, or with none.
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
      // LINEAR is glTF's default when a sampler names no interpolation.
      if (s.interpolation == "LINEAR" || s.interpolation.empty()) out.interpolation = Interpolation::Linear;
      else if (s.interpolation == "STEP") out.interpolation = Interpolation::Step;
      else if (s.interpolation == "CUBICSPLINE") out.interpolation = Interpolation::CubicSpline;
      else fail(where + ": " + s.interpolation + " interpolation is not supported (LINEAR, STEP and CUBICSPLINE are)");

      Elements times = accessor_of(s.input, where + " input", {1});
      out.times.resize(times.count);
      for (size_t k = 0; k < times.count; ++k) {
        out.times[k] = times.get(k, 0);
        // !(time >= 0) refuses NaN as well. Equal neighbours pass, so 0, 0.5, 0.5 is accepted and
        // 0.5, 0.4 is not.
        if (!(out.times[k] >= 0) || (k > 0 && out.times[k] < out.times[k - 1]))
          fail(where + ": key times must be non-negative and never go back");
      }
      const bool rotation = out.path == ChannelPath::Rotation;
      // Rotations are quaternions of 4 numbers; translation and scale have 3. The loops below and
      // split_cubic rely on this.
      Elements values = accessor_of(s.output, where + " output", {rotation ? 4 : 3});
      // Goes its own way before the count check below, since a cubic spline has three values for
      // each key time; split_cubic checks that number itself.
      if (out.interpolation == Interpolation::CubicSpline) {
        gltf::split_cubic(values, times.count, out.path, where, out);
        clip.channels.push_back(std::move(out));
        continue;
      }
      if (values.count != times.count)
        fail(where + ": " + num(values.count) + " values for " + num(times.count) + " key times");
      // Only rotation and translation are mirrored; scale is stored as read, as in read_placement.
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
// Stands in for path expansion: the path comes back unchanged, so the refusal in no_read names it
// as the file wrote it.
std::string same_path(const std::string& path, void*) { return path; }
// Returning false makes the load of that resource fail; the text added to err is what decode_model
// can pass on to the caller.
bool no_read(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err) *err += "outside file \"" + path + "\": a .glb must carry its own buffers";
  return false;
}
bool no_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err += "writing outside files is not done";
  return false;
}
// Takes newlines and spaces off the end only, so a loader message fits at the end of a one-line
// reason; breaks inside it stay.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

// Gives a shorter index list over the same vertices, which are neither moved nor removed, so the
// part can be drawn from either list. An empty result means there is no reduced form, and that is
// no error.
std::vector<uint32_t> reduce_part(const MeshPart& part) {
  const size_t count = part.indices.size() - part.indices.size() % 3;
  if (count / 3 < kReducedMinTriangles || part.positions.empty()) return {};
  // The mesh library uses the indices on the positions directly, and this function can be called
  // with parts that read_mesh has not checked.
  for (size_t i = 0; i < count; ++i)
    if (part.indices[i] >= part.positions.size()) return {};
  // A third of the triangles, rounded down to whole ones: 3000 indices are 1000 triangles, and the
  // target is 999 indices, or 333 triangles.
  const size_t target = count / 3 / 3 * 3;
  // The simplifier may need room for the full input while it works, so the buffer has the size of
  // the input and not of the target.
  std::vector<uint32_t> out(count);
  const auto* positions = reinterpret_cast<const float*>(part.positions.data());
  static_assert(sizeof(Vec3) == 3 * sizeof(float));
  // Error relative to the part's size: 1 % of a 1.8 m body is under a pixel from where it is
  // drawn reduced.
  float error = 0;
  // Stops at the target or at the error limit, whichever comes first, so n may well be above the
  // target; the checks on n below deal with that.
  size_t n = meshopt_simplify(out.data(), part.indices.data(), count, positions, part.positions.size(), sizeof(Vec3),
                              target, 0.01f, 0, &error);
  // Seams of the texture and of hard edges split the corners: where they fence the mesh into
  // pieces too small to reduce, the clustering one, which ignores them, does it.
  if (n * 4 > count * 3)
    n = meshopt_simplifySloppy(out.data(), part.indices.data(), count, positions, part.positions.size(), sizeof(Vec3),
                               target, 0.01f, &error);
  // A list that saves less than a quarter is not worth keeping: of 3000 indices, 2250 are kept and
  // 2253 are dropped. Zero would make the part vanish.
  if (n == 0 || n * 4 > count * 3) return {};
  out.resize(n);
  // Changes only the order of the triangles, so that neighbours reuse vertices the GPU has just
  // processed. The library allows the same buffer as source and destination.
  meshopt_optimizeVertexCache(out.data(), out.data(), n, part.positions.size());
  return out;
}

// Turns each refusal, whether from the checks, the loader or the Reader, into an Error that starts
// with the model's name. load_models runs several of these calls at once on its workers, so the
// working state is kept in locals.
Result<Model> decode_model(const std::string& bytes, std::string name, const ModelLimits& limits) {
  const std::string where = "model \"" + name + "\": ";
  // tinygltf's JSON reader recurses with the nesting, so the chunk is measured first.
  if (Status container = check_glb(bytes); !container) return Result<Model>::Error(where + container.reason());
  // tinygltf says only "Invalid magic." or "Invalid glTF binary." for the two commonest faults.
  if (bytes.size() >= 4 && bytes.compare(0, 4, "glTF") != 0)
    return Result<Model>::Error(where + "not a glTF binary file (wrong magic)");
  // A .glb header is 12 bytes, with the total length in bytes 8 to 11. memcpy is used because the
  // string's bytes need not be aligned for a uint32_t. Only a file shorter than its header claims
  // is refused here.
  if (bytes.size() >= 12) {
    uint32_t length;
    std::memcpy(&length, bytes.data() + 8, 4);
    if (length > bytes.size())
      return Result<Model>::Error(where + "truncated: the header says " + std::to_string(length) + " bytes, the file has " +
                                  std::to_string(bytes.size()));
  }
  tinygltf::TinyGLTF loader;
  // Must be set before loading, or tinygltf would use its own file access for buffers and images
  // named by URI.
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
  // An exception leaves loaded false and its text in err, so both kinds of failure end here.
  if (!loaded) return Result<Model>::Error(where + (err.empty() ? "not a glTF binary file" : trimmed(err)));
  try {
    gltf::Notes notes;
    gltf::check_extensions(g, notes);
    gltf::add_loader_warnings(warn, notes);
    // The name is moved away here; the messages below use where, which was built from it at the
    // start.
    Model model = Reader(g, notes).read(std::move(name));
    model.warnings = notes.take();
    // Runs last because it judges the finished model, with its made normals and reduced indices,
    // against the caller's limits.
    if (Status values = validate_model(model, limits); !values) return Result<Model>::Error(where + values.reason());
    return model;
  } catch (const Bad& bad) {
    // Bad comes from fail at any depth of the reading; caught here, it does not reach the worker
    // that runs this call.
    return Result<Model>::Error(where + bad.reason);
  }
}

}  // namespace ud
