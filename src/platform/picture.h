// Pictures of a model drawn by the engine off the screen: the gun list's pictures and the
// program's icons are taken this way, lit and textured as the world pass draws them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/model.h"

namespace ud {

/// An RGBA picture: 8 bits a channel, rows from the top, alpha not premultiplied.
struct Picture {
  int width = 0;
  int height = 0;
  /// width * height * 4 bytes.
  std::vector<uint8_t> rgba;
  /// The texel at column x, row y from the top.
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

/// How a model's picture is taken: where the camera looks from, what it frames, the light.
struct PictureShot {
  /// Size of the picture in pixels, each 1..2048.
  int width = 256;
  int height = 256;
  /// The node framed, with the nodes below it (for a skinned mesh, the vertices those joints
  /// move most); empty frames the whole model. The rest of the model is drawn too, where the
  /// frame reaches it.
  std::string node;
  /// Nodes left out of the picture, with everything below them (the hands that hold a gun).
  std::vector<std::string> hidden;
  /// The camera's turn in degrees (roll, then pitch, then yaw; a positive pitch looks down, a
  /// positive yaw turns right): it looks at the framed part along its forward.
  Vec3 camera_euler{10, -90, 0};
  /// Vertical field of view in degrees, 5..90; narrow keeps long guns from bulging.
  float field_of_view = 20;
  /// Share of the width and of the height left empty on each side, 0..0.4.
  float margin = 0.04f;
  /// Direction the key light travels, need not be unit length; its colour, and the light that
  /// reaches every surface (linear, 0..1).
  Vec3 light_direction{-0.5f, -0.6f, 0.6f};
  Color light_color{0.95f, 0.92f, 0.86f, 1};
  Color ambient{0.42f, 0.42f, 0.48f, 1};
  /// What lies behind the model; alpha 0 leaves it see-through.
  Color background{0, 0, 0, 0};
};

/// Draws the model in its rest pose into an RGBA picture, four samples a pixel along each side
/// where the size allows. Needs OpenGL 3.3 or ES 3.0: it uses the GL context current on this
/// thread, or makes one of its own off the screen (SDL's offscreen driver, EGL, no display
/// needed). The reason says why not: a bad shot, a node the model lacks, no GL.

Result<Picture> render_picture(const Model& model, const PictureShot& shot);

/// Writes an RGBA PNG (through a temporary file renamed into place); the reason says why not.
Status write_picture_png(const std::string& path, const Picture& picture);
/// Reads a PNG (or any picture stb reads) into RGBA; the reason says why not.
Result<Picture> read_picture_png(const std::string& path);

}  // namespace ud
