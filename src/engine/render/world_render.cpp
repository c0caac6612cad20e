// The world pass: the meshes outside the static batch drawn from their own GPU buffers, sent
// once when a mesh is first drawn, placed and deformed by per-draw matrices and joint palettes
// and lit at their corners; then the static batch, lit once into its vertex colours; what the
// camera sees, near first.
#include "engine/render/world_render.h"

#include "engine/render/gl_program.h"
#include "engine/render/shaders.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/render/effects_render.h"
#include "engine/render/world_batch.h"
#include "platform/camera.h"
#include "platform/matrix.h"
#include "platform/model.h"

namespace ud {
namespace {

// One source, several programs. The static batch comes lit, in the screen's colours (LIT 0):
// left is the fog, which follows the camera. The meshes outside it (the zombies, the gun, what
// moves) are lit at their corners (LIT 1): by the moon, the sky and up to MAX_LIGHTS lamps,
// then taken to the screen's gamma (1/2.2, by a fit of square roots within one 8-bit step of
// pow, at a fraction of its cost); SKINNED deforms them by a joint palette, TEXTURED reads a
// base-colour texture per pixel. Per vertex: on a software rasterizer the pixels are the cost,
// so the untextured programs do no sums there.
const char* kVertexShader = shaders::kWorldVert;

const char* kFragmentShader = shaders::kWorldFrag;

enum Attribute : GLuint { kPosition, kNormal, kColor, kEmissive, kUv, kJoints, kWeights };

constexpr int kMaxLights = 8;

// Meshes and textures not drawn for this many frames are forgotten, their GPU copies freed.
constexpr uint64_t kMeshKeepFrames = 600;

// A mesh part's vertex as its GPU buffer holds it.
struct MeshVertex {
  float position[3];
  float normal[3];
  uint8_t color[4];
  float uv[2];
  uint16_t joints[4];
  float weights[4];
};

// A part on the GPU: its own vertex array, sent once. The index buffer holds the full level,
// then the reduced one (none when `reduced` is 0) over the same vertices.
struct GpuPart {
  GLuint vao = 0, vertices = 0, indices = 0;
  GLsizei count = 0, reduced = 0;
};

// A mesh drawn reduced once its box stands shorter than this on the screen, in pixels, and
// full again once it stands taller than the second: the gap keeps a zombie walking at the
// line from switching every frame.
constexpr float kReduceBelowPixels = 120;
constexpr float kRestoreAbovePixels = 144;

// A mesh on the GPU and its box in its own space.
struct GpuMesh {
  std::weak_ptr<const Mesh> source;
  Bounds bounds;
  std::vector<GpuPart> parts;
  uint64_t used = 0;
};

struct GpuTexture {
  std::weak_ptr<const Texture> source;
  GLuint id = 0;
  uint64_t used = 0;
};

void release(GpuMesh& m) {
  for (GpuPart& p : m.parts) {
    if (p.vertices) glDeleteBuffers(1, &p.vertices);
    if (p.indices) glDeleteBuffers(1, &p.indices);
    if (p.vao) glDeleteVertexArrays(1, &p.vao);
  }
  m.parts.clear();
}

struct Program {
  GLuint id = 0;
  GLint u_view_proj = -1, u_camera = -1, u_moon_direction = -1, u_moon_color = -1, u_ambient = -1,
        u_fog_color = -1, u_fog = -1, u_lights = -1, u_light_position = -1, u_light_color = -1,
        u_light_inverse_range = -1, u_model = -1, u_normal_model = -1, u_base_color = -1, u_emissive_factor = -1,
        u_joint_rows = -1, u_texture = -1, u_fog_shade = -1, u_alpha_cutoff = -1;
};

// The lights of this frame, nearest the camera first.
struct FrameLight {
  Vec3 position;
  float range;
  Vec3 color;  // times the intensity
};

// Which mesh program draws a part: skinned or not, textured (or alpha-masked) or not.
int program_of(bool skinned, bool textured) { return (skinned ? 1 : 0) + (textured ? 2 : 0); }

// The static batch takes what it can bake into vertex colours: opaque, untextured parts.
bool bakeable(const MeshPart& p) {
  return !p.material.see_through() && p.material.alpha_mode == AlphaMode::Opaque && !p.material.base_color_texture;
}

}  // namespace

struct WorldRenderer::Impl {
  Program baked_program;
  // The mesh programs by program_of().
  std::array<Program, 4> mesh_programs;
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_map<const Texture*, GpuTexture> textures;
  GLuint white_texture = 0;
  uint64_t frame = 0;
  size_t uploaded = 0, uploaded_last = 0;
  const Camera* camera = nullptr;

  // Two static batches: the level's geometry, whole from the first frame, and what stood still
  // for a while (a prop, the gun in the menus). What comes and goes (an effect that shows for a
  // few seconds, the gun as play starts) rebuilds, lights again and sends only the second.
  struct Layer {
    StaticBatch batch;
    BakedBatch baked;
    BakeLight baked_light;
    GLuint vao = 0, vertices = 0, indices = 0;
    std::vector<const MeshRenderer*> batchable;
  };
  std::array<Layer, 2> layers;
  BakeLight light_now;

  // A renderer outside the batch (or its see-through parts), placed in the world.
  struct Placed {
    const MeshRenderer* renderer;
    Mat4 model, normal_model;
    Bounds bounds;
    const std::vector<Mat4>* palette;  // for a skinned mesh
    bool reduced;                      // drawn at its reduced level
  };
  // One part to draw.
  struct Piece {
    const MeshPart* part;
    const GpuPart* gpu;
    size_t placed;    // in `placed`
    float distance;  // from the camera, for the order
  };
  std::vector<Placed> placed;
  // Which level each renderer drew last, so that it changes only past the gap.
  struct Level {
    const Mesh* mesh = nullptr;
    bool reduced = false;
    uint64_t used = 0;
  };
  std::unordered_map<const MeshRenderer*, Level> levels;
  size_t triangles = 0, triangles_last = 0;
  std::vector<Piece> opaque, see_through;
  std::vector<float> rows;  // a palette as the shader takes it
  // The lamps the meshes are lit by: those that reach one of them, nearest the camera first.
  int stream_lights = 0;
  float light_positions[kMaxLights * 3], light_colors[kMaxLights * 3], light_inverse_ranges[kMaxLights];

  // The batch's groups in view, with their distance from the camera: drawn near first from the
  // indices sent with the bake, so that moving the camera sends nothing.
  struct Cell {
    float distance;
    const Layer* layer;
    const BatchGroup* group;
  };
  std::vector<Cell> cells;
  std::vector<FrameLight> lights;
  std::vector<const MeshRenderer*> drawable;
  std::vector<const PointLight*> point_lights;
  std::unique_ptr<EffectsRenderer> effects;

  ~Impl() {
    for (auto& [key, m] : meshes) release(m);
    for (auto& [key, t] : textures) glDeleteTextures(1, &t.id);
    if (white_texture) glDeleteTextures(1, &white_texture);
    if (baked_program.id) glDeleteProgram(baked_program.id);
    for (const Program& p : mesh_programs)
      if (p.id) glDeleteProgram(p.id);
    for (Layer& l : layers) {
      for (GLuint b : {l.vertices, l.indices})
        if (b) glDeleteBuffers(1, &b);
      if (l.vao) glDeleteVertexArrays(1, &l.vao);
    }
  }

  // The mesh on the GPU, sent the first time it is drawn (or when another took its address).
  GpuMesh& gpu_mesh(const std::shared_ptr<const Mesh>& mesh) {
    GpuMesh& g = meshes[mesh.get()];
    if (g.source.lock() != mesh) {
      release(g);
      g.source = mesh;
      g.bounds = {};
      for (const MeshPart& p : mesh->parts) {
        if (!p.indices.empty())
          for (Vec3 v : p.positions) g.bounds.add(v);
        g.parts.push_back(upload(p));
      }
    }
    g.used = frame;
    return g;
  }

  GpuPart upload(const MeshPart& p) {
    GpuPart g;
    const size_t n = p.positions.size();
    std::vector<MeshVertex> v(n);
    // Corners out of range are not sent: the indices that point past the end are left out.
    std::vector<uint32_t> indices;
    indices.reserve(p.indices.size() + p.reduced_indices.size());
    auto whole = [&](const std::vector<uint32_t>& from) {
      const size_t start = indices.size();
      for (size_t t = 0; t + 2 < from.size(); t += 3)
        if (from[t] < n && from[t + 1] < n && from[t + 2] < n) indices.insert(indices.end(), {from[t], from[t + 1], from[t + 2]});
      return static_cast<GLsizei>(indices.size() - start);
    };
    g.count = whole(p.indices);
    g.reduced = whole(p.reduced_indices);
    auto byte = [](float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
    for (size_t i = 0; i < n; ++i) {
      MeshVertex& m = v[i];
      m = {};
      const Vec3 pos = p.positions[i];
      const Vec3 nor = i < p.normals.size() ? p.normals[i] : Vec3{0, 1, 0};
      m.position[0] = pos.x, m.position[1] = pos.y, m.position[2] = pos.z;
      m.normal[0] = nor.x, m.normal[1] = nor.y, m.normal[2] = nor.z;
      const Color c = i < p.colors.size() ? p.colors[i] : Color{1, 1, 1, 1};
      m.color[0] = byte(c.r), m.color[1] = byte(c.g), m.color[2] = byte(c.b), m.color[3] = byte(c.a);
      if (i < p.uvs.size()) m.uv[0] = p.uvs[i].x, m.uv[1] = p.uvs[i].y;
      if (i < p.joints.size() && i < p.weights.size())
        for (size_t k = 0; k < 4; ++k) m.joints[k] = p.joints[i][k], m.weights[k] = p.weights[i][k];
      else
        m.weights[0] = 1;
    }
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vertices);
    glGenBuffers(1, &g.indices);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(MeshVertex)), v.data(), GL_STATIC_DRAW);
    auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    auto attribute = [&](GLuint a, GLint size, GLenum type, GLboolean normalized, size_t offset) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, size, type, normalized, sizeof(MeshVertex), at(offset));
    };
    attribute(kPosition, 3, GL_FLOAT, GL_FALSE, offsetof(MeshVertex, position));
    attribute(kNormal, 3, GL_FLOAT, GL_FALSE, offsetof(MeshVertex, normal));
    attribute(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(MeshVertex, color));
    attribute(kUv, 2, GL_FLOAT, GL_FALSE, offsetof(MeshVertex, uv));
    attribute(kJoints, 4, GL_UNSIGNED_SHORT, GL_FALSE, offsetof(MeshVertex, joints));
    attribute(kWeights, 4, GL_FLOAT, GL_FALSE, offsetof(MeshVertex, weights));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
    uploaded += v.size() * sizeof(MeshVertex) + indices.size() * sizeof(uint32_t);
    return g;
  }

  static GLint gl_wrap(TextureSampler::Wrap w) {
    switch (w) {
      case TextureSampler::Wrap::ClampToEdge: return GL_CLAMP_TO_EDGE;
      case TextureSampler::Wrap::MirroredRepeat: return GL_MIRRORED_REPEAT;
      default: return GL_REPEAT;
    }
  }

  // The texture on the GPU, sent the first time it is drawn, with its mipmaps when it asks.
  GLuint gpu_texture(const std::shared_ptr<const Texture>& texture) {
    GpuTexture& g = textures[texture.get()];
    if (g.source.lock() != texture) {
      if (g.id) glDeleteTextures(1, &g.id);
      g.source = texture;
      glGenTextures(1, &g.id);
      glBindTexture(GL_TEXTURE_2D, g.id);
      const TextureImage& img = *texture->image;
      const TextureSampler& s = texture->sampler;
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
      const bool near_min = s.min_filter == TextureSampler::Filter::Nearest;
      GLint min = near_min ? GL_NEAREST : GL_LINEAR;
      if (s.mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
        min = near_min ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
      }
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                      s.mag_filter == TextureSampler::Filter::Nearest ? GL_NEAREST : GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gl_wrap(s.wrap_s));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gl_wrap(s.wrap_t));
    }
    g.used = frame;
    return g.id;
  }

  GLuint white() {
    if (!white_texture) {
      const uint8_t texel[4] = {255, 255, 255, 255};
      glGenTextures(1, &white_texture);
      glBindTexture(GL_TEXTURE_2D, white_texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    return white_texture;
  }

  void forget_unused() {
    if (frame % 120 != 0) return;
    for (auto it = meshes.begin(); it != meshes.end();) {
      if (frame - it->second.used > kMeshKeepFrames || it->second.source.expired()) {
        release(it->second);
        it = meshes.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = levels.begin(); it != levels.end();)
      it = frame - it->second.used > kMeshKeepFrames ? levels.erase(it) : std::next(it);
    for (auto it = textures.begin(); it != textures.end();) {
      if (frame - it->second.used > kMeshKeepFrames || it->second.source.expired()) {
        glDeleteTextures(1, &it->second.id);
        it = textures.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Every live camera, lamp and drawable renderer, in one walk of the scene.
  void gather(const SceneObject& o) {
    if (!o.live()) return;
    if (Camera* c = o.get<Camera>(); c && !camera && c->active_and_enabled()) camera = c;
    for (PointLight* l : o.get_all<PointLight>())
      if (l->active_and_enabled() && l->range > 0) point_lights.push_back(l);
    for (MeshRenderer* r : o.get_all<MeshRenderer>())
      if (r->mesh && r->active_and_enabled()) {
        drawable.push_back(r);
        // A skinned mesh moves with its joints, not its object: it never stands still to bake.
        if (!r->skinned()) layers[r->static_collider ? 0 : 1].batchable.push_back(r);
      }
    for (const SceneObject* child : o.children()) gather(*child);
  }

  void upload_batch(Layer& l) {
    if (!l.vao) {
      glGenVertexArrays(1, &l.vao);
      glGenBuffers(1, &l.vertices);
      glGenBuffers(1, &l.indices);
      glBindVertexArray(l.vao);
      glBindBuffer(GL_ARRAY_BUFFER, l.vertices);
      auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
      glEnableVertexAttribArray(kPosition);
      glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(BakedVertex), at(offsetof(BakedVertex, position)));
      glEnableVertexAttribArray(kColor);
      glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BakedVertex), at(offsetof(BakedVertex, color)));
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, l.indices);
    }
    glBindVertexArray(l.vao);
    glBindBuffer(GL_ARRAY_BUFFER, l.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(l.baked.vertices.size() * sizeof(BakedVertex)),
                 l.baked.vertices.data(), GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(l.baked.indices.size() * sizeof(uint32_t)),
                 l.baked.indices.data(), GL_STATIC_DRAW);
    uploaded += l.baked.vertices.size() * sizeof(BakedVertex) + l.baked.indices.size() * sizeof(uint32_t);
    glBindVertexArray(0);
  }

  // The moon, the sky and every lamp of this frame, as the bake takes them.
  void light_for_bake(const WorldLight& light) {
    light_now.moon_direction = light.moon_direction.normalized();
    light_now.moon_color = {light.moon_color.r, light.moon_color.g, light.moon_color.b};
    light_now.ambient = {light.ambient.r, light.ambient.g, light.ambient.b};
    light_now.lamps.clear();
    for (const PointLight* l : point_lights)
      light_now.lamps.push_back({l->object().position(), l->range, Vec3{l->color.r, l->color.g, l->color.b} * l->intensity});
  }

  // The lamps that reach one of the placed meshes' boxes, nearest the camera first, at most
  // kMaxLights.
  void choose_stream_lights() {
    stream_lights = 0;
    for (size_t i = 0; i < lights.size() && stream_lights < kMaxLights; ++i) {
      const FrameLight& l = lights[i];
      bool reaches = false;
      for (const Placed& p : placed)
        if ((reaches = p.bounds.distance_to(l.position) < l.range)) break;
      if (!reaches) continue;
      const int k = stream_lights++;
      light_positions[k * 3] = l.position.x, light_positions[k * 3 + 1] = l.position.y,
      light_positions[k * 3 + 2] = l.position.z;
      light_colors[k * 3] = l.color.x, light_colors[k * 3 + 1] = l.color.y, light_colors[k * 3 + 2] = l.color.z;
      light_inverse_ranges[k] = 1 / l.range;
    }
  }

  // Whether a renderer draws its reduced level this frame: by the height its box stands on the
  // screen, with the gap between the two lines. A mesh without one is always full.
  bool choose_level(const MeshRenderer& r, const Bounds& box, Vec3 eye, float screen_height) {
    const bool has_reduced =
        std::any_of(r.mesh->parts.begin(), r.mesh->parts.end(), [](const MeshPart& p) { return !p.reduced_indices.empty(); });
    if (!has_reduced) return false;
    Level& level = levels[&r];
    if (level.mesh != r.mesh.get() || frame - level.used > 1) level = {r.mesh.get(), false, 0};
    level.used = frame;
    const float distance = std::max((box.center() - eye).length(), 1e-3f);
    const float tan_half = std::tan(camera->field_of_view() * 0.5f * 3.14159265f / 180);
    const float pixels = (box.max - box.min).length() * screen_height / (2 * tan_half * distance);
    if (level.reduced ? pixels > kRestoreAbovePixels : pixels < kReduceBelowPixels) level.reduced = !level.reduced;
    return level.reduced;
  }

  // The camera, the light and the fog, for every program.
  void begin(const WorldLight& light) {
    const Vec3 eye = camera->object().position();
    const Vec3 moon = light.moon_direction.normalized();
    const float span = 1 / std::max(light.fog_end - light.fog_start, 0.001f);
    auto common = [&](const Program& p) {
      glUseProgram(p.id);
      glUniformMatrix4fv(p.u_view_proj, 1, GL_FALSE, camera->view_projection_matrix().data());
      glUniform3f(p.u_camera, eye.x, eye.y, eye.z);
      glUniform3f(p.u_fog_color, light.fog_color.r, light.fog_color.g, light.fog_color.b);
      glUniform2f(p.u_fog, span, -light.fog_start * span);
    };
    common(baked_program);
    for (const Program& p : mesh_programs) {
      common(p);
      glUniform3f(p.u_moon_direction, moon.x, moon.y, moon.z);
      glUniform3f(p.u_moon_color, light.moon_color.r, light.moon_color.g, light.moon_color.b);
      glUniform3f(p.u_ambient, light.ambient.r, light.ambient.g, light.ambient.b);
      glUniform1i(p.u_lights, stream_lights);
      if (stream_lights > 0) {
        glUniform3fv(p.u_light_position, stream_lights, light_positions);
        glUniform3fv(p.u_light_color, stream_lights, light_colors);
        glUniform1fv(p.u_light_inverse_range, stream_lights, light_inverse_ranges);
      }
      if (p.u_texture >= 0) {
        glUniform1i(p.u_texture, 0);
        glUniform3f(p.u_fog_shade, light.fog_color.r, light.fog_color.g, light.fog_color.b);
      }
    }
  }

  // The pieces in their order, each with its placement or palette, its material and its
  // culling; the program and the placement are set only when they change.
  void draw_pieces(const std::vector<Piece>& pieces) {
    int current = -1;
    size_t placed_now = ~size_t{0};
    for (const Piece& piece : pieces) {
      const Placed& at = placed[piece.placed];
      const Material& m = piece.part->material;
      const bool skinned = at.palette != nullptr;
      const bool textured = m.base_color_texture || m.alpha_mode == AlphaMode::Mask;
      const int which = program_of(skinned, textured);
      const Program& p = mesh_programs[static_cast<size_t>(which)];
      if (which != current) {
        glUseProgram(p.id);
        current = which;
        placed_now = ~size_t{0};
      }
      if (piece.placed != placed_now) {
        placed_now = piece.placed;
        if (skinned) {
          const auto& palette = *at.palette;
          rows.resize(palette.size() * 12);
          for (size_t j = 0; j < palette.size(); ++j)
            for (int r = 0; r < 3; ++r)
              for (int c = 0; c < 4; ++c) rows[j * 12 + static_cast<size_t>(r * 4 + c)] = palette[j](r, c);
          glUniform4fv(p.u_joint_rows, static_cast<GLsizei>(palette.size() * 3), rows.data());
        } else {
          glUniformMatrix4fv(p.u_model, 1, GL_FALSE, at.model.data());
          glUniformMatrix4fv(p.u_normal_model, 1, GL_FALSE, at.normal_model.data());
        }
      }
      glUniform4f(p.u_base_color, m.base_color.r, m.base_color.g, m.base_color.b, m.base_color.a);
      glUniform3f(p.u_emissive_factor, m.emissive.x, m.emissive.y, m.emissive.z);
      if (textured) {
        glBindTexture(GL_TEXTURE_2D, m.base_color_texture ? gpu_texture(m.base_color_texture) : white());
        glUniform1f(p.u_alpha_cutoff, m.alpha_mode == AlphaMode::Mask ? m.alpha_cutoff : -1.0f);
      }
      if (m.double_sided)
        glDisable(GL_CULL_FACE);
      else
        glEnable(GL_CULL_FACE);
      glBindVertexArray(piece.gpu->vao);
      if (at.reduced && piece.gpu->reduced > 0) {
        glDrawElements(GL_TRIANGLES, piece.gpu->reduced, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<size_t>(piece.gpu->count) * sizeof(uint32_t)));
        triangles += static_cast<size_t>(piece.gpu->reduced) / 3;
      } else {
        glDrawElements(GL_TRIANGLES, piece.gpu->count, GL_UNSIGNED_INT, nullptr);
        triangles += static_cast<size_t>(piece.gpu->count) / 3;
      }
    }
  }

  // The batch's groups in view, near first so that what they hide fails the depth test early;
  // groups that follow each other in the index buffer go in one call.
  void draw_batch() {
    if (cells.empty()) return;
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.distance < b.distance; });
    glUseProgram(baked_program.id);
    glEnable(GL_CULL_FACE);
    const Layer* bound = nullptr;
    uint32_t first = 0, count = 0;
    auto flush = [&] {
      if (count == 0) return;
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(static_cast<size_t>(first) * sizeof(uint32_t)));
      triangles += count / 3;
    };
    for (const Cell& c : cells) {
      if (c.layer == bound && count > 0 && first + count == c.group->first) {
        count += c.group->count;
        continue;
      }
      flush();
      count = 0;
      if (c.layer != bound) glBindVertexArray((bound = c.layer)->vao);
      first = c.group->first, count = c.group->count;
    }
    flush();
  }
};

WorldRenderer::WorldRenderer() : impl_(std::make_unique<Impl>()) {}
WorldRenderer::~WorldRenderer() = default;

Result<std::unique_ptr<WorldRenderer>> WorldRenderer::create(bool gles) {
  using R = Result<std::unique_ptr<WorldRenderer>>;
  std::unique_ptr<WorldRenderer> r(new WorldRenderer());
  Impl& m = *r->impl_;
  const std::string head = shader_head(gles);
  // The batch's program, then the four mesh programs in program_of's order.
  for (int k = -1; k < 4; ++k) {
    const bool lit = k >= 0, skinned = lit && (k & 1), textured = lit && (k & 2);
    const std::string defines = head + "#define MAX_LIGHTS " + std::to_string(kMaxLights) + "\n#define MAX_JOINTS " +
                                std::to_string(Skin::kMaxJoints) + "\n#define LIT " + (lit ? "1" : "0") +
                                "\n#define SKINNED " + (skinned ? "1" : "0") + "\n#define TEXTURED " +
                                (textured ? "1" : "0") + "\n";
    auto program = link_program(defines + kVertexShader, defines + kFragmentShader,
                                {{kPosition, "a_position"}, {kNormal, "a_normal"}, {kColor, "a_color"},
                                 {kEmissive, "a_emissive"}, {kUv, "a_uv"}, {kJoints, "a_joints"},
                                 {kWeights, "a_weights"}});
    if (!program) return R::Error("world pass: " + program.reason());
    Program& p = lit ? m.mesh_programs[static_cast<size_t>(k)] : m.baked_program;
    p.id = *program;
    auto uniform = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.u_view_proj = uniform("u_view_proj");
    p.u_camera = uniform("u_camera");
    p.u_moon_direction = uniform("u_moon_direction");
    p.u_moon_color = uniform("u_moon_color");
    p.u_ambient = uniform("u_ambient");
    p.u_fog_color = uniform("u_fog_color");
    p.u_fog = uniform("u_fog");
    p.u_lights = uniform("u_lights");
    p.u_light_position = uniform("u_light_position");
    p.u_light_color = uniform("u_light_color");
    p.u_light_inverse_range = uniform("u_light_inverse_range");
    p.u_model = uniform("u_model");
    p.u_normal_model = uniform("u_normal_model");
    p.u_base_color = uniform("u_base_color");
    p.u_emissive_factor = uniform("u_emissive_factor");
    p.u_joint_rows = uniform("u_joint_rows");
    p.u_texture = uniform("u_texture");
    p.u_fog_shade = uniform("u_fog_shade");
    p.u_alpha_cutoff = uniform("u_alpha_cutoff");
  }
  auto effects = EffectsRenderer::create(gles);
  if (!effects) return R::Error(effects.reason());
  m.effects = std::move(*effects);
  if (GLenum e = glGetError(); e != GL_NO_ERROR)
    return R::Error("setting up the world pass failed with GL error " + std::to_string(e));
  return r;
}

const Camera* WorldRenderer::last_camera() const { return impl_->camera; }

size_t WorldRenderer::uploaded_bytes() const { return impl_->uploaded_last; }

size_t WorldRenderer::drawn_triangles() const { return impl_->triangles_last; }

void WorldRenderer::render(Engine& engine, int width, int height) {
  Impl& m = *impl_;
  ++m.frame;
  m.uploaded = 0;
  m.triangles = 0;
  m.camera = nullptr;
  m.opaque.clear();
  m.see_through.clear();
  m.placed.clear();
  m.cells.clear();
  m.lights.clear();
  m.drawable.clear();
  for (Impl::Layer& l : m.layers) l.batchable.clear();
  m.point_lights.clear();
  for (const SceneObject* root : engine.roots()) m.gather(*root);
  // The batch follows the scene whether or not anything is drawn, so it is ready when a camera
  // is; it is lit again when it or the light changed (a lamp that keeps moving costs a bake a
  // frame).
  m.light_for_bake(light);
  for (Impl::Layer& l : m.layers) {
    const bool rebuilt = l.batch.update(l.batchable);
    if (rebuilt || !(m.light_now == l.baked_light)) {
      l.baked = bake(l.batch, m.light_now);
      l.baked_light = m.light_now;
      m.upload_batch(l);
    }
  }
  if (m.camera && width > 0 && height > 0) {
    const Vec3 eye = m.camera->object().position();
    for (const PointLight* l : m.point_lights)
      m.lights.push_back({l->object().position(), l->range,
                          Vec3{l->color.r, l->color.g, l->color.b} * l->intensity});
    std::sort(m.lights.begin(), m.lights.end(), [&](const FrameLight& a, const FrameLight& b) {
      return (a.position - eye).length() < (b.position - eye).length();
    });
    const Frustum frustum(m.camera->view_projection_matrix());
    for (const Impl::Layer& l : m.layers)
      for (const BatchGroup& g : l.baked.groups)
        if (!faces_away(g, eye) && frustum.sees(g.bounds)) m.cells.push_back({g.bounds.distance_to(eye), &l, &g});
    m.placed.reserve(m.drawable.size());
    for (const MeshRenderer* r : m.drawable) {
      const bool batched = m.layers[r->static_collider ? 0 : 1].batch.contains(*r);
      if (batched && std::all_of(r->mesh->parts.begin(), r->mesh->parts.end(), bakeable)) continue;
      GpuMesh& gpu = m.gpu_mesh(r->mesh);
      Impl::Placed at{r, {}, {}, {}, nullptr, false};
      if (r->skinned()) {
        // Every vertex is a blend of its joints' placements of it, so it lies within the box
        // of the mesh's box through each joint.
        at.palette = &r->joint_palette();
        for (const Mat4& j : *at.palette) {
          const Bounds b = gpu.bounds.transformed(j);
          if (!b.empty()) at.bounds.add(b.min), at.bounds.add(b.max);
        }
      } else {
        at.model = model_matrix(r->object());
        at.normal_model = normal_matrix(r->object());
        at.bounds = gpu.bounds.transformed(at.model);
      }
      if (!frustum.sees(at.bounds)) continue;
      at.reduced = m.choose_level(*r, at.bounds, eye, static_cast<float>(height));
      m.placed.push_back(at);
      const size_t index = m.placed.size() - 1;
      for (size_t k = 0; k < r->mesh->parts.size(); ++k) {
        const MeshPart& p = r->mesh->parts[k];
        if (gpu.parts[k].count == 0) continue;
        if (batched && bakeable(p)) continue;
        const bool see_through = p.material.see_through();
        // Far see-through things first, so that the nearer ones blend over them.
        const float distance = see_through ? (at.bounds.center() - eye).length() : at.bounds.distance_to(eye);
        (see_through ? m.see_through : m.opaque).push_back({&p, &gpu.parts[k], index, distance});
      }
    }
  }
  if (!m.opaque.empty() || !m.see_through.empty() || !m.cells.empty()) {
    // Near things first: what they hide fails the depth test before it is shaded. Stable, so
    // the parts of one mesh keep their order and a decal stays over the face it lies on. The
    // meshes go before the batch: they are mostly the near ones (the gun, the zombies).
    std::stable_sort(m.opaque.begin(), m.opaque.end(),
                     [](const Impl::Piece& a, const Impl::Piece& b) { return a.distance < b.distance; });
    std::stable_sort(m.see_through.begin(), m.see_through.end(),
                     [](const Impl::Piece& a, const Impl::Piece& b) { return a.distance > b.distance; });
    m.choose_stream_lights();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The models' front faces wind clockwise on screen (they are mirrored from glTF on load).
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glActiveTexture(GL_TEXTURE0);
    m.begin(light);
    m.draw_pieces(m.opaque);
    m.draw_batch();
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    m.draw_pieces(m.see_through);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
  }
  if (m.camera && width > 0 && height > 0) m.effects->render(engine, *m.camera);
  m.forget_unused();
  m.uploaded_last = m.uploaded;
  m.triangles_last = m.triangles;
}

}  // namespace ud
