// The world pass: meshes uploaded once per mesh and kept while they are drawn, then each live
// mesh renderer drawn with the camera's matrices, moonlight, sky light, emission and fog.
#include "engine/world_render.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/camera.h"
#include "platform/matrix.h"
#include "platform/model.h"

namespace ud {
namespace {

// Written once for both GL dialects; the #version line (and ES precision) is added at load.
const char* kVertexShader = R"(
in vec3 a_position;
in vec3 a_normal;
in vec4 a_color;
uniform mat4 u_view_proj;
uniform mat4 u_model;
uniform mat4 u_normal_model;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = (u_normal_model * vec4(a_normal, 0.0)).xyz;
  v_color = a_color;
  gl_Position = u_view_proj * world;
}
)";

// Colours are linear until the end, where they go to the screen's gamma; the fog colour is
// the sky's as the clear shows it, so far things melt into it.
const char* kFragmentShader = R"(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
uniform vec4 u_base_color;
uniform vec3 u_emissive;
uniform vec3 u_camera;
uniform vec3 u_moon_direction;
uniform vec3 u_moon_color;
uniform vec3 u_ambient;
uniform vec3 u_fog_color;
uniform vec2 u_fog_range;
uniform int u_double_sided;
uniform int u_light_count;
uniform vec3 u_light_position[8];
uniform vec3 u_light_color[8];
uniform float u_light_range[8];
out vec4 o_color;
void main() {
  vec3 n = normalize(v_normal);
  if (u_double_sided == 1 && !gl_FrontFacing) n = -n;
  vec4 albedo = u_base_color * v_color;
  float moon = max(dot(n, -u_moon_direction), 0.0);
  // The sky lights what faces up more than what faces the ground.
  float sky = 0.65 + 0.35 * n.y;
  vec3 light = u_moon_color * moon + u_ambient * sky;
  for (int i = 0; i < u_light_count; ++i) {
    vec3 to = u_light_position[i] - v_world;
    float d = length(to);
    float fade = clamp(1.0 - d / u_light_range[i], 0.0, 1.0);
    light += u_light_color[i] * fade * fade * max(dot(n, to / max(d, 0.001)), 0.0);
  }
  vec3 lit = albedo.rgb * light + u_emissive;
  vec3 shown = pow(clamp(lit, 0.0, 1.0), vec3(1.0 / 2.2));
  float d = distance(v_world, u_camera);
  float fog = clamp((d - u_fog_range.x) / max(u_fog_range.y - u_fog_range.x, 0.001), 0.0, 1.0);
  o_color = vec4(mix(shown, u_fog_color, fog), albedo.a);
}
)";

enum Attribute : GLuint { kPosition, kNormal, kColor };

GLuint compile(GLenum type, const std::string& source, std::string& error) {
  GLuint s = glCreateShader(type);
  const char* src = source.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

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
  glGenBuffers(1, &g.indices);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(part.indices.size() * sizeof(uint32_t)),
               part.indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  return g;
}

}  // namespace

struct WorldRenderer::Impl {
  GLuint program = 0;
  GLint u_view_proj = -1, u_model = -1, u_normal_model = -1, u_base_color = -1, u_emissive = -1,
        u_camera = -1, u_moon_direction = -1, u_moon_color = -1, u_ambient = -1, u_fog_color = -1,
        u_fog_range = -1, u_double_sided = -1, u_light_count = -1, u_light_position = -1,
        u_light_color = -1, u_light_range = -1;
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  uint64_t frame = 0;
  const Camera* camera = nullptr;

  struct Draw {
    const GpuPart* part;
    Mat4 model;
    Mat4 normal_model;
  };
  std::vector<Draw> opaque, see_through;

  ~Impl() {
    for (auto& [key, g] : meshes) release(g);
    if (program) glDeleteProgram(program);
  }

  GpuMesh& gpu(const std::shared_ptr<const Mesh>& mesh) {
    GpuMesh& g = meshes[mesh.get()];
    // Same address, other mesh: the old one was freed and this one took its place.
    if (g.source.lock() != mesh) {
      release(g);
      g.source = mesh;
      for (const MeshPart& p : mesh->parts)
        if (!p.indices.empty()) g.parts.push_back(upload(p));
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

  void draw(const Draw& d) {
    const Material& m = d.part->material;
    glUniformMatrix4fv(u_model, 1, GL_FALSE, d.model.data());
    glUniformMatrix4fv(u_normal_model, 1, GL_FALSE, d.normal_model.data());
    glUniform4f(u_base_color, m.base_color.r, m.base_color.g, m.base_color.b, m.base_color.a);
    glUniform3f(u_emissive, m.emissive.x, m.emissive.y, m.emissive.z);
    glUniform1i(u_double_sided, m.double_sided ? 1 : 0);
    if (m.double_sided)
      glDisable(GL_CULL_FACE);
    else
      glEnable(GL_CULL_FACE);
    glBindVertexArray(d.part->vao);
    // Parts without colours read white from the attribute's constant value.
    if (!d.part->colors) glVertexAttrib4f(kColor, 1, 1, 1, 1);
    glDrawElements(GL_TRIANGLES, d.part->count, GL_UNSIGNED_INT, nullptr);
  }
};

WorldRenderer::WorldRenderer() : impl_(std::make_unique<Impl>()) {}
WorldRenderer::~WorldRenderer() = default;

Result<std::unique_ptr<WorldRenderer>> WorldRenderer::create(bool gles) {
  using R = Result<std::unique_ptr<WorldRenderer>>;
  std::unique_ptr<WorldRenderer> r(new WorldRenderer());
  Impl& m = *r->impl_;
  const std::string head = gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
  std::string error;
  GLuint vs = compile(GL_VERTEX_SHADER, head + kVertexShader, error);
  if (!vs) return R::Error("world vertex shader: " + error);
  GLuint fs = compile(GL_FRAGMENT_SHADER, head + kFragmentShader, error);
  if (!fs) {
    glDeleteShader(vs);
    return R::Error("world fragment shader: " + error);
  }
  m.program = glCreateProgram();
  glAttachShader(m.program, vs);
  glAttachShader(m.program, fs);
  glBindAttribLocation(m.program, kPosition, "a_position");
  glBindAttribLocation(m.program, kNormal, "a_normal");
  glBindAttribLocation(m.program, kColor, "a_color");
  glLinkProgram(m.program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(m.program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(m.program, sizeof log, nullptr, log);
    return R::Error(std::string("world shader program: ") + log);
  }
  auto uniform = [&](const char* name) { return glGetUniformLocation(m.program, name); };
  m.u_view_proj = uniform("u_view_proj");
  m.u_model = uniform("u_model");
  m.u_normal_model = uniform("u_normal_model");
  m.u_base_color = uniform("u_base_color");
  m.u_emissive = uniform("u_emissive");
  m.u_camera = uniform("u_camera");
  m.u_moon_direction = uniform("u_moon_direction");
  m.u_moon_color = uniform("u_moon_color");
  m.u_ambient = uniform("u_ambient");
  m.u_fog_color = uniform("u_fog_color");
  m.u_fog_range = uniform("u_fog_range");
  m.u_double_sided = uniform("u_double_sided");
  m.u_light_count = uniform("u_light_count");
  m.u_light_position = uniform("u_light_position");
  m.u_light_color = uniform("u_light_color");
  m.u_light_range = uniform("u_light_range");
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
  std::vector<SceneObject*> roots = engine.roots();
  std::vector<const PointLight*> lights;
  for (SceneObject* root : roots) {
    if (!root->live()) continue;
    for (Camera* c : root->get_in_children<Camera>())
      if (!m.camera && c->active_and_enabled()) m.camera = c;
    for (PointLight* l : root->get_in_children<PointLight>())
      if (l->active_and_enabled() && l->range > 0) lights.push_back(l);
  }
  if (m.camera && width > 0 && height > 0) {
    for (SceneObject* root : roots) {
      if (!root->live()) continue;
      for (MeshRenderer* r : root->get_in_children<MeshRenderer>()) {
        if (!r->mesh || !r->active_and_enabled()) continue;
        const SceneObject& o = r->object();
        const Vec3 scale = o.world_scale();
        const Mat4 model = Mat4::trs(o.position(), o.rotation(), scale);
        // Normals go through the inverse scale, so a stretched box keeps square normals.
        auto inverse = [](float s) { return std::fabs(s) > 1e-8f ? 1 / s : 0.0f; };
        const Mat4 normal_model =
            Mat4::trs({}, o.rotation(), {inverse(scale.x), inverse(scale.y), inverse(scale.z)});
        for (const GpuPart& p : m.gpu(r->mesh).parts)
          (p.material.base_color.a < 1 ? m.see_through : m.opaque).push_back({&p, model, normal_model});
      }
    }
  }
  if (!m.opaque.empty() || !m.see_through.empty()) {
    const Vec3 eye = m.camera->object().position();
    const Vec3 moon = light.moon_direction.normalized();
    glUseProgram(m.program);
    glUniformMatrix4fv(m.u_view_proj, 1, GL_FALSE, m.camera->view_projection_matrix().data());
    glUniform3f(m.u_camera, eye.x, eye.y, eye.z);
    glUniform3f(m.u_moon_direction, moon.x, moon.y, moon.z);
    glUniform3f(m.u_moon_color, light.moon_color.r, light.moon_color.g, light.moon_color.b);
    glUniform3f(m.u_ambient, light.ambient.r, light.ambient.g, light.ambient.b);
    glUniform3f(m.u_fog_color, light.fog_color.r, light.fog_color.g, light.fog_color.b);
    glUniform2f(m.u_fog_range, light.fog_start, light.fog_end);
    constexpr size_t kMaxLights = 8;
    auto distance = [&](const PointLight* l) { return (l->object().position() - eye).length(); };
    std::sort(lights.begin(), lights.end(),
              [&](const PointLight* a, const PointLight* b) { return distance(a) < distance(b); });
    if (lights.size() > kMaxLights) lights.resize(kMaxLights);
    float positions[kMaxLights * 3] = {}, colors[kMaxLights * 3] = {}, ranges[kMaxLights] = {};
    for (size_t i = 0; i < lights.size(); ++i) {
      const Vec3 p = lights[i]->object().position();
      const PointLight& l = *lights[i];
      positions[i * 3] = p.x, positions[i * 3 + 1] = p.y, positions[i * 3 + 2] = p.z;
      colors[i * 3] = l.color.r * l.intensity, colors[i * 3 + 1] = l.color.g * l.intensity,
                 colors[i * 3 + 2] = l.color.b * l.intensity;
      ranges[i] = l.range;
    }
    glUniform1i(m.u_light_count, static_cast<GLint>(lights.size()));
    glUniform3fv(m.u_light_position, kMaxLights, positions);
    glUniform3fv(m.u_light_color, kMaxLights, colors);
    glUniform1fv(m.u_light_range, kMaxLights, ranges);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The models' front faces wind clockwise on screen (they are mirrored from glTF on load).
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    for (const auto& d : m.opaque) m.draw(d);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const auto& d : m.see_through) m.draw(d);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
  }
  m.forget_unused();
}

}  // namespace ud
