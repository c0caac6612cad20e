// Reading what deforms and colours a glTF mesh beyond its positions: texture coordinates,
// joints and weights, skins with their inverse bind matrices, and cubic-spline keys; all in
// engine coordinates (model.h: z mirrored).
#include "engine/assets/gltf_read.h"

#include <algorithm>
#include <cmath>

namespace ud::gltf {

namespace {

// Component type and normalized flag must both match: integer texture coordinates without the
// flag, or joint indices with it, fit none of the accepted pairs.
bool is(const Elements& e, int type, bool normalized) { return e.component_type == type && e.normalized == normalized; }

// A glTF matrix in the engine's frame: S * M * S with S mirroring z, which flips the sign of
// every element in the z row or the z column but not both.
Mat4 mirror(const Mat4& m) {
  // Element (2, 2) lies in both the z row and the z column, so its two sign flips cancel and it is
  // copied as it is.
  Mat4 out = m;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if ((r == 2) != (c == 2)) out(r, c) = -m(r, c);
  return out;
}

}  // namespace

// Needs part.positions already filled: its size is the vertex count that each attribute read here
// has to match. Attributes the file lacks leave their arrays empty, and later steps take an empty
// array as "not there".
void read_part_rest(const tinygltf::Model& g, const tinygltf::Primitive& p, const std::string& where,
                    AccessorReader accessor, MeshPart& part, Notes& notes) {
  const size_t count = part.positions.size();
  for (const auto& [name, index] : p.attributes)
    if (name != "POSITION" && name != "NORMAL" && name != "COLOR_0" && name != "TEXCOORD_0" && name != "JOINTS_0" &&
        name != "WEIGHTS_0")
      notes.add("the attribute " + name + " is ignored");

  if (auto it = p.attributes.find("TEXCOORD_0"); it != p.attributes.end()) {
    Elements uv = accessor(g, it->second, where + " TEXCOORD_0");
    if (uv.components != 2 || !(is(uv, TINYGLTF_COMPONENT_TYPE_FLOAT, false) ||
                                is(uv, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, true) ||
                                is(uv, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, true)))
      fail(where + ": TEXCOORD_0 must be VEC2 of float or normalized unsigned byte or short");
    // The accessor's own bounds check covers uv.count elements, while the loop below reads one for
    // each position, so the two must agree first.
    if (uv.count != count) fail(where + ": TEXCOORD_0 and POSITION counts differ");
    part.uvs.resize(count);
    // Texture coordinates have no z, so the mirroring that positions get does not touch them.
    for (size_t i = 0; i < count; ++i) part.uvs[i] = {uv.get(i, 0), uv.get(i, 1)};
  }

  auto joints = p.attributes.find("JOINTS_0");
  auto weights = p.attributes.find("WEIGHTS_0");
  if ((joints == p.attributes.end()) != (weights == p.attributes.end()))
    fail(where + ": JOINTS_0 and WEIGHTS_0 come together or not at all");
  // An unskinned part ends here with empty joints; read_mesh then makes no reduced indices for it,
  // and check_skinned_meshes refuses it under a node with a skin.
  if (joints == p.attributes.end()) return;
  Elements j = accessor(g, joints->second, where + " JOINTS_0");
  if (j.components != 4 || !(is(j, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, false) ||
                             is(j, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, false)))
    fail(where + ": JOINTS_0 must be VEC4 of unsigned byte or short");
  Elements w = accessor(g, weights->second, where + " WEIGHTS_0");
  if (w.components != 4 || !(is(w, TINYGLTF_COMPONENT_TYPE_FLOAT, false) ||
                             is(w, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, true) ||
                             is(w, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, true)))
    fail(where + ": WEIGHTS_0 must be VEC4 of float or normalized unsigned byte or short");
  if (j.count != count || w.count != count) fail(where + ": JOINTS_0, WEIGHTS_0 and POSITION counts differ");
  part.joints.resize(count);
  part.weights.resize(count);
  // Joint numbers are not held against a skin here, because the skin is chosen by the node that
  // uses the mesh; check_skinned_meshes does that once the nodes are read.
  for (size_t i = 0; i < count; ++i) {
    float sum = 0;
    for (int c = 0; c < 4; ++c) {
      const float weight = w.get(i, c);
      // Written as !(weight >= 0) so that NaN is refused too; isfinite then catches positive
      // infinity.
      if (!(weight >= 0) || !std::isfinite(weight)) fail(where + ": WEIGHTS_0 has a negative or non-finite weight");
      part.weights[i][static_cast<size_t>(c)] = weight;
      // A joint of no weight may be anything; 0 keeps it within the skin.
      part.joints[i][static_cast<size_t>(c)] = weight > 0 ? static_cast<uint16_t>(j.get_index_at(i, c)) : 0;
      // Example: normalized bytes 128, 64, 64, 0 add up to 256/255, and dividing by that sum gives
      // 0.5, 0.25, 0.25, 0.
      sum += weight;
    }
    // Quantized weights miss 1 by a step; a vertex of no weight at all stays with its first joint.
    if (sum > 0)
      for (float& weight : part.weights[i]) weight /= sum;
    else
      part.weights[i] = {1, 0, 0, 0};
  }
}

// Skins keep their glTF order, so a node's skin index can be used on the result unchanged.
std::vector<Skin> read_skins(const tinygltf::Model& g, AccessorReader accessor) {
  std::vector<Skin> out;
  for (size_t s = 0; s < g.skins.size(); ++s) {
    const tinygltf::Skin& gs = g.skins[s];
    const std::string where = "skin " + num(s);
    Skin skin;
    skin.name = gs.name;
    if (gs.joints.empty()) fail(where + " has no joints");
    if (gs.joints.size() > Skin::kMaxJoints)
      fail(where + " has " + num(gs.joints.size()) + " joints; at most " + num(Skin::kMaxJoints) + " are supported");
    // Joints stay glTF node indices. read_nodes makes one model node for each glTF node in the
    // same order, so they index Model::nodes as well.
    for (int j : gs.joints) check_index(j, g.nodes.size(), "joint node", where);
    skin.joints = gs.joints;
    if (gs.skeleton >= 0) check_index(gs.skeleton, g.nodes.size(), "skeleton node", where);
    skin.skeleton = gs.skeleton;
    // glTF's default: a skin without inverseBindMatrices has identity for each joint.
    skin.inverse_bind.assign(gs.joints.size(), Mat4::identity());
    if (gs.inverseBindMatrices >= 0) {
      Elements m = accessor(g, gs.inverseBindMatrices, where + " inverseBindMatrices");
      if (m.components != 16 || m.component_type != TINYGLTF_COMPONENT_TYPE_FLOAT)
        fail(where + ": inverseBindMatrices must be MAT4 of float");
      // Spare matrices are accepted and left unread: 5 matrices for 3 joints use the first 3, but
      // 2 for 3 are refused.
      if (m.count < gs.joints.size())
        fail(where + ": " + num(m.count) + " inverse bind matrices for " + num(gs.joints.size()) + " joints");
      for (size_t k = 0; k < gs.joints.size(); ++k) {
        Mat4 ibm;
        for (int e = 0; e < 16; ++e) {
          ibm.m[e] = m.get(k, e);
          if (!std::isfinite(ibm.m[e])) fail(where + ": inverse bind matrix " + num(k) + " is not finite");
        }
        skin.inverse_bind[k] = mirror(ibm);
      }
    }
    out.push_back(std::move(skin));
  }
  return out;
}

// Indexes skins and meshes without checking, so it must run after read_nodes, which has checked
// both ranges.
void check_skinned_meshes(const Model& m) {
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    const ModelNode& n = m.nodes[i];
    if (n.skin < 0 || n.mesh < 0) continue;
    // One mesh can hang on several nodes with different skins, so its joints are checked again for
    // each: joint 9 fits a skin of 10 joints but not one of 8.
    const size_t joints = m.skins[static_cast<size_t>(n.skin)].joints.size();
    for (const MeshPart& part : m.meshes[static_cast<size_t>(n.mesh)]->parts) {
      if (part.joints.empty())
        fail("node " + num(i) + " is skinned, but a part of mesh " + std::to_string(n.mesh) + " has no JOINTS_0");
      for (const auto& corner : part.joints)
        for (uint16_t j : corner)
          if (j >= joints)
            fail("mesh " + std::to_string(n.mesh) + ": joint " + num(j) + " is not in skin " + std::to_string(n.skin) +
                 " (" + num(joints) + " joints)");
    }
  }
}

// Each key holds three elements in the order in-tangent, value, out-tangent. Values go to one
// array and tangents to another, two a key: key 1 reads elements 3, 4 and 5, its value lands at
// index 1 and its tangents at 2 and 3. The caller has already checked the number of components.
void split_cubic(const Elements& values, size_t keys, ChannelPath path, const std::string& where, AnimationChannel& out) {
  if (values.count != keys * 3)
    fail(where + ": a cubic spline needs 3 values a key (" + num(values.count) + " for " + num(keys) + " keys)");
  // Serves translation and scale; only translation has a direction to mirror. Tangents transform
  // like the values they belong to.
  auto vec = [&](size_t k) {
    Vec3 v{values.get(k, 0), values.get(k, 1), values.get(k, 2)};
    return path == ChannelPath::Translation ? Vec3{v.x, v.y, -v.z} : v;
  };
  // Mirroring z negates the x and y of a quaternion and keeps z and w: a turn about z looks the
  // same in both frames, while turns about x and y reverse.
  auto quat = [&](size_t k) { return Quat{-values.get(k, 0), -values.get(k, 1), values.get(k, 2), values.get(k, 3)}; };
  for (size_t k = 0; k < keys; ++k) {
    if (path == ChannelPath::Rotation) {
      out.rotation_tangents.push_back(quat(3 * k));
      out.rotations.push_back(quat(3 * k + 1));
      out.rotation_tangents.push_back(quat(3 * k + 2));
    } else {
      out.vector_tangents.push_back(vec(3 * k));
      out.vectors.push_back(vec(3 * k + 1));
      out.vector_tangents.push_back(vec(3 * k + 2));
    }
  }
}

}  // namespace ud::gltf
