// The mesh renderer's joint palette: the scene's side of skinning, read by the world pass and
// by anything headless that asks where a skinned mesh's vertices are.
#include "platform/model.h"

namespace ud {

const std::vector<Mat4>& MeshRenderer::joint_palette() const {
  palette_.resize(joints.size());
  for (size_t i = 0; i < joints.size(); ++i) {
    const SceneObject* j = joints[i].get();
    if (!j) {
      palette_[i] = Mat4::identity();
      continue;
    }
    const Mat4 world = Mat4::trs(j->position(), j->rotation(), j->world_scale());
    palette_[i] = i < inverse_bind.size() ? world * inverse_bind[i] : world;
  }
  return palette_;
}

}  // namespace ud
