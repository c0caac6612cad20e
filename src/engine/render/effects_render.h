// The effects pass: every drawn line and live particle as a quad facing the camera, after the
// opaque world, depth-tested against it but writing no depth; see-through ones far to near, then
// the additive ones, one draw each. The quads are built without GL, so tests and benchmarks
// see them headless.
#pragma once

#include <memory>
#include <vector>

#include "platform/camera.h"

namespace ud {

/// A corner of an effect quad: world position, colour as shown, and where it lies on the quad
/// (-1..1 across both sides of a particle, across the width of a line) for the soft edge.
struct EffectVertex {
  float x, y, z;
  float r, g, b, a;
  float u, v;
};

/// The quads of one frame, four corners each (in order round the quad).
struct EffectQuads {
  /// Alpha-blended, far to near from the camera.
  std::vector<EffectVertex> alpha;
  /// Additive, in no particular order.
  std::vector<EffectVertex> additive;
  /// Scratch for the sort; kept so a frame allocates nothing once warm.
  struct Far {
    float distance;
    EffectVertex corners[4];
  };
  std::vector<Far> sorting;
};

/// Fills `out` with the quads of every live, enabled line and every particle of `engine` as
/// `camera` sees them; lines and particles of zero width or size, or fully transparent, are
/// left out.
void build_effect_quads(const Engine& engine, const Camera& camera, EffectQuads& out);

/// Draws the effects. One per GL context, made and used only while it is current.
class EffectsRenderer {
 public:
  /// Compiles the shader (GLES 3.0 when `gles`, else GL 3.3 core); the reason names what failed.
  static Result<std::unique_ptr<EffectsRenderer>> create(bool gles);
  ~EffectsRenderer();
  EffectsRenderer(const EffectsRenderer&) = delete;
  EffectsRenderer& operator=(const EffectsRenderer&) = delete;

  /// Draws the effects of `engine` seen by `camera` over what the framebuffer holds, tested
  /// against its depth; leaves depth testing off and blending on, as the UI wants them.
  void render(const Engine& engine, const Camera& camera);

 private:
  EffectsRenderer();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ud
