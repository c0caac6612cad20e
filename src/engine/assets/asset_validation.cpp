// The load-time checks of asset files, and the stop when a required one is refused.
#include "engine/assets/asset_validation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "engine/core/asset_limits.h"

namespace ud {
namespace {

// Six significant digits, so 1.0000001 prints as "1", and a value just past a limit can read the
// same as the limit in a reason. A value that is not finite prints as a word such as "nan" or
// "inf".
std::string number(float v) {
  char s[32];
  std::snprintf(s, sizeof s, "%g", static_cast<double>(v));
  return s;
}
std::string text(Vec3 v) { return "(" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + ")"; }
std::string text(Quat q) {
  return "(" + number(q.x) + ", " + number(q.y) + ", " + number(q.z) + ", " + number(q.w) + ")";
}
bool finite(Color c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a); }

// Empty when `q` is a rotation, else what is wrong with it.
std::string quaternion_fault(Quat q) {
  // Tested before the length, because a NaN would slip through the tolerance test below: every
  // ordered comparison with NaN is false.
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
    return "rotation " + text(q) + " is not a number";
  // (0, 0, 0, 2) has a dot product of 4 and so a length of 2, which is off by 1. Finite parts too
  // large to square give an infinite length, which the same test refuses.
  const float length = std::sqrt(Quat::dot(q, q));
  if (std::fabs(length - 1) > limits::kQuaternionTolerance)
    return "rotation " + text(q) + " is not a unit quaternion (length " + number(length) + ")";
  return {};
}

// Returns the fault as text and throws nothing. The caller passes it to check, which adds the
// place.
std::string position_fault(const char* what, Vec3 p, float bound) {
  // The qualifier reaches the Vec3 overload: the finite(Color) above hides that name from ordinary
  // lookup.
  if (!ud::finite(p)) return std::string(what) + " " + text(p) + " is not a number";
  if (!limits::within(p, bound)) return std::string(what) + " " + text(p) + " lies beyond " + number(bound) + " units";
  return {};
}

// Judges each axis by its absolute value, so a mirroring scale of -2 fares exactly as 2 does.
std::string scale_fault(Vec3 s) {
  if (!ud::finite(s)) return "scale " + text(s) + " is not a number";
  for (float v : {s.x, s.y, s.z}) {
    if (std::fabs(v) < limits::kMinNodeScale) return "scale " + text(s) + " flattens it to nothing";
    if (std::fabs(v) > limits::kMaxNodeScale) return "scale " + text(s) + " is beyond " + number(limits::kMaxNodeScale);
  }
  return {};
}

// Carries the first fault from whatever depth it was found to the one catch in validate_model, so
// the check functions below must run inside that try.
struct Refused {
  std::string reason;
};
// An empty fault passes; any other ends the whole validation. For example, where = node 3 "arm"
// and a scale fault give: node 3 "arm": scale (0, 1, 1) flattens it to nothing.
void check(const std::string& fault, const std::string& where) {
  if (!fault.empty()) throw Refused{where + ": " + fault};
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The index goes into the reason beside the name, since nothing here requires mesh names to be
// present or distinct.
void check_mesh(const Mesh& mesh, size_t index, float bound) {
  for (size_t p = 0; p < mesh.parts.size(); ++p) {
    const MeshPart& part = mesh.parts[p];
    // The part number appears only when there are several: mesh 2 "crate", but mesh 2 "crate" part
    // 1.
    const std::string where = "mesh " + std::to_string(index) + " " + quoted(mesh.name) +
                              (mesh.parts.size() > 1 ? " part " + std::to_string(p) : std::string());
    // Only positions are held to the bound. Normals and colours need only be finite, so a normal's
    // length and a colour above 1 are not judged.
    for (size_t v = 0; v < part.positions.size(); ++v)
      check(position_fault("position", part.positions[v], bound), where + " vertex " + std::to_string(v));
    // The test comes before any text is built, so a mesh of sound normals makes no strings here.
    for (size_t v = 0; v < part.normals.size(); ++v)
      if (!ud::finite(part.normals[v]))
        check("normal " + text(part.normals[v]) + " is not a number", where + " vertex " + std::to_string(v));
    for (size_t v = 0; v < part.colors.size(); ++v)
      if (!finite(part.colors[v])) check("colour is not a number", where + " vertex " + std::to_string(v));
    const Material& m = part.material;
    if (!finite(m.base_color) || !ud::finite(m.emissive) || !std::isfinite(m.metallic) ||
        !std::isfinite(m.roughness))
      check("a factor of material " + quoted(m.name) + " is not a number", where);
  }
}

// Translation, rotation, then scale: a node with several faults is reported for the first of them
// only.
void check_node(const ModelNode& n, size_t index, float bound) {
  const std::string where = "node " + std::to_string(index) + " " + quoted(n.name);
  check(position_fault("translation", n.translation, bound), where);
  check(quaternion_fault(n.rotation), where);
  check(scale_fault(n.scale), where);
}

void check_clip(const AnimationClip& clip, const Model& model, float bound) {
  for (size_t c = 0; c < clip.channels.size(); ++c) {
    const AnimationChannel& ch = clip.channels[c];
    // This lookup only labels the reason. An index outside the model's nodes is printed as a
    // number and does not refuse the clip here.
    const std::string node = ch.node >= 0 && static_cast<size_t>(ch.node) < model.nodes.size()
                                 ? quoted(model.nodes[static_cast<size_t>(ch.node)].name)
                                 : std::to_string(ch.node);
    const std::string where = "clip " + quoted(clip.name) + " channel " + std::to_string(c) + " (node " + node + ")";
    // Times and values are walked by their own sizes; their counts are not compared with each
    // other.
    for (size_t k = 0; k < ch.times.size(); ++k) {
      const float t = ch.times[k];
      if (!std::isfinite(t) || t < 0) check("key time " + number(t) + " is not a time", where + " key " + std::to_string(k));
      // Strictly increasing: times 0, 0.5, 0.5 are refused at key 2. Equal neighbours would leave
      // a zero-length span between two keys.
      if (k > 0 && !(t > ch.times[k - 1]))
        check("key time " + number(t) + " does not come after " + number(ch.times[k - 1]),
              where + " key " + std::to_string(k));
    }
    for (size_t k = 0; k < ch.rotations.size(); ++k)
      check(quaternion_fault(ch.rotations[k]), where + " key " + std::to_string(k));
    // The same array holds translations or scales, depending on the path. Whatever is not
    // Translation is held to the scale limit, with no lower one.
    for (size_t k = 0; k < ch.vectors.size(); ++k) {
      const Vec3 v = ch.vectors[k];
      if (ch.path == ChannelPath::Translation)
        check(position_fault("translation", v, bound), where + " key " + std::to_string(k));
      else if (!ud::finite(v) || std::fabs(v.x) > limits::kMaxNodeScale || std::fabs(v.y) > limits::kMaxNodeScale ||
               std::fabs(v.z) > limits::kMaxNodeScale)
        // A clip may shrink a part to nothing (a flash that goes out), but not to no number.
        check("scale " + text(v) + " is not a number or beyond " + number(limits::kMaxNodeScale),
              where + " key " + std::to_string(k));
    }
  }
}

}  // namespace

// Counts nesting without matching bracket kinds, so "[}" passes here: malformed JSON is for the
// parser to refuse.
Status check_json_text(std::string_view text) {
  if (text.size() > limits::kMaxJsonBytes)
    return Status::Error("JSON of " + std::to_string(text.size()) + " bytes is over the limit of " +
                         std::to_string(limits::kMaxJsonBytes));
  size_t depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    // Brackets inside a string must not count. In "a\"[" the search stops at the backslash,
    // resumes two characters on, past the escaped quote, and ends at the closing quote, so the
    // bracket is never seen. The outer loop then steps past that quote.
    if (ch == '"') {
      // Skip the string: to its closing quote, past escaped characters (a string is most of a file).
      for (i = text.find_first_of("\"\\", i + 1); i != std::string_view::npos && text[i] == '\\';
           i = text.find_first_of("\"\\", i + 2)) {
      }
      // An unclosed string ends the scan as passed. Going on would wrap npos to 0 at the loop's
      // ++i and start the text over.
      if (i == std::string_view::npos) break;
    } else if (ch == '[' || ch == '{') {
      // Depth is raised before the test, so nesting of exactly the limit passes and one level more
      // fails.
      if (++depth > limits::kMaxJsonDepth) {
        const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i), '\n');
        return Status::Error("JSON nests deeper than " + std::to_string(limits::kMaxJsonDepth) + " levels at line " +
                             std::to_string(line));
      }
    } else if ((ch == ']' || ch == '}') && depth > 0) {
      // The guard above keeps a stray closing bracket at depth 0 from wrapping the unsigned count
      // to a huge value.
      --depth;
    }
  }
  return Status::Ok();
}

Status check_glb(std::string_view bytes) {
  if (bytes.size() > limits::kMaxModelBytes)
    return Status::Error("the file's " + std::to_string(bytes.size()) + " bytes are over the limit of " +
                         std::to_string(limits::kMaxModelBytes));
  // The header and the first chunk's; anything malformed here the reader itself refuses.
  if (bytes.size() < 20 || bytes.compare(0, 4, "glTF") != 0) return Status::Ok();
  // The 12-byte file header comes first, then the chunk's length at 12, its type at 16 and its
  // data at 20. memcpy reads them at any alignment, in the machine's byte order; the format stores
  // them little-endian.
  uint32_t length = 0, type = 0;
  std::memcpy(&length, bytes.data() + 12, 4);
  std::memcpy(&type, bytes.data() + 16, 4);
  if (type != 0x4E4F534Au) return Status::Ok();  // "JSON"
  // Cannot wrap, because files under 20 bytes have already returned.
  const size_t available = bytes.size() - 20;
  // The declared length is capped by what is there: a chunk claiming 5000 bytes in a 120-byte file
  // has 100 scanned.
  Status json = check_json_text(bytes.substr(20, std::min<size_t>(length, available)));
  if (!json) return Status::Error("its JSON chunk: " + json.reason());
  return Status::Ok();
}

Status validate_model(const Model& model, const ModelLimits& model_limits) {
  // A limit of zero or less means none was set, so the general bound applies.
  const float bound = model_limits.max_coordinate > 0 ? model_limits.max_coordinate : limits::kMaxModelCoordinate;
  try {
    // Null meshes are skipped but keep their place in the count, so a reported index matches
    // model.meshes.
    for (size_t i = 0; i < model.meshes.size(); ++i)
      if (model.meshes[i]) check_mesh(*model.meshes[i], i, bound);
    for (size_t i = 0; i < model.nodes.size(); ++i) check_node(model.nodes[i], i, bound);
    // The views point into the clips' own names, which stay put because the model is const here
    // and outlives the set.
    std::set<std::string_view> names;
    for (const AnimationClip& clip : model.clips) {
      // The animators play clips by name: a second one of a name could never be played.
      if (!names.insert(clip.name).second) throw Refused{"two clips are named " + quoted(clip.name)};
      check_clip(clip, model, bound);
    }
  } catch (const Refused& refused) {
    return Status::Error(refused.reason);
  }
  return Status::Ok();
}

}  // namespace ud
