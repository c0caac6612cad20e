// The world pass: the meshes outside the static batch as one stream put into the world on the
// CPU each frame and lit at their corners, then the static batch, lit once into its vertex
// colours; what the camera sees, near first, in a handful of draws.
#include "engine/render/world_render.h"

#include "engine/render/gl_program.h"
#include "engine/render/shaders.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/render/effects_render.h"
#include "engine/render/world_batch.h"
#include "engine/core/worker_pool.h"
#include "platform/camera.h"
#include "platform/matrix.h"
#include "platform/model.h"

namespace ud {
namespace {

// Two programs from one source. The static batch comes lit, in the screen's colours (LIT 0):
// left is the fog, which follows the camera. The meshes outside it (the zombies, the gun, what
// moves) come as one stream of world-space triangles each frame and are lit at their corners
// (LIT 1): by the moon, the sky and up to MAX_LIGHTS lamps, then taken to the screen's gamma
// (1/2.2, by a fit of square roots within one 8-bit step of pow, at a fraction of its cost).
// Per vertex: the batch's faces are cut small where the lamps light them, the moving ones are
// small beside a lamp's pool, and far faces are in the fog's even part. On a software
// rasterizer the pixels are the cost, so they do no sums; and its vertex stage, on the thread
// that draws, works through a branch even where no vertex takes it, so the batch's program has
// no lighting in it at all.
const char* kVertexShader = shaders::kWorldVert;

const char* kFragmentShader = shaders::kWorldFrag;

enum Attribute : GLuint { kPosition, kNormal, kColor, kEmissive };

constexpr int kMaxLights = 8;

// Meshes not drawn for this many frames are forgotten.
constexpr uint64_t kMeshKeepFrames = 600;

// What the stream needs of a mesh beyond its parts: its box, worked out once.
struct MeshBox {
  std::weak_ptr<const Mesh> source;
  Bounds bounds;  // in the mesh's own space
  uint64_t used = 0;
};

struct Program {
  GLuint id = 0;
  GLint u_view_proj = -1, u_camera = -1, u_moon_direction = -1, u_moon_color = -1, u_ambient = -1,
        u_fog_color = -1, u_fog = -1, u_lights = -1, u_light_position = -1, u_light_color = -1,
        u_light_inverse_range = -1;
};

// The lights of this frame, nearest the camera first.
struct FrameLight {
  Vec3 position;
  float range;
  Vec3 color;  // times the intensity
};

}  // namespace

struct WorldRenderer::Impl {
  Program lit, baked_program;
  std::unordered_map<const Mesh*, MeshBox> boxes;
  uint64_t frame = 0;
  const Camera* camera = nullptr;

  StaticBatch batch;
  BakedBatch baked;
  BakeLight baked_light, light_now;
  GLuint batch_vao = 0, batch_vertices = 0, batch_indices = 0;

  // A part outside the batch, placed in the world.
  struct Piece {
    const MeshPart* part;
    const Mat4* model;
    const Mat4* normal_model;
    float distance;  // from the camera, for the order
  };
  struct Placed {
    Mat4 model, normal_model;
    Bounds bounds;
  };
  std::vector<Placed> placed;
  std::vector<Piece> opaque, see_through;
  // This frame's stream: the opaque pieces near first, then the see-through ones far first.
  std::vector<BatchVertex> stream;
  std::vector<uint32_t> stream_indices;
  size_t opaque_indices = 0;
  GLuint stream_vao = 0, stream_vertices = 0, stream_buffer_indices = 0;
  // The lamps the stream is lit by: those that reach one of its pieces, nearest the camera first.
  int stream_lights = 0;
  float light_positions[kMaxLights * 3], light_colors[kMaxLights * 3], light_inverse_ranges[kMaxLights];

  // The batch's groups in view, near first, and the triangles of them the camera sees, in one
  // index buffer: what they were made for is kept, so that a camera that stays put (it turns
  // far more than it moves) costs no upload.
  std::vector<std::pair<float, const BatchGroup*>> cells;
  std::vector<const BatchGroup*> cell_order;
  std::vector<uint32_t> seen;  // in batch_indices
  struct SeenFor {
    Vec3 eye;
    Mat4 view_projection;
    uint64_t bake = 0;
    float width = 0, height = 0;
    bool operator==(const SeenFor& o) const {
      return std::memcmp(&eye, &o.eye, sizeof eye) == 0 &&
             std::memcmp(&view_projection, &o.view_projection, sizeof view_projection) == 0 && bake == o.bake &&
             width == o.width && height == o.height;
    }
  } seen_for;
  uint64_t bakes = 0;
  // This frame's view on the window's pixels, for leaving out triangles that would cover none.
  PixelGrid pixels;
  std::vector<FrameLight> lights;
  std::vector<const MeshRenderer*> drawable;
  std::vector<const PointLight*> point_lights;
  std::unique_ptr<EffectsRenderer> effects;

  ~Impl() {
    for (const Program* p : {&lit, &baked_program})
      if (p->id) glDeleteProgram(p->id);
    for (GLuint b : {batch_vertices, batch_indices, stream_vertices, stream_buffer_indices})
      if (b) glDeleteBuffers(1, &b);
    for (GLuint a : {batch_vao, stream_vao})
      if (a) glDeleteVertexArrays(1, &a);
  }

  const Bounds& box(const std::shared_ptr<const Mesh>& mesh) {
    MeshBox& b = boxes[mesh.get()];
    // Same address, other mesh: the old one was freed and this one took its place.
    if (b.source.lock() != mesh) {
      b.source = mesh;
      b.bounds = {};
      for (const MeshPart& p : mesh->parts)
        if (!p.indices.empty())
          for (Vec3 v : p.positions) b.bounds.add(v);
    }
    b.used = frame;
    return b.bounds;
  }

  void forget_unused() {
    if (frame % 120 != 0) return;
    for (auto it = boxes.begin(); it != boxes.end();) {
      if (frame - it->second.used > kMeshKeepFrames || it->second.source.expired())
        it = boxes.erase(it);
      else
        ++it;
    }
  }

  static bool batch_see_through(const Mesh& mesh) {
    for (const MeshPart& p : mesh.parts)
      if (p.material.base_color.a < 1 && !p.indices.empty()) return true;
    return false;
  }

  // Every live camera, lamp and drawable renderer, in one walk of the scene.
  void gather(const SceneObject& o) {
    if (!o.live()) return;
    if (Camera* c = o.get<Camera>(); c && !camera && c->active_and_enabled()) camera = c;
    for (PointLight* l : o.get_all<PointLight>())
      if (l->active_and_enabled() && l->range > 0) point_lights.push_back(l);
    for (MeshRenderer* r : o.get_all<MeshRenderer>())
      if (r->mesh && r->active_and_enabled()) drawable.push_back(r);
    for (const SceneObject* child : o.children()) gather(*child);
  }

  // A vertex array over two buffers in the layout of BatchVertex or BakedVertex.
  static void make_vertex_array(GLuint& vao, GLuint& vertices, GLuint& indices, bool baked) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vertices);
    glGenBuffers(1, &indices);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    glEnableVertexAttribArray(kPosition);
    if (baked) {
      glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(BakedVertex), at(offsetof(BakedVertex, position)));
      glEnableVertexAttribArray(kColor);
      glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BakedVertex), at(offsetof(BakedVertex, color)));
    } else {
      glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), at(offsetof(BatchVertex, position)));
      glEnableVertexAttribArray(kNormal);
      glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), at(offsetof(BatchVertex, normal)));
      glEnableVertexAttribArray(kColor);
      glVertexAttribPointer(kColor, 4, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), at(offsetof(BatchVertex, color)));
      glEnableVertexAttribArray(kEmissive);
      glVertexAttribPointer(kEmissive, 3, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), at(offsetof(BatchVertex, emissive)));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBindVertexArray(0);
  }

  void upload_batch() {
    if (!batch_vao) make_vertex_array(batch_vao, batch_vertices, batch_indices, true);
    glBindVertexArray(batch_vao);
    glBindBuffer(GL_ARRAY_BUFFER, batch_vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(baked.vertices.size() * sizeof(BakedVertex)),
                 baked.vertices.data(), GL_STATIC_DRAW);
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

  // The lamps that reach one of the pieces' boxes, nearest the camera first, at most kMaxLights.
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

  // A run of the frame's pieces (the opaque ones, then the see-through ones) put into the world.
  struct Chunk {
    size_t first = 0, end = 0;
    std::vector<BatchVertex> vertices;
    std::vector<uint32_t> indices;
    size_t opaque_indices = 0;
  };
  std::vector<Chunk> chunks;
  std::unique_ptr<WorkerPool> pool;  // made when a frame first has work to share

  // Only what faces the camera: the rasterizer would drop the rest, but only after lighting
  // its corners and setting up its triangles on the one thread that draws.
  void build_chunk(Chunk& c) {
    const Vec3 eye = camera->object().position();
    c.vertices.clear();
    c.indices.clear();
    c.opaque_indices = 0;
    for (size_t i = c.first; i < c.end; ++i) {
      const Piece& p = i < opaque.size() ? opaque[i] : see_through[i - opaque.size()];
      append_part(*p.part, *p.model, *p.normal_model, eye, c.vertices, c.indices, &pixels);
      if (i < opaque.size()) c.opaque_indices = c.indices.size();
    }
  }

  // The batch's triangles in view, near first, for the view they were not found for yet.
  bool seen_changed = false;
  SeenFor seen_now() const {
    return {camera->object().position(), camera->view_projection_matrix(), bakes, pixels.width, pixels.height};
  }
  void find_seen(const SeenFor& now, const Frustum& frustum) {
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    cell_order.clear();
    for (const auto& [distance, g] : cells) cell_order.push_back(g);
    seen.clear();
    visible_triangles(baked, cell_order, now.eye, frustum, seen, &pixels);
    seen_for = now;
  }

  // The stream and the batch's triangles in view, worked out side by side: the cores llvmpipe
  // shades on wait while the thread that draws does this.
  void prepare(const Frustum& frustum) {
    const size_t pieces = opaque.size() + see_through.size();
    // Below this handing a run to a helper costs more than it saves.
    constexpr size_t kPiecesPerHelper = 48;
    const size_t most = std::max(1u, std::thread::hardware_concurrency());
    const size_t parts = std::clamp<size_t>(pieces / kPiecesPerHelper, 1, std::min<size_t>(most, 4));
    chunks.resize(parts);
    for (size_t k = 0; k < parts; ++k) {
      chunks[k].first = pieces * k / parts;
      chunks[k].end = pieces * (k + 1) / parts;
    }
    const SeenFor now = seen_now();
    seen_changed = !cells.empty() && !(now == seen_for);
    const bool batch = seen_changed;
    const size_t tasks = parts + (batch ? 1 : 0);
    if (!pool && tasks > 1) pool = std::make_unique<WorkerPool>(std::min<size_t>(most - 1, 4));
    auto work = [&](size_t k) {
      if (k < parts)
        build_chunk(chunks[k]);
      else
        find_seen(now, frustum);
    };
    if (pool)
      pool->run(tasks, work);
    else
      for (size_t k = 0; k < tasks; ++k) work(k);
    stream.clear();
    stream_indices.clear();
    opaque_indices = 0;
    // Opaque pieces come before see-through ones in the chunks' order, so theirs come first.
    for (const Chunk& c : chunks) {
      const auto base = static_cast<uint32_t>(stream.size());
      stream.insert(stream.end(), c.vertices.begin(), c.vertices.end());
      if (c.opaque_indices > 0) opaque_indices = stream_indices.size() + c.opaque_indices;
      for (uint32_t i : c.indices) stream_indices.push_back(base + i);
    }
  }

  // The camera, the light and the fog, for both the stream and the batch.
  void begin(const WorldLight& light) {
    const Vec3 eye = camera->object().position();
    const Vec3 moon = light.moon_direction.normalized();
    const float span = 1 / std::max(light.fog_end - light.fog_start, 0.001f);
    for (const Program* program : {&baked_program, &lit}) {
      const Program& p = *program;
      glUseProgram(p.id);
      glUniformMatrix4fv(p.u_view_proj, 1, GL_FALSE, camera->view_projection_matrix().data());
      glUniform3f(p.u_camera, eye.x, eye.y, eye.z);
      glUniform3f(p.u_fog_color, light.fog_color.r, light.fog_color.g, light.fog_color.b);
      glUniform2f(p.u_fog, span, -light.fog_start * span);
    }
    const Program& p = lit;
    glUniform3f(p.u_moon_direction, moon.x, moon.y, moon.z);
    glUniform3f(p.u_moon_color, light.moon_color.r, light.moon_color.g, light.moon_color.b);
    glUniform3f(p.u_ambient, light.ambient.r, light.ambient.g, light.ambient.b);
    glUniform1i(p.u_lights, stream_lights);
    if (stream_lights > 0) {
      glUniform3fv(p.u_light_position, stream_lights, light_positions);
      glUniform3fv(p.u_light_color, stream_lights, light_colors);
      glUniform1fv(p.u_light_inverse_range, stream_lights, light_inverse_ranges);
    }
  }

  // The stream's opaque part; its see-through part goes over everything after the batch.
  void draw_stream() {
    if (stream_indices.empty()) return;
    if (!stream_vao) make_vertex_array(stream_vao, stream_vertices, stream_buffer_indices, false);
    glUseProgram(lit.id);
    glBindVertexArray(stream_vao);
    glBindBuffer(GL_ARRAY_BUFFER, stream_vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream.size() * sizeof(BatchVertex)), stream.data(),
                 GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream_indices.size() * sizeof(uint32_t)),
                 stream_indices.data(), GL_STREAM_DRAW);
    glEnable(GL_CULL_FACE);
    if (opaque_indices > 0) glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(opaque_indices), GL_UNSIGNED_INT, nullptr);
  }

  void draw_stream_see_through() {
    if (stream_indices.size() == opaque_indices) return;
    glUseProgram(lit.id);
    glBindVertexArray(stream_vao);
    glEnable(GL_CULL_FACE);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(stream_indices.size() - opaque_indices), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(opaque_indices * sizeof(uint32_t)));
  }

  // The batch's triangles in view in one call, their cells near first so that what they hide
  // fails the depth test early.
  void draw_batch() {
    if (cells.empty()) return;
    glBindVertexArray(batch_vao);
    if (seen_changed)
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(seen.size() * sizeof(uint32_t)), seen.data(),
                   GL_DYNAMIC_DRAW);
    seen_changed = false;
    if (seen.empty()) return;
    glUseProgram(baked_program.id);
    glEnable(GL_CULL_FACE);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(seen.size()), GL_UNSIGNED_INT, nullptr);
  }
};

WorldRenderer::WorldRenderer() : impl_(std::make_unique<Impl>()) {}
WorldRenderer::~WorldRenderer() = default;

Result<std::unique_ptr<WorldRenderer>> WorldRenderer::create(bool gles) {
  using R = Result<std::unique_ptr<WorldRenderer>>;
  std::unique_ptr<WorldRenderer> r(new WorldRenderer());
  Impl& m = *r->impl_;
  const std::string head = shader_head(gles);
  for (int with_light = 0; with_light < 2; ++with_light) {
    const std::string defines = head + "#define MAX_LIGHTS " + std::to_string(kMaxLights) + "\n#define LIT " +
                                std::to_string(with_light) + "\n";
    auto program = link_program(defines + kVertexShader, defines + kFragmentShader,
                                {{kPosition, "a_position"}, {kNormal, "a_normal"}, {kColor, "a_color"},
                                 {kEmissive, "a_emissive"}});
    if (!program) return R::Error("world pass: " + program.reason());
    Program& p = with_light ? m.lit : m.baked_program;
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
  }
  auto effects = EffectsRenderer::create(gles);
  if (!effects) return R::Error(effects.reason());
  m.effects = std::move(*effects);
  if (GLenum e = glGetError(); e != GL_NO_ERROR)
    return R::Error("setting up the world pass failed with GL error " + std::to_string(e));
  return r;
}

const Camera* WorldRenderer::last_camera() const { return impl_->camera; }

void WorldRenderer::render(Engine& engine, int width, int height) {
  Impl& m = *impl_;
  ++m.frame;
  m.camera = nullptr;
  m.opaque.clear();
  m.see_through.clear();
  m.placed.clear();
  m.cells.clear();
  m.lights.clear();
  m.drawable.clear();
  m.point_lights.clear();
  for (const SceneObject* root : engine.roots()) m.gather(*root);
  // The batch follows the scene whether or not anything is drawn, so it is ready when a camera
  // is; it is lit again when it or the light changed (a lamp that keeps moving costs a bake a
  // frame).
  const bool rebuilt = m.batch.update(m.drawable);
  m.light_for_bake(light);
  if (rebuilt || !(m.light_now == m.baked_light)) {
    m.baked = bake(m.batch, m.light_now);
    ++m.bakes;
    m.baked_light = m.light_now;
    m.upload_batch();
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
    m.pixels = {m.camera->view_projection_matrix(), static_cast<float>(width), static_cast<float>(height)};
    for (const BatchGroup& g : m.baked.groups)
      if (!faces_away(g, eye) && frustum.sees(g.bounds)) m.cells.emplace_back(g.bounds.distance_to(eye), &g);
    // Placements first: the pieces point into the list, which must not grow under them.
    m.placed.reserve(m.drawable.size());
    for (const MeshRenderer* r : m.drawable) {
      const bool batched = m.batch.contains(*r);
      if (batched && !Impl::batch_see_through(*r->mesh)) continue;
      const Mat4 model = model_matrix(r->object());
      const Bounds bounds = m.box(r->mesh).transformed(model);
      if (!frustum.sees(bounds)) continue;
      m.placed.push_back({model, normal_matrix(r->object()), bounds});
      const Impl::Placed& at = m.placed.back();
      for (const MeshPart& p : r->mesh->parts) {
        if (p.indices.empty()) continue;
        const bool see_through = p.material.base_color.a < 1;
        if (batched && !see_through) continue;
        // Far see-through things first, so that the nearer ones blend over them.
        const float distance = see_through ? (bounds.center() - eye).length() : bounds.distance_to(eye);
        (see_through ? m.see_through : m.opaque).push_back({&p, &at.model, &at.normal_model, distance});
      }
    }
  }
  if (!m.opaque.empty() || !m.see_through.empty() || !m.cells.empty()) {
    // Near things first: what they hide fails the depth test before it is shaded. Stable, so
    // the parts of one mesh keep their order and a decal stays over the face it lies on. The
    // moving meshes go before the batch: they are mostly the near ones (the gun, the zombies).
    std::stable_sort(m.opaque.begin(), m.opaque.end(),
                     [](const Impl::Piece& a, const Impl::Piece& b) { return a.distance < b.distance; });
    std::stable_sort(m.see_through.begin(), m.see_through.end(),
                     [](const Impl::Piece& a, const Impl::Piece& b) { return a.distance > b.distance; });
    m.prepare(Frustum(m.camera->view_projection_matrix()));
    m.choose_stream_lights();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The models' front faces wind clockwise on screen (they are mirrored from glTF on load).
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    m.begin(light);
    m.draw_stream();
    m.draw_batch();
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    m.draw_stream_see_through();
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
  }
  if (m.camera && width > 0 && height > 0) m.effects->render(engine, *m.camera);
  m.forget_unused();
}

}  // namespace ud
