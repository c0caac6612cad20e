// The world pass: the other meshes (uploaded once per mesh and kept while they are drawn), each
// lit by the lamps that reach it, then the static batch, lit once into its vertex colours; what
// the camera sees, near first.
#include "engine/world_render.h"

#include "engine/gl_program.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/effects_render.h"
#include "engine/world_batch.h"
#include "platform/camera.h"
#include "platform/matrix.h"
#include "platform/model.h"

namespace ud {
namespace {

// Written once for both GL dialects; the #version line (and ES precision) is added at load.
// What is the same over a face is worked out at its corners: the meshes are flat-shaded (each
// face has its own vertices), so the moon and the sky light a face evenly and the corners say
// exactly what each pixel would. Colour and emission come from the material's uniforms (the
// vertex colour, when a mesh has one, tints it).
const char* kVertexShader = R"(
in vec3 a_position;
in vec3 a_normal;
in vec4 a_color;
in vec3 a_emissive;
uniform mat4 u_view_proj;
uniform mat4 u_model;
uniform mat4 u_normal_model;
uniform vec4 u_base_color;
uniform vec3 u_emissive;
uniform vec3 u_camera;
uniform vec3 u_moon_direction;
uniform vec3 u_moon_color;
uniform vec3 u_ambient;
uniform int u_double_sided;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_albedo;
out vec3 v_lit;
void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  vec3 n = normalize((u_normal_model * vec4(a_normal, 0.0)).xyz);
  // A two-sided face is lit on the side the camera sees: on a flat face that is the same side
  // at every corner.
  vec3 seen = n;
  if (u_double_sided == 1 && dot(n, u_camera - world.xyz) < 0.0) seen = -n;
  vec4 albedo = u_base_color * a_color;
  float moon = max(dot(seen, -u_moon_direction), 0.0);
  // The sky lights what faces up more than what faces the ground.
  float sky = 0.65 + 0.35 * seen.y;
  v_lit = albedo.rgb * (u_moon_color * moon + u_ambient * sky) + u_emissive + a_emissive;
  v_albedo = albedo;
  v_normal = n;
  v_world = world.xyz;
  gl_Position = u_view_proj * world;
}
)";

// Compiled once per number of lights (LIGHTS, 0..8, defined at load), so the loop unrolls and a
// draw that no lamp reaches pays for none. The lamps stay per pixel: their pools are smaller
// than the road's triangles. Colours are linear until the end, where they go to the screen's
// gamma (1/2.2, by a fit of square roots within one 8-bit step of pow, at a fraction of its
// cost); the fog colour is the sky's as the clear shows it, so far things melt into it.
const char* kFragmentShader = R"(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_albedo;
in vec3 v_lit;
uniform vec3 u_camera;
uniform vec3 u_fog_color;
uniform vec2 u_fog;
#if LIGHTS > 0
uniform int u_double_sided;
uniform vec3 u_light_position[LIGHTS];
uniform vec3 u_light_color[LIGHTS];
uniform float u_light_inverse_range[LIGHTS];
#endif
out vec4 o_color;
void main() {
  vec3 lit = v_lit;
#if LIGHTS > 0
  vec3 n = normalize(v_normal);
  if (u_double_sided == 1 && !gl_FrontFacing) n = -n;
  vec3 light = vec3(0.0);
  for (int i = 0; i < LIGHTS; ++i) {
    vec3 to = u_light_position[i] - v_world;
    float d2 = max(dot(to, to), 1e-6);
    float inverse = inversesqrt(d2);
    float fade = clamp(1.0 - d2 * inverse * u_light_inverse_range[i], 0.0, 1.0);
    light += u_light_color[i] * (fade * fade * max(dot(n, to) * inverse, 0.0));
  }
  lit += v_albedo.rgb * light;
#endif
  lit = clamp(lit, 0.0, 1.0);
  vec3 root = sqrt(lit);
  vec3 shown = 0.9550331 * root + 0.0955068 * sqrt(root) - 0.0511598 * lit;
  vec3 away = v_world - u_camera;
  float fog = clamp(sqrt(dot(away, away)) * u_fog.x + u_fog.y, 0.0, 1.0);
  o_color = vec4(mix(shown, u_fog_color, fog), v_albedo.a);
}
)";

// The static batch comes lit, in the screen's colours: left is the fog, which follows the camera.
// Per vertex: the batch's faces are cut small where the lamps light them, and far faces are in
// the fog's even part. On a software rasterizer the pixels are the cost, so they do no sums.
const char* kBatchVertexShader = R"(
in vec3 a_position;
in vec4 a_color;
uniform mat4 u_view_proj;
uniform vec3 u_camera;
uniform vec3 u_fog_color;
uniform vec2 u_fog;
out vec3 v_color;
void main() {
  vec3 away = a_position - u_camera;
  float fog = clamp(sqrt(dot(away, away)) * u_fog.x + u_fog.y, 0.0, 1.0);
  v_color = mix(a_color.rgb, u_fog_color, fog);
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
)";

const char* kBatchFragmentShader = R"(
in vec3 v_color;
out vec4 o_color;
void main() { o_color = vec4(v_color, 1.0); }
)";

enum Attribute : GLuint { kPosition, kNormal, kColor, kEmissive };

constexpr int kMaxLights = 8;


// Meshes not drawn for this many frames give their buffers back.
constexpr uint64_t kMeshKeepFrames = 600;

struct GpuPart {
  GLuint vao = 0, vertices = 0, indices = 0, colors = 0;
  GLsizei count = 0;
  Material material;
};

struct GpuMesh {
  std::weak_ptr<const Mesh> source;
  std::vector<GpuPart> parts;
  Bounds bounds;  // in the mesh's own space
  bool see_through = false;  // a part is: the batch does not draw it
  uint64_t used = 0;
};

void release(GpuMesh& g) {
  for (GpuPart& p : g.parts) {
    glDeleteBuffers(1, &p.vertices);
    glDeleteBuffers(1, &p.indices);
    if (p.colors) glDeleteBuffers(1, &p.colors);
    glDeleteVertexArrays(1, &p.vao);
  }
  g.parts.clear();
}

// Positions and normals interleaved, colours beside them when the part has any.
GpuPart upload(const MeshPart& part) {
  GpuPart g;
  g.material = part.material;
  g.count = static_cast<GLsizei>(part.indices.size());
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  std::vector<float> interleaved;
  interleaved.reserve(part.positions.size() * 6);
  for (size_t i = 0; i < part.positions.size(); ++i) {
    const Vec3 p = part.positions[i];
    const Vec3 n = i < part.normals.size() ? part.normals[i] : Vec3{0, 1, 0};
    interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
  }
  glGenBuffers(1, &g.vertices);
  glBindBuffer(GL_ARRAY_BUFFER, g.vertices);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)),
               interleaved.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(kPosition);
  glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(kNormal);
  glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<const void*>(3 * sizeof(float)));
  if (!part.colors.empty() && part.colors.size() == part.positions.size()) {
    glGenBuffers(1, &g.colors);
    glBindBuffer(GL_ARRAY_BUFFER, g.colors);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(part.colors.size() * sizeof(Color)),
                 part.colors.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(kColor);
    glVertexAttribPointer(kColor, 4, GL_FLOAT, GL_FALSE, sizeof(Color), nullptr);
  } else {
    glDisableVertexAttribArray(kColor);
  }
  glDisableVertexAttribArray(kEmissive);
  glGenBuffers(1, &g.indices);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(part.indices.size() * sizeof(uint32_t)),
               part.indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  return g;
}

// The six planes of a view-projection matrix; a box wholly outside one of them is not seen.
struct Frustum {
  float planes[6][4];
  explicit Frustum(const Mat4& m) {
    for (int k = 0; k < 3; ++k)
      for (int side = 0; side < 2; ++side) {
        const float sign = side == 0 ? 1.0f : -1.0f;
        for (int c = 0; c < 4; ++c) planes[k * 2 + side][c] = m(3, c) + sign * m(k, c);
      }
  }
  bool sees(const Bounds& b) const {
    if (b.empty()) return false;
    for (const auto& p : planes) {
      const float far = p[0] * (p[0] > 0 ? b.max.x : b.min.x) + p[1] * (p[1] > 0 ? b.max.y : b.min.y) +
                        p[2] * (p[2] > 0 ? b.max.z : b.min.z) + p[3];
      if (far < 0) return false;
    }
    return true;
  }
};

struct Program {
  GLuint id = 0;
  GLint u_view_proj = -1, u_model = -1, u_normal_model = -1, u_base_color = -1, u_emissive = -1,
        u_camera = -1, u_moon_direction = -1, u_moon_color = -1, u_ambient = -1, u_fog_color = -1,
        u_fog = -1, u_double_sided = -1, u_light_position = -1, u_light_color = -1,
        u_light_inverse_range = -1;
  uint64_t frame = 0;  // the frame whose camera, moon and fog it was last given
};

struct BatchProgram {
  GLuint id = 0;
  GLint u_view_proj = -1, u_camera = -1, u_fog_color = -1, u_fog = -1;
};

// The lights of this frame, nearest the camera first.
struct FrameLight {
  Vec3 position;
  float range;
  Vec3 color;  // times the intensity
};

}  // namespace

struct WorldRenderer::Impl {
  Program programs[kMaxLights + 1];
  BatchProgram batch_program;
  bool gles = false;
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  uint64_t frame = 0;
  const Camera* camera = nullptr;

  StaticBatch batch;
  BakedBatch baked;
  BakeLight baked_light, light_now;
  GLuint batch_vao = 0, batch_vertices = 0, batch_indices = 0;

  struct Draw {
    const GpuPart* part;
    Mat4 model, normal_model;
    float distance;            // from the camera, for the order
    int lights;
    uint8_t light[kMaxLights];  // places in `lights`
  };
  std::vector<Draw> opaque, see_through;
  // The batch's groups in view, near first, and what one multi-draw of them takes.
  std::vector<std::pair<float, const BatchGroup*>> cells;
  std::vector<GLsizei> cell_counts;
  std::vector<const void*> cell_offsets;
  std::vector<FrameLight> lights;
  std::vector<const MeshRenderer*> drawable;
  std::vector<const PointLight*> point_lights;
  std::unique_ptr<EffectsRenderer> effects;

  ~Impl() {
    for (auto& [key, g] : meshes) release(g);
    for (Program& p : programs)
      if (p.id) glDeleteProgram(p.id);
    if (batch_program.id) glDeleteProgram(batch_program.id);
    if (batch_vertices) glDeleteBuffers(1, &batch_vertices);
    if (batch_indices) glDeleteBuffers(1, &batch_indices);
    if (batch_vao) glDeleteVertexArrays(1, &batch_vao);
  }

  GpuMesh& gpu(const std::shared_ptr<const Mesh>& mesh) {
    GpuMesh& g = meshes[mesh.get()];
    // Same address, other mesh: the old one was freed and this one took its place.
    if (g.source.lock() != mesh) {
      release(g);
      g.source = mesh;
      g.bounds = {};
      g.see_through = false;
      for (const MeshPart& p : mesh->parts) {
        if (p.indices.empty()) continue;
        g.parts.push_back(upload(p));
        g.see_through = g.see_through || p.material.base_color.a < 1;
        for (Vec3 v : p.positions) g.bounds.add(v);
      }
    }
    g.used = frame;
    return g;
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

  void upload_batch() {
    if (!batch_vao) {
      glGenVertexArrays(1, &batch_vao);
      glGenBuffers(1, &batch_vertices);
      glGenBuffers(1, &batch_indices);
      glBindVertexArray(batch_vao);
      glBindBuffer(GL_ARRAY_BUFFER, batch_vertices);
      glEnableVertexAttribArray(kPosition);
      glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(BakedVertex),
                            reinterpret_cast<const void*>(offsetof(BakedVertex, position)));
      glEnableVertexAttribArray(kColor);
      glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BakedVertex),
                            reinterpret_cast<const void*>(offsetof(BakedVertex, color)));
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batch_indices);
    }
    glBindVertexArray(batch_vao);
    glBindBuffer(GL_ARRAY_BUFFER, batch_vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(baked.vertices.size() * sizeof(BakedVertex)),
                 baked.vertices.data(), GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(baked.indices.size() * sizeof(uint32_t)),
                 baked.indices.data(), GL_STATIC_DRAW);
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

  // The lights that reach a box, nearest the camera first, at most kMaxLights.
  void choose_lights(Draw& d, const Bounds& b) const {
    d.lights = 0;
    for (size_t i = 0; i < lights.size() && d.lights < kMaxLights; ++i)
      if (b.distance_to(lights[i].position) < lights[i].range) d.light[d.lights++] = static_cast<uint8_t>(i);
  }

  void begin(Program& p, const WorldLight& light) {
    glUseProgram(p.id);
    if (p.frame == frame) return;
    p.frame = frame;
    const Vec3 eye = camera->object().position();
    const Vec3 moon = light.moon_direction.normalized();
    const float span = 1 / std::max(light.fog_end - light.fog_start, 0.001f);
    glUniformMatrix4fv(p.u_view_proj, 1, GL_FALSE, camera->view_projection_matrix().data());
    glUniform3f(p.u_camera, eye.x, eye.y, eye.z);
    glUniform3f(p.u_moon_direction, moon.x, moon.y, moon.z);
    glUniform3f(p.u_moon_color, light.moon_color.r, light.moon_color.g, light.moon_color.b);
    glUniform3f(p.u_ambient, light.ambient.r, light.ambient.g, light.ambient.b);
    glUniform3f(p.u_fog_color, light.fog_color.r, light.fog_color.g, light.fog_color.b);
    glUniform2f(p.u_fog, span, -light.fog_start * span);
  }

  void draw(const Draw& d, const WorldLight& light) {
    Program& p = programs[d.lights];
    begin(p, light);
    if (d.lights > 0) {
      float positions[kMaxLights * 3], colors[kMaxLights * 3], inverse_ranges[kMaxLights];
      for (int i = 0; i < d.lights; ++i) {
        const FrameLight& l = lights[d.light[i]];
        positions[i * 3] = l.position.x, positions[i * 3 + 1] = l.position.y, positions[i * 3 + 2] = l.position.z;
        colors[i * 3] = l.color.x, colors[i * 3 + 1] = l.color.y, colors[i * 3 + 2] = l.color.z;
        inverse_ranges[i] = 1 / l.range;
      }
      glUniform3fv(p.u_light_position, d.lights, positions);
      glUniform3fv(p.u_light_color, d.lights, colors);
      glUniform1fv(p.u_light_inverse_range, d.lights, inverse_ranges);
    }
    glUniformMatrix4fv(p.u_model, 1, GL_FALSE, d.model.data());
    glUniformMatrix4fv(p.u_normal_model, 1, GL_FALSE, d.normal_model.data());
    const Material& m = d.part->material;
    glUniform1i(p.u_double_sided, m.double_sided ? 1 : 0);
    if (m.double_sided)
      glDisable(GL_CULL_FACE);
    else
      glEnable(GL_CULL_FACE);
    glUniform4f(p.u_base_color, m.base_color.r, m.base_color.g, m.base_color.b, m.base_color.a);
    glUniform3f(p.u_emissive, m.emissive.x, m.emissive.y, m.emissive.z);
    glBindVertexArray(d.part->vao);
    // Parts without colours read white from the attribute's constant value, and every part
    // reads no emission from its own (the material's comes as a uniform).
    if (!d.part->colors) glVertexAttrib4f(kColor, 1, 1, 1, 1);
    glVertexAttrib3f(kEmissive, 0, 0, 0);
    glDrawElements(GL_TRIANGLES, d.part->count, GL_UNSIGNED_INT, nullptr);
  }

  // The batch's cells in view in one call (a loop on ES, which has no multi-draw): no state
  // changes between them, and near first so that what they hide fails the depth test early.
  void draw_batch(const WorldLight& light) {
    if (cells.empty()) return;
    std::sort(cells.begin(), cells.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const BatchProgram& p = batch_program;
    const Vec3 eye = camera->object().position();
    const float span = 1 / std::max(light.fog_end - light.fog_start, 0.001f);
    glUseProgram(p.id);
    glUniformMatrix4fv(p.u_view_proj, 1, GL_FALSE, camera->view_projection_matrix().data());
    glUniform3f(p.u_camera, eye.x, eye.y, eye.z);
    glUniform3f(p.u_fog_color, light.fog_color.r, light.fog_color.g, light.fog_color.b);
    glUniform2f(p.u_fog, span, -light.fog_start * span);
    glEnable(GL_CULL_FACE);
    glBindVertexArray(batch_vao);
    cell_counts.clear();
    cell_offsets.clear();
    for (const auto& [distance, g] : cells) {
      cell_counts.push_back(static_cast<GLsizei>(g->count));
      cell_offsets.push_back(reinterpret_cast<const void*>(static_cast<uintptr_t>(g->first) * sizeof(uint32_t)));
    }
    if (gles) {
      for (size_t i = 0; i < cell_counts.size(); ++i)
        glDrawElements(GL_TRIANGLES, cell_counts[i], GL_UNSIGNED_INT, cell_offsets[i]);
    } else {
      glMultiDrawElements(GL_TRIANGLES, cell_counts.data(), GL_UNSIGNED_INT, cell_offsets.data(),
                          static_cast<GLsizei>(cell_counts.size()));
    }
  }
};

WorldRenderer::WorldRenderer() : impl_(std::make_unique<Impl>()) {}
WorldRenderer::~WorldRenderer() = default;

Result<std::unique_ptr<WorldRenderer>> WorldRenderer::create(bool gles) {
  using R = Result<std::unique_ptr<WorldRenderer>>;
  std::unique_ptr<WorldRenderer> r(new WorldRenderer());
  Impl& m = *r->impl_;
  m.gles = gles;
  const std::string head = shader_head(gles);
  for (int lights = 0; lights <= kMaxLights; ++lights) {
    const std::string defines = head + "#define LIGHTS " + std::to_string(lights) + "\n";
    auto program = link_program(defines + kVertexShader, defines + kFragmentShader,
                                {{kPosition, "a_position"}, {kNormal, "a_normal"}, {kColor, "a_color"},
                                 {kEmissive, "a_emissive"}});
    if (!program) return R::Error("world pass (" + std::to_string(lights) + " lights): " + program.reason());
    Program& p = m.programs[lights];
    p.id = *program;
    auto uniform = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.u_view_proj = uniform("u_view_proj");
    p.u_model = uniform("u_model");
    p.u_normal_model = uniform("u_normal_model");
    p.u_base_color = uniform("u_base_color");
    p.u_emissive = uniform("u_emissive");
    p.u_camera = uniform("u_camera");
    p.u_moon_direction = uniform("u_moon_direction");
    p.u_moon_color = uniform("u_moon_color");
    p.u_ambient = uniform("u_ambient");
    p.u_fog_color = uniform("u_fog_color");
    p.u_fog = uniform("u_fog");
    p.u_double_sided = uniform("u_double_sided");
    p.u_light_position = uniform("u_light_position");
    p.u_light_color = uniform("u_light_color");
    p.u_light_inverse_range = uniform("u_light_inverse_range");
  }
  auto batch = link_program(head + kBatchVertexShader, head + kBatchFragmentShader,
                            {{kPosition, "a_position"}, {kColor, "a_color"}});
  if (!batch) return R::Error("world pass (static batch): " + batch.reason());
  BatchProgram& b = m.batch_program;
  b.id = *batch;
  b.u_view_proj = glGetUniformLocation(b.id, "u_view_proj");
  b.u_camera = glGetUniformLocation(b.id, "u_camera");
  b.u_fog_color = glGetUniformLocation(b.id, "u_fog_color");
  b.u_fog = glGetUniformLocation(b.id, "u_fog");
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
    for (const BatchGroup& g : m.baked.groups)
      if (!faces_away(g, eye) && frustum.sees(g.bounds)) m.cells.emplace_back(g.bounds.distance_to(eye), &g);
    for (const MeshRenderer* r : m.drawable) {
      const bool batched = m.batch.contains(*r);
      if (batched && !Impl::batch_see_through(*r->mesh)) continue;
      GpuMesh& g = m.gpu(r->mesh);
      const Mat4 model = model_matrix(r->object());
      const Bounds bounds = g.bounds.transformed(model);
      if (!frustum.sees(bounds)) continue;
      Impl::Draw d{nullptr, model, normal_matrix(r->object()), 0, 0, {}};
      m.choose_lights(d, bounds);
      for (const GpuPart& p : g.parts) {
        const bool see_through = p.material.base_color.a < 1;
        if (batched && !see_through) continue;
        d.part = &p;
        // Far see-through things first, so that the nearer ones blend over them.
        d.distance = see_through ? (bounds.center() - eye).length() : bounds.distance_to(eye);
        (see_through ? m.see_through : m.opaque).push_back(d);
      }
    }
  }
  if (!m.opaque.empty() || !m.see_through.empty() || !m.cells.empty()) {
    // Near things first: what they hide fails the depth test before it is shaded. Stable, so
    // the parts of one mesh keep their order and a decal stays over the face it lies on. The
    // moving meshes go before the batch: they are mostly the near ones (the gun, the zombies).
    std::stable_sort(m.opaque.begin(), m.opaque.end(),
              [](const Impl::Draw& a, const Impl::Draw& b) { return a.distance < b.distance; });
    std::stable_sort(m.see_through.begin(), m.see_through.end(),
                     [](const Impl::Draw& a, const Impl::Draw& b) { return a.distance > b.distance; });
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The models' front faces wind clockwise on screen (they are mirrored from glTF on load).
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    for (const auto& d : m.opaque) m.draw(d, light);
    m.draw_batch(light);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const auto& d : m.see_through) m.draw(d, light);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
  }
  if (m.camera && width > 0 && height > 0) m.effects->render(engine, *m.camera);
  m.forget_unused();
}

}  // namespace ud
