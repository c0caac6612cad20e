// The renderer: GL state, the 2D batch of quads (rounded by a distance field in the shader),
// the UI's images, sliders and texts drawn in the canvas's order, and screenshots.
#include "engine/render/renderer.h"

#include <epoxy/gl.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "engine/render/gl_program.h"
#include "engine/render/shaders.h"
#include "engine/text/text_render.h"
#include "engine/render/world_render.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace ud {

Status write_png(const std::string& path, const Screenshot& p) {
  if (p.width <= 0 || p.height <= 0 || p.rgb.size() != static_cast<size_t>(p.width) * p.height * 3)
    return Status::Error("screenshot " + path + ": no picture to write");
  std::string tmp = path + ".part";
  if (!stbi_write_png(tmp.c_str(), p.width, p.height, 3, p.rgb.data(), p.width * 3)) {
    std::remove(tmp.c_str());
    return Status::Error("screenshot " + path + ": cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return Status::Error("screenshot " + path + ": cannot move it into place");
  }
  return Status::Ok();
}

namespace {

// Written once for both GL dialects; the #version line (and ES precision) is added at load.
const char* kVertexShader = shaders::kUiVert;

// Each quad is drawn by the least of three: its pixels are most of the UI's cost on a software
// rasterizer. v_local is the pixel's offset from the quad's centre before rotation, v_shape its
// half size and corner radius: the distance to the rounded edge gives a one-pixel antialiased
// border. Plain quads need only that; texts (whole pixels, their bitmaps' edges empty) only
// their texture; pictures both.
const char* kShapeShader = shaders::kUiShapeFrag;

const char* kTextShader = shaders::kUiTextFrag;

const char* kPictureShader = shaders::kUiPictureFrag;

enum Attribute : GLuint { kPos, kUv, kColor, kLocal, kShape };

enum Look : int { kPlain, kText, kPicture, kLooks };

struct Vertex {
  float x, y, u, v, r, g, b, a, lx, ly, hx, hy, radius;
};

// One quad of the batch: a rectangle in pixels, the part of it shown (fill), its texture.
struct Quad {
  Rect rect;
  Rect part{0, 0, 1, 1};  // fractions of rect
  Color color;
  float radius = 0;       // pixels
  GLuint texture = 0;     // 0: plain colour
  Rect uv{0, 0, 1, 1};    // texture coordinates of the whole rect, v up
  float rotation = 0;     // degrees, counter-clockwise about pivot
  Vec2 pivot;
  Look look = kPlain;     // kPlain needs texture 0
};


Color shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Mobile-sized touch feedback: a held button darkens.
constexpr float kPressedShade = 0.7f;
// Text textures not drawn for this many frames are let go.
constexpr uint64_t kTextKeepFrames = 300;
// The text atlas's side at first and at most, in pixels; a text wider or taller than the
// largest gets a texture of its own.
constexpr int kAtlasStart = 1024;
constexpr int kAtlasLargest = 4096;
// Empty texels around each text in the atlas, so that filtering never reaches a neighbour.
constexpr int kAtlasGap = 1;

// Every text's coverage in one single-channel texture, so that the UI's texts are one draw: rows
// of texts, each row as tall as its tallest. Full, it is emptied and the texts go in again as
// they are drawn; emptied twice in one frame, it grows.
class TextAtlas {
 public:
  GLuint texture = 0;
  int side = 0;
  // Bumped each time it is emptied: a text placed in another generation is not in it.
  uint64_t generation = 0;

  void create() {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // White, with the coverage as alpha: the vertex colour tints it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    empty(kAtlasStart);
  }
  void destroy() {
    if (texture) glDeleteTextures(1, &texture);
    texture = 0;
  }

  // A place for a w x h bitmap (its top left texel), uploaded there; false when it can never
  // fit. `frame` tells a second emptying in one frame from the first; `before_emptying` draws
  // what was batched with the places it still has.
  template <typename Flush>
  bool add(int w, int h, const uint8_t* pixels, uint64_t frame, int& x, int& y, Flush before_emptying) {
    if (w + 2 * kAtlasGap > kAtlasLargest || h + 2 * kAtlasGap > kAtlasLargest) return false;
    while (!place(w + 2 * kAtlasGap, h + 2 * kAtlasGap, x, y)) {
      before_emptying();
      const bool again = emptied_in == frame;
      empty(again || w + 2 * kAtlasGap > side || h + 2 * kAtlasGap > side ? std::min(side * 2, kAtlasLargest) : side);
      emptied_in = frame;
    }
    x += kAtlasGap;
    y += kAtlasGap;
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RED, GL_UNSIGNED_BYTE, pixels);
    return true;
  }

 private:
  int row_y = 0, row_h = 0, row_x = 0;
  uint64_t emptied_in = ~0ull;

  bool place(int w, int h, int& x, int& y) {
    if (row_x + w > side) {
      row_y += row_h;
      row_x = 0;
      row_h = 0;
    }
    if (row_x + w > side || row_y + h > side) return false;
    x = row_x;
    y = row_y;
    row_x += w;
    row_h = std::max(row_h, h);
    return true;
  }

  void empty(int new_side) {
    side = new_side;
    std::vector<uint8_t> zero(static_cast<size_t>(side) * side, 0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, side, side, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
    row_x = row_y = row_h = 0;
    ++generation;
  }
};

}  // namespace

struct Renderer::Impl {
  TextEngine* text = nullptr;
  std::unique_ptr<WorldRenderer> world;
  struct Program {
    GLuint id = 0;
    GLint u_screen = -1, u_texture = -1;
  } programs[kLooks];
  GLuint vao = 0, vbo = 0;
  TextAtlas atlas;
  // The frame's quads in draw order, six corners each, then regrouped into runs of one look and
  // texture: a quad moves back over others only when it overlaps none of them, so the picture
  // is the same as drawing them in order.
  struct Placed {
    Look look;
    GLuint texture;
    float x0, y0, x1, y1;  // bounds on screen
  };
  std::vector<Placed> placed;
  std::vector<Vertex> corners;
  struct Run {
    Look look;
    GLuint texture;
    std::vector<uint32_t> quads;
  };
  std::vector<Run> runs;
  std::vector<Vertex> vertices;
  int width = 1, height = 1;
  uint64_t frame = 0;
  // The offscreen target the 3D pass is drawn into below the screen's resolution, and its size.
  GLuint world_fbo = 0, world_color = 0, world_depth = 0;
  int target_width = 0, target_height = 0;
  int world_width = 1, world_height = 1;

  // A target of w x h (made or remade as the size changes); false (once logged) when the
  // driver will not make one, and the 3D pass is then drawn at the screen's resolution.
  bool world_target(int w, int h) {
    if (world_fbo && w == target_width && h == target_height) return true;
    if (!world_fbo) {
      glGenFramebuffers(1, &world_fbo);
      glGenTextures(1, &world_color);
      glGenRenderbuffers(1, &world_depth);
    }
    glBindTexture(GL_TEXTURE_2D, world_color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindRenderbuffer(GL_RENDERBUFFER, world_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, world_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, world_color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, world_depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      if (!target_failed) log_warning("renderer: no offscreen target for the 3D pass; it is drawn at full resolution");
      target_failed = true;
      return false;
    }
    target_width = w;
    target_height = h;
    return true;
  }
  bool target_failed = false;
  // The bound framebuffer's bottom-left w x h pixels as a picture.
  Screenshot read(int w, int h) const;

  struct TextEntry {
    TextLayout layout;
    TextBitmap bitmap;     // kept to go into the atlas again once it was emptied
    uint64_t generation = 0;  // of the atlas it is placed in; 0: not in it
    int x = 0, y = 0;      // its top left texel there
    GLuint own = 0;        // a texture of its own, when it is too large for the atlas
    uint64_t used = 0;
  };
  std::unordered_map<std::string, TextEntry> texts;
  struct Sprite {
    GLuint texture = 0;  // 0: could not be loaded (reported once)
  };
  std::unordered_map<std::string, Sprite> sprites;

  ~Impl() {
    if (world_fbo) glDeleteFramebuffers(1, &world_fbo);
    if (world_color) glDeleteTextures(1, &world_color);
    if (world_depth) glDeleteRenderbuffers(1, &world_depth);
    for (auto& [key, e] : texts)
      if (e.own) glDeleteTextures(1, &e.own);
    for (auto& [key, s] : sprites)
      if (s.texture) glDeleteTextures(1, &s.texture);
    atlas.destroy();
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    for (const Program& p : programs)
      if (p.id) glDeleteProgram(p.id);
  }

  // Places quad `i` into the latest run of its look and texture that it may join: none of the
  // quads of the runs after that one overlaps it.
  void group(uint32_t i) {
    const Placed& q = placed[i];
    for (size_t r = runs.size(); r-- > 0;) {
      Run& run = runs[r];
      if (run.look == q.look && run.texture == q.texture) {
        run.quads.push_back(i);
        return;
      }
      for (uint32_t o : run.quads) {
        const Placed& p = placed[o];
        if (q.x0 < p.x1 && p.x0 < q.x1 && q.y0 < p.y1 && p.y0 < q.y1) {
          runs.push_back({q.look, q.texture, {i}});
          return;
        }
      }
    }
    runs.push_back({q.look, q.texture, {i}});
  }

  // The frame's quads, one upload and a draw per run.
  void flush() {
    if (placed.empty()) return;
    runs.clear();
    for (uint32_t i = 0; i < placed.size(); ++i) group(i);
    vertices.clear();
    for (const Run& run : runs)
      for (uint32_t i : run.quads) vertices.insert(vertices.end(), &corners[i * 6], &corners[i * 6] + 6);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STREAM_DRAW);
    GLint first = 0;
    int look = -1;
    for (const Run& run : runs) {
      if (run.look != look) {
        look = run.look;
        glUseProgram(programs[look].id);
        glUniform2f(programs[look].u_screen, static_cast<float>(width), static_cast<float>(height));
        if (programs[look].u_texture >= 0) glUniform1i(programs[look].u_texture, 0);
      }
      if (run.texture) glBindTexture(GL_TEXTURE_2D, run.texture);
      const auto count = static_cast<GLsizei>(run.quads.size() * 6);
      glDrawArrays(GL_TRIANGLES, first, count);
      first += count;
    }
    placed.clear();
    corners.clear();
  }

  void quad(const Quad& q) {
    if (q.rect.w <= 0 || q.rect.h <= 0 || q.part.w <= 0 || q.part.h <= 0 || q.color.a <= 0) return;
    const float rad = q.rotation * 3.14159265f / 180.0f;
    const float c = std::cos(rad), s = std::sin(rad);
    const Vec2 centre = q.rect.center();
    const float hx = q.rect.w / 2, hy = q.rect.h / 2;
    const float radius = std::clamp(q.radius, 0.0f, std::min(hx, hy));
    auto corner = [&](float fx, float fy) {
      float px = q.rect.x + fx * q.rect.w, py = q.rect.y + fy * q.rect.h;
      float dx = px - q.pivot.x, dy = py - q.pivot.y;
      float x = q.rotation != 0 ? q.pivot.x + dx * c - dy * s : px;
      float y = q.rotation != 0 ? q.pivot.y + dx * s + dy * c : py;
      return Vertex{x, y, q.uv.x + fx * q.uv.w, q.uv.y + fy * q.uv.h, q.color.r, q.color.g,
                    q.color.b, q.color.a, px - centre.x, py - centre.y, hx, hy, radius};
    };
    float x0 = q.part.x, x1 = q.part.x + q.part.w, y0 = q.part.y, y1 = q.part.y + q.part.h;
    Vertex a = corner(x0, y0), b = corner(x1, y0), cc = corner(x1, y1), d = corner(x0, y1);
    corners.insert(corners.end(), {a, b, cc, a, cc, d});
    Placed p{q.look, q.texture, a.x, a.y, a.x, a.y};
    for (const Vertex& v : {b, cc, d}) {
      p.x0 = std::min(p.x0, v.x), p.y0 = std::min(p.y0, v.y);
      p.x1 = std::max(p.x1, v.x), p.y1 = std::max(p.y1, v.y);
    }
    placed.push_back(p);
  }

  void rect(Rect r, Color color, float radius = 0, Rect part = {0, 0, 1, 1}) {
    Quad q;
    q.rect = r;
    q.part = part;
    q.color = color;
    q.radius = radius;
    quad(q);
  }

  GLuint upload(int w, int h, const void* pixels, bool alpha_only) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (alpha_only) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
      // White, with the coverage as alpha: the vertex colour tints it.
      GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, swizzle[0]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, swizzle[1]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, swizzle[2]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, swizzle[3]);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
  }

  GLuint sprite(Engine& engine, const std::string& path) {
    auto it = sprites.find(path);
    if (it != sprites.end()) return it->second.texture;
    Sprite& s = sprites[path];
    auto bytes = engine.read_bytes(path);
    if (!bytes) bytes = engine.read_bytes(path + ".png");
    if (!bytes) {
      log_error("image sprite " + path + ": " + bytes.reason() + "; drawn as a plain rectangle");
      return 0;
    }
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes->data()),
                                              static_cast<int>(bytes->size()), &w, &h, &n, 4);
    if (!px) {
      log_error("image sprite " + path + ": not a picture (" + stbi_failure_reason() +
                "); drawn as a plain rectangle");
      return 0;
    }
    s.texture = upload(w, h, px, false);
    stbi_image_free(px);
    return s.texture;
  }

  void draw_image(Engine& engine, const SceneObject& o, const Image& im, Rect r, float k, bool pressed) {
    Quad q;
    q.rect = r;
    q.color = pressed ? shade(im.color, kPressedShade) : im.color;
    if (!im.sprite.empty()) {
      q.texture = sprite(engine, im.sprite);
      q.uv = {0, 1, 1, -1};  // pictures are stored from the top row down
      q.look = q.texture ? kPicture : kPlain;
    }
    if (!q.texture) q.radius = im.corner_radius * k;
    float f = std::clamp(im.fill_amount, 0.0f, 1.0f);
    switch (im.fill_origin) {
      case FillOrigin::Left: q.part = {0, 0, f, 1}; break;
      case FillOrigin::Right: q.part = {1 - f, 0, f, 1}; break;
      case FillOrigin::Bottom: q.part = {0, 0, 1, f}; break;
      case FillOrigin::Top: q.part = {0, 1 - f, 1, f}; break;
    }
    q.rotation = o.local_euler().z;
    if (q.rotation != 0) {
      const UIRect* ur = o.get<UIRect>();
      Vec2 pv = ur ? ur->pivot : Vec2{0.5f, 0.5f};
      q.pivot = {r.x + pv.x * r.w, r.y + pv.y * r.h};
    }
    quad(q);
  }

  void draw_slider(const Slider& s, Rect r, bool pressed) {
    const float track_h = std::max(4.0f, r.h * 0.3f);
    Rect track{r.x, r.y + (r.h - track_h) / 2, r.w, track_h};
    rect(track, {0.3f, 0.3f, 0.33f, 1}, track_h / 2);
    const float n = std::clamp(s.normalized(), 0.0f, 1.0f);
    rect(track, {0.72f, 0.14f, 0.1f, 1}, track_h / 2, {0, 0, n, 1});
    const float d = std::max(track_h * 1.6f, r.h * 0.85f);
    Color handle{0.93f, 0.91f, 0.86f, 1};
    rect({r.x + n * r.w - d / 2, r.y + (r.h - d) / 2, d, d}, pressed ? shade(handle, 0.8f) : handle, d / 2);
  }

  void draw_text(Engine& engine, const Text& t, Rect r, float k) {
    if (t.text.empty() || r.w <= 0 || r.h <= 0 || t.color.a <= 0) return;
    const std::string& language = engine.ui().text_language();
    const int size = std::max(1, static_cast<int>(std::lround(t.font_size * k)));
    const int min = std::clamp(static_cast<int>(std::ceil(readable_text_size(t.font_size) * k - 0.01f)), 1, size);
    const int bw = static_cast<int>(std::floor(r.w)), bh = static_cast<int>(std::floor(r.h));
    // The colour is not part of the key: textures hold coverage and the quad tints them, so a
    // fading label does not render again each frame.
    std::string key = language + '\x1f' + std::to_string(size) + '\x1f' + std::to_string(min) + '\x1f' +
                      std::to_string(bw) + 'x' + std::to_string(bh) + '\x1f' + (t.bold ? 'b' : 'r') +
                      static_cast<char>('0' + static_cast<int>(t.align)) + '\x1f' + t.text;
    auto it = texts.find(key);
    if (it == texts.end()) {
      TextEntry e;
      e.layout = text->fit({t.text, language, t.bold, size, min, static_cast<float>(bw), static_cast<float>(bh)});
      e.bitmap = text->render(e.layout, t.align);
      it = texts.emplace(std::move(key), std::move(e)).first;
    }
    TextEntry& e = it->second;
    e.used = frame;
    const int w = e.bitmap.width, h = e.bitmap.height;
    if (w <= 0 || h <= 0) return;
    if (!e.own && e.generation != atlas.generation) {
      if (atlas.add(w, h, e.bitmap.alpha.data(), frame, e.x, e.y, [&] { flush(); })) {
        e.generation = atlas.generation;
      } else {
        e.own = upload(w, h, e.bitmap.alpha.data(), true);
        e.bitmap = {w, h, {}};
      }
    }
    const Rect at = text_rect(e.layout, r, t.align);
    const float pad_x = static_cast<float>(w - e.layout.width) / 2;
    const float pad_y = static_cast<float>(h - e.layout.height) / 2;
    // Whole pixels, so the glyphs stay as sharp as they were rendered.
    Rect quad_rect{std::round(at.x) - pad_x, std::round(at.y) - pad_y, static_cast<float>(w), static_cast<float>(h)};
    Quad q;
    q.rect = quad_rect;
    q.color = t.color;
    q.look = kText;
    if (e.own) {
      q.texture = e.own;
      q.uv = {0, 1, 1, -1};
    } else {
      // Rows from the top: the quad's bottom edge reads the bitmap's last row.
      const float side = static_cast<float>(atlas.side);
      q.texture = atlas.texture;
      q.uv = {static_cast<float>(e.x) / side, static_cast<float>(e.y + h) / side, static_cast<float>(w) / side,
              -static_cast<float>(h) / side};
    }
    quad(q);
  }

  void forget_unused_texts() {
    if (frame % 60 != 0) return;
    for (auto it = texts.begin(); it != texts.end();) {
      if (frame - it->second.used > kTextKeepFrames) {
        if (it->second.own) glDeleteTextures(1, &it->second.own);
        it = texts.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Objects held by a finger that is still over them.
  std::unordered_set<const SceneObject*> pressed(Engine& engine) {
    std::unordered_set<const SceneObject*> out;
    const Input& input = engine.input();
    for (const UI::HeldPress& p : engine.ui().held_presses()) {
      const UIRect* r = p.object->get<UIRect>();
      bool over = true;
      for (const Touch& t : input.touches())
        if (t.finger_id == p.finger_id && r) over = r->screen_rect().contains(t.position);
      if (over) out.insert(p.object);
    }
    return out;
  }

  void draw_ui(Engine& engine, const Color& bars) {
    UI& ui = engine.ui();
    Canvas* canvas = ui.canvas();
    if (!canvas) return;
    // Bars where the screen is wider or taller than 16:9; the UI draws over them.
    Rect a = canvas->screen_area();
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    if (a.x > 0.5f) {
      rect({0, 0, a.x, H}, bars);
      rect({a.x + a.w, 0, W - a.x - a.w, H}, bars);
    }
    if (a.y > 0.5f) {
      rect({0, 0, W, a.y}, bars);
      rect({0, a.y + a.h, W, H - a.y - a.h}, bars);
    }
    const float k = canvas->scale();
    const auto held = pressed(engine);
    for (SceneObject* o : ui.draw_order()) {
      const UIRect* ur = o->get<UIRect>();
      if (!ur) continue;
      bool is_pressed = false;
      for (const SceneObject* p = o; p && !is_pressed; p = p->parent()) is_pressed = held.count(p) > 0;
      Rect r = ur->screen_rect();
      if (const Image* im = o->get<Image>(); im && im->enabled()) draw_image(engine, *o, *im, r, k, is_pressed);
      if (const Slider* s = o->get<Slider>(); s && s->enabled()) draw_slider(*s, r, is_pressed);
      if (const Text* t = o->get<Text>(); t && t->enabled()) draw_text(engine, *t, r, k);
    }
    // The menu focus, while keys or a pad lead: a frame around the button, over everything.
    if (engine.input().last_source() == InputSource::Touch) return;
    if (const SceneObject* f = ui.focused()) {
      const Rect r = f->get<UIRect>()->screen_rect();
      const float t = std::max(2.0f, 4 * k);
      const Color c{1.0f, 0.85f, 0.2f, 1};
      rect({r.x - t, r.y - t, r.w + 2 * t, t}, c);
      rect({r.x - t, r.y + r.h, r.w + 2 * t, t}, c);
      rect({r.x - t, r.y, t, r.h}, c);
      rect({r.x + r.w, r.y, t, r.h}, c);
    }
  }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

Result<std::unique_ptr<Renderer>> Renderer::create(TextEngine& text, bool gles) {
  using R = Result<std::unique_ptr<Renderer>>;
  std::unique_ptr<Renderer> r(new Renderer());
  Impl& m = *r->impl_;
  m.text = &text;
  const std::string head = shader_head(gles);
  const char* looks[kLooks] = {kShapeShader, kTextShader, kPictureShader};
  for (int look = 0; look < kLooks; ++look) {
    auto program = link_program(head + kVertexShader, head + looks[look],
                                {{kPos, "a_pos"}, {kUv, "a_uv"}, {kColor, "a_color"}, {kLocal, "a_local"},
                                 {kShape, "a_shape"}});
    if (!program) return R::Error("the UI batch: " + program.reason());
    m.programs[look].id = *program;
    m.programs[look].u_screen = glGetUniformLocation(*program, "u_screen");
    m.programs[look].u_texture = glGetUniformLocation(*program, "u_texture");
  }

  glGenVertexArrays(1, &m.vao);
  glBindVertexArray(m.vao);
  glGenBuffers(1, &m.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  auto attribute = [](GLuint index, int count, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offset));
  };
  attribute(kPos, 2, offsetof(Vertex, x));
  attribute(kUv, 2, offsetof(Vertex, u));
  attribute(kColor, 4, offsetof(Vertex, r));
  attribute(kLocal, 2, offsetof(Vertex, lx));
  attribute(kShape, 3, offsetof(Vertex, hx));
  m.atlas.create();
  glBindVertexArray(0);
  auto world = WorldRenderer::create(gles);
  if (!world) return R::Error(world.reason());
  m.world = std::move(*world);
  if (GLenum e = glGetError(); e != GL_NO_ERROR)
    return R::Error("setting up the batch failed with GL error " + std::to_string(e));
  return r;
}

void Renderer::render(Engine& engine) {
  Impl& m = *impl_;
  ++m.frame;
  m.width = std::max(1, engine.display().width);
  m.height = std::max(1, engine.display().height);
  // The 3D pass at its share of the screen's pixels (weak GPUs and software rasterizers draw
  // fewer), scaled up over the screen; the UI after it at the screen's own, so it stays sharp.
  const float scale = std::clamp(engine.display().render_scale, 0.5f, 1.0f);
  m.world_width = std::max(1, static_cast<int>(std::lround(static_cast<float>(m.width) * scale)));
  m.world_height = std::max(1, static_cast<int>(std::lround(static_cast<float>(m.height) * scale)));
  const bool offscreen = (m.world_width != m.width || m.world_height != m.height) &&
                         m.world_target(m.world_width, m.world_height);
  if (!offscreen) m.world_width = m.width, m.world_height = m.height;
  if (offscreen) glBindFramebuffer(GL_FRAMEBUFFER, m.world_fbo);
  glViewport(0, 0, m.world_width, m.world_height);
  glClearColor(sky_color.r, sky_color.g, sky_color.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // The world, depth-tested, before the UI; far things fade into the sky.
  m.world->light.fog_color = sky_color;
  m.world->render(engine, m.world_width, m.world_height);
  if (keep_world_) {
    keep_world_ = false;
    world_picture_ = m.read(m.world_width, m.world_height);
  }
  if (offscreen) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.world_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, m.world_width, m.world_height, 0, 0, m.width, m.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, m.width, m.height);
  }

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  m.draw_ui(engine, bar_color);
  m.flush();
  m.forget_unused_texts();
}

size_t Renderer::uploaded_bytes() const { return impl_->world ? impl_->world->uploaded_bytes() : 0; }

size_t Renderer::drawn_triangles() const { return impl_->world ? impl_->world->drawn_triangles() : 0; }
int Renderer::world_width() const { return impl_->world_width; }
int Renderer::world_height() const { return impl_->world_height; }

Screenshot Renderer::read_pixels() const { return impl_->read(impl_->width, impl_->height); }

Screenshot Renderer::Impl::read(int w, int h) const {
  Screenshot s;
  s.width = w;
  s.height = h;
  std::vector<uint8_t> rgba(static_cast<size_t>(s.width) * s.height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  s.rgb.resize(static_cast<size_t>(s.width) * s.height * 3);
  // GL's rows start at the bottom; a picture's at the top.
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* src = &rgba[static_cast<size_t>(s.height - 1 - y) * s.width * 4];
    uint8_t* dst = &s.rgb[static_cast<size_t>(y) * s.width * 3];
    for (int x = 0; x < s.width; ++x) {
      dst[x * 3] = src[x * 4];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 2];
    }
  }
  return s;
}

}  // namespace ud
