// Fuzzes the glTF model reader: any bytes decode to an error or to a model as consistent as
// instantiating it needs (every index in range, the arrays of a part and of a channel agreeing).
#include <cstdlib>

#include "platform/model.h"
#include "support.h"

using namespace ud;

namespace {

// A negative index is refused before the cast to an unsigned type, and a count of 0 leaves nothing
// in range.
bool in_range(int index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

bool consistent(const Model& m) {
  for (const auto& mesh : m.meshes) {
    if (!mesh) return false;
    for (const MeshPart& p : mesh->parts) {
      // Normals must match the positions one for one, while colors may be missing altogether.
      if (p.normals.size() != p.positions.size()) return false;
      if (!p.colors.empty() && p.colors.size() != p.positions.size()) return false;
      if (p.indices.size() % 3 != 0) return false;
      for (uint32_t i : p.indices)
        if (i >= p.positions.size()) return false;
    }
  }
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    const ModelNode& n = m.nodes[i];
    // Here -1 stands for no parent, and for no mesh on the next line; other negative values fail.
    if (n.parent != -1 && !in_range(n.parent, m.nodes.size())) return false;
    if (n.mesh != -1 && !in_range(n.mesh, m.meshes.size())) return false;
    // A child must name this node as its parent, so no node can be listed under two parents.
    for (int c : n.children)
      if (!in_range(c, m.nodes.size()) || m.nodes[static_cast<size_t>(c)].parent != static_cast<int>(i)) return false;
  }
  for (int r : m.roots)
    if (!in_range(r, m.nodes.size()) || m.nodes[static_cast<size_t>(r)].parent != -1) return false;
  for (const AnimationClip& clip : m.clips) {
    for (const AnimationChannel& c : clip.channels) {
      if (!in_range(c.node, m.nodes.size())) return false;
      const size_t keys = c.times.size();
      // Only the array that the channel's path uses has to match the key count.
      if (c.path == ChannelPath::Rotation ? c.rotations.size() != keys : c.vectors.size() != keys) return false;
      // Written as !(t >= 0) so that a NaN time fails too. Equal neighbours pass: 0, 0.5, 0.5 is
      // accepted, 0.5, 0.2 is not.
      for (size_t k = 0; k < keys; ++k)
        if (!(c.times[k] >= 0) || (k > 0 && c.times[k] < c.times[k - 1])) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (fuzz::silence_log(), true);
  (void)quiet;
  auto model = decode_model(std::string(fuzz::as_text(data, size)), "fuzz");
  if (!model) {
    if (model.reason().empty()) std::abort();  // a refusal always says why
    fuzz::use(model.reason().size());
    return 0;
  }
  // Aborting is what makes the fuzzer record the input as a crash.
  if (!consistent(*model)) std::abort();
  size_t triangles = 0;
  // Meshes can be dereferenced here because consistent() has already refused null ones.
  for (const auto& mesh : model->meshes) triangles += mesh->triangle_count();
  fuzz::use(triangles + model->nodes.size() + model->clips.size());
  return 0;
}
