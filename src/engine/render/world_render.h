// The world pass: every live mesh renderer drawn from the scene's camera, depth-tested, lit by a
// low moon, the dusk sky and the street lamps, fading into fog. Made and used only while a GL
// context is current.
#pragma once

#include <memory>

#include "platform/engine.h"

namespace ud {

class Camera;

/// How the world is lit. Colours are linear, 0..1.
struct WorldLight {
  /// Direction the moonlight travels (towards the ground), need not be unit length.
  Vec3 moon_direction{-0.6f, -0.35f, 0.3f};
  Color moon_color{0.2f, 0.22f, 0.38f, 1};
  /// Light that reaches every surface, from the sky.
  Color ambient{0.075f, 0.06f, 0.095f, 1};
  /// The colour far things fade into: the sky's.
  Color fog_color{0.13f, 0.09f, 0.12f, 1};
  /// Distance in world units where the fog starts, and where it hides everything.
  float fog_start = 12;
  float fog_end = 80;
};

/// Draws the world. One per GL context.
class WorldRenderer {
 public:
  /// Compiles the shader (GLES 3.0 when `gles`, else GL 3.3 core); the reason names what failed.
  static Result<std::unique_ptr<WorldRenderer>> create(bool gles);
  ~WorldRenderer();
  WorldRenderer(const WorldRenderer&) = delete;
  WorldRenderer& operator=(const WorldRenderer&) = delete;

  /// Draws every live, enabled MeshRenderer seen by the first live, enabled Camera, lit by the
  /// moon, the sky and the live, enabled PointLights; nothing without a camera. Rigid renderers
  /// that stood still for a while (the level's static geometry at once) have their opaque,
  /// untextured parts drawn from a static batch (the level's geometry in one, the rest in
  /// another), rebuilt when one of its own moves, hides, comes or goes, and lit into its vertex
  /// colours (by every lamp) again when it or the light changed; its groups in view are drawn
  /// from the indices sent with it; the
  /// others from their meshes' own GPU buffers (sent once), placed by their matrices or joint
  /// palettes and lit at their corners by up to eight of the lamps that reach them, the nearest
  /// the camera first; a mesh with a reduced level draws it while it stands short on the screen.
  /// Then the
  /// lines and particles over them (effects_render.h). Leaves depth testing and culling off for
  /// the UI after it.
  void render(Engine& engine, int width, int height);
  /// The camera used by the last render, or nullptr.
  const Camera* last_camera() const;
  /// Bytes of vertex and index data the last render sent to the GPU: a mesh the first time it
  /// is drawn, a static batch when it is rebuilt or lit again; a moving camera sends none.
  /// Matrices and joint palettes are not counted.
  size_t uploaded_bytes() const;
  /// Triangles the last render asked the GPU to draw, the static batch's and the meshes' (a
  /// mesh small on the screen at its reduced level), before the GPU's own culling.
  size_t drawn_triangles() const;

  WorldLight light;

 private:
  WorldRenderer();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ud
