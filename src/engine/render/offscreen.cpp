// The offscreen pass: a colour and a depth renderbuffer, the world pass into them, and the
// read-back averaged into straight-alpha RGBA.
#include "engine/render/offscreen.h"

#include <epoxy/gl.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/render/world_render.h"

namespace ud {

namespace {

// What the caller had bound, given back however the pass ends.
struct KeptState {
  GLint framebuffer = 0, viewport[4] = {}, pack_alignment = 4;
  GLfloat clear[4] = {};
  // Must run before the pass binds or sets anything, as it takes whatever is current for the
  // caller's state.
  KeptState() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack_alignment);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  }
  ~KeptState() {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
  }
};

// Owns the pass's GL objects, so that each early return frees them; names still 0 were never made
// and are skipped.
struct Target {
  GLuint framebuffer = 0, colour = 0, depth = 0;
  ~Target() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (colour) glDeleteRenderbuffers(1, &colour);
    if (depth) glDeleteRenderbuffers(1, &depth);
  }
};

}  // namespace

int largest_offscreen_side() {
  GLint side = 0;
  // If the query fails, `side` stays 0 and every picture is then refused as too large.
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &side);
  return side;
}

Result<Picture> render_world_offscreen(Engine& engine, WorldRenderer& world, int width, int height, int supersample,
                                       Color background) {
  using R = Result<Picture>;
  // A supersample below 1 counts as 1, one sample a pixel.
  const int s = std::max(1, supersample);
  const int fw = width * s, fh = height * s;
  if (width <= 0 || height <= 0) return R::Error("offscreen picture: no size");
  // Checked at the supersampled size and before any GL object is made: 2048x1024 at supersample 4
  // needs 8192x4096.
  if (fw > largest_offscreen_side() || fh > largest_offscreen_side())
    return R::Error("offscreen picture: " + std::to_string(fw) + "x" + std::to_string(fh) +
                    " pixels is more than the driver's largest framebuffer (" +
                    std::to_string(largest_offscreen_side()) + ")");
  // Declared before `t`, so it is destroyed after it: deleting the bound framebuffer drops the
  // binding to 0, then the caller's is bound again.
  KeptState kept;
  Target t;
  glGenFramebuffers(1, &t.framebuffer);
  glGenRenderbuffers(1, &t.colour);
  glGenRenderbuffers(1, &t.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t.colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, fw, fh);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, fw, fh);
  // The attachments below go by name, so nothing needs to stay bound; this binding is not among
  // those `kept` gives back.
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    return R::Error("offscreen picture: the framebuffer is not complete (status " + std::to_string(status) + ")");

  glViewport(0, 0, fw, fh);
  // Premultiplied, as the blended parts add themselves over it.
  glClearColor(background.r * background.a, background.g * background.a, background.b * background.a, background.a);
  // glClear obeys the depth mask: left off by an earlier pass, it would keep the new buffer's
  // depth from being cleared.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  world.render(engine, fw, fh);

  std::vector<uint8_t> raw(static_cast<size_t>(fw) * fh * 4);
  // An alignment of 8 left by the caller would pad the rows of an odd width, and the read would
  // run past `raw`.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  // GL errors stay flagged until read, so one raised anywhere in the pass is found here, as is one
  // still unread from before it.
  if (const GLenum e = glGetError(); e != GL_NO_ERROR)
    return R::Error("offscreen picture: the driver refused the pass (GL error " + std::to_string(e) + ")");

  // Each block averaged as premultiplied colour (an edge's half-covered samples weigh by their
  // cover), then made straight again; GL's rows run from the bottom.
  Picture p;
  p.width = width;
  p.height = height;
  p.rgba.resize(static_cast<size_t>(width) * height * 4);
  const float n = static_cast<float>(s * s);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (int dy = 0; dy < s; ++dy) {
        // Turns the picture's row into GL's: with height 2 and s 2, fh is 4, so y 0 averages GL
        // rows 3 and 2, and y 1 rows 1 and 0.
        const uint8_t* row = &raw[(static_cast<size_t>(fh - 1 - (y * s + dy)) * fw + x * s) * 4];
        for (int dx = 0; dx < s; ++dx)
          for (int c = 0; c < 4; ++c) sum[c] += row[dx * 4 + c];
      }
      uint8_t* out = &p.rgba[(static_cast<size_t>(y) * width + x) * 4];
      const float a = sum[3] / n;
      for (int c = 0; c < 3; ++c) {
        // Dividing by the mean alpha undoes the premultiplying: at s 2, two opaque red samples and
        // two empty ones average to red 127.5 and alpha 127.5, which gives red 255 at alpha 128. A
        // block with no cover becomes black instead of dividing by zero.
        const float v = a > 0 ? sum[c] / n * 255.0f / a : 0.0f;
        // Colour may exceed its cover: a mean of 200 over alpha 100 comes to 510 and is held at
        // 255.
        out[c] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
      out[3] = static_cast<uint8_t>(std::clamp(std::lround(a), 0L, 255L));
    }
  return p;
}

Status write_picture_png(const std::string& path, const Picture& p) {
  // The size must match exactly, since the PNG writer is handed a bare pointer and reads width *
  // height * 4 bytes from it.
  if (p.width <= 0 || p.height <= 0 || p.rgba.size() != static_cast<size_t>(p.width) * p.height * 4)
    return Status::Error("picture " + path + ": no picture to write");
  // Written beside the target and then renamed, so a failed write never leaves half a picture
  // under `path`.
  const std::string tmp = path + ".part";
  if (!stbi_write_png(tmp.c_str(), p.width, p.height, 4, p.rgba.data(), p.width * 4)) {
    std::remove(tmp.c_str());
    return Status::Error("picture " + path + ": cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return Status::Error("picture " + path + ": cannot move it into place");
  }
  return Status::Ok();
}

Result<Picture> read_picture_png(const std::string& path) {
  int w = 0, h = 0, n = 0;
  // The final 4 asks for RGBA whatever the file holds, which the copy below counts on; `n`
  // receives the file's own channel count.
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!px) return Result<Picture>::Error("picture " + path + ": " + stbi_failure_reason());
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  return p;
}

}  // namespace ud
