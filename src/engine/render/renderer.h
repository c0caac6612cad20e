// Drawing a frame with what OpenGL 3.3 core and OpenGL ES 3.0 share: the clear to the sky, the
// world pass (the 3D level joins here), then the UI as one batch of quads over it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace ud {

class TextEngine;

/// An RGB picture, rows from the top.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

/// Writes a PNG (through a temporary file renamed into place, so a reader never sees half of
/// one); the reason says why it could not.
Status write_png(const std::string& path, const Screenshot& picture);

/// The renderer of one GL context. Made and used only while that context is current.
class Renderer {
 public:
  /// Compiles the shaders (for GLES 3.0 when `gles`, else GL 3.3 core); the reason names what
  /// failed. `text` must outlive the renderer.
  static Result<std::unique_ptr<Renderer>> create(TextEngine& text, bool gles);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Draws one frame of the engine's scene into the current framebuffer, sized by display().
  void render(Engine& engine);
  /// The frame just drawn, read back from the framebuffer (call before the buffers swap).
  Screenshot read_pixels() const;
  /// Bytes of the world's vertex and index data the last frame sent to the GPU.
  size_t uploaded_bytes() const;
  /// The next frame keeps its 3D pass as drawn, at the resolution it was drawn at, before it is
  /// scaled to the screen and the UI goes over it.
  void keep_next_world_picture() { keep_world_ = true; }
  /// The 3D pass kept by the last frame that was asked to; empty when none was.
  const Screenshot& world_picture() const { return world_picture_; }
  /// The size in pixels the last frame drew its 3D pass at.
  int world_width() const;
  int world_height() const;
  /// Triangles the last frame's world pass asked the GPU to draw.
  size_t drawn_triangles() const;

  /// The colour behind the world: dusk over a town of the dead.
  Color sky_color{0.13f, 0.09f, 0.12f, 1};
  /// The colour of the bars outside the canvas's 16:9 area.
  Color bar_color{0, 0, 0, 1};

 private:
  Renderer();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool keep_world_ = false;
  Screenshot world_picture_;
};

}  // namespace ud
