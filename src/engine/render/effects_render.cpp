// The effects pass: quads for the lines and particles, built on the CPU each frame into one
// streamed buffer, drawn in at most two calls over a shared index buffer.
#include "engine/render/effects_render.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/scene/effects.h"
#include "engine/render/gl_program.h"
#include "engine/render/shaders.h"

namespace ud {
namespace {

const char* kVertexShader = shaders::kEffectsVert;

// A solid core fading to nothing at the rim: round particles, lines with soft sides.
const char* kFragmentShader = shaders::kEffectsFrag;

// The values are the attribute locations: create binds the shader names to them when linking and
// then points the vertex array at the same numbers, so the two uses must agree.
enum Attribute : GLuint { kPosition, kColor, kCorner };

// across and along are half extents. The corners run round the rim, which the index pattern 0 1 2,
// 0 2 3 relies on: around the origin, across (1, 0, 0) and along (0, 2, 0) give (-1, -2), (1, -2),
// (1, 2), (-1, 2) in x and y.
void corners(EffectVertex* out, Vec3 centre, Vec3 across, Vec3 along, Color c, bool line) {
  const Vec3 at[4] = {centre - across - along, centre + across - along, centre + across + along,
                      centre - across + along};
  // A line is soft across its width only; a particle all round.
  const float u[4] = {-1, 1, 1, -1}, v[4] = {-1, -1, 1, 1};
  for (int k = 0; k < 4; ++k)
    out[k] = {at[k].x, at[k].y, at[k].z, c.r, c.g, c.b, c.a, u[k], line ? 0.0f : v[k]};
}

}  // namespace

// The lists in out are emptied before anything can return, so an engine without effect lists
// leaves no quads of the last frame behind. Clearing keeps their memory for the next frame.
void build_effect_quads(const Engine& engine, const Camera& camera, EffectQuads& out) {
  out.alpha.clear();
  out.additive.clear();
  out.sorting.clear();
  const EffectLists* lists = effect_lists(engine);
  if (!lists) return;
  const SceneObject& eye_object = camera.object();
  const Vec3 eye = eye_object.position();
  const Vec3 right = eye_object.right(), up = eye_object.up(), forward = eye_object.forward();
  // Additive quads go straight to their list, since a sum comes out the same in any order. The
  // others wait in sorting with their depth.
  auto add = [&](EffectBlend blend, Vec3 centre, Vec3 across, Vec3 along, Color c, bool line) {
    if (blend == EffectBlend::Additive) {
      out.additive.resize(out.additive.size() + 4);
      corners(&out.additive[out.additive.size() - 4], centre, across, along, c, line);
    } else {
      // The distance is measured along the view direction, not straight to the eye, and is
      // negative behind it.
      out.sorting.push_back({Vec3::dot(centre - eye, forward), {}});
      corners(out.sorting.back().corners, centre, across, along, c, line);
    }
  };

  for (const LineRenderer* l : lists->lines) {
    const float half = l->width() / 2;
    const Color c = l->color();
    if (half <= 0 || c.a <= 0) continue;
    const Vec3 a = l->position(0), b = l->position(1);
    const Vec3 middle = (a + b) * 0.5f;
    // Turned about its own axis to face the eye; seen end on, it shows its width sideways.
    Vec3 across = Vec3::cross(b - a, eye - middle);
    const float length = across.length();
    // The cross product's length depends on the line's length and the eye's distance, so it is
    // scaled to half the width: with half 0.1 and length 4 the factor is 0.025. The threshold
    // keeps a line pointing at the eye, or one of no length, from dividing by almost zero.
    across = length > 1e-9f ? across * (half / length) : right * half;
    add(l->blend, middle, across, (b - a) * 0.5f, c, true);
  }

  for (const ParticleEffect* e : lists->particles) {
    const ParticleSettings& s = e->settings();
    for (const Particle& p : e->particles()) {
      const float half = e->size_of(p) / 2;
      const Color c = e->color_of(p);
      if (half <= 0 || c.a <= 0) continue;
      // The camera's own right and up keep each particle square to the view, whatever way its
      // object is turned.
      add(s.blend, e->world_position(p), right * half, up * half, c, false);
    }
  }

  // Depth along the view, far first, so the nearer ones cover them.
  std::sort(out.sorting.begin(), out.sorting.end(),
            [](const EffectQuads::Far& a, const EffectQuads::Far& b) { return a.distance > b.distance; });
  out.alpha.reserve(out.sorting.size() * 4);
  for (const EffectQuads::Far& f : out.sorting) out.alpha.insert(out.alpha.end(), f.corners, f.corners + 4);
}

struct EffectsRenderer::Impl {
  GLuint program = 0, vao = 0, vertices = 0, indices = 0;
  GLint u_view_proj = -1;
  size_t index_quads = 0;  // quads the index buffer covers
  EffectQuads quads;
  std::vector<EffectVertex> all;

  // Zero marks an object never made, so a create that fails halfway cleans up through here too.
  // The GL context must still be current.
  ~Impl() {
    if (indices) glDeleteBuffers(1, &indices);
    if (vertices) glDeleteBuffers(1, &vertices);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (program) glDeleteProgram(program);
  }

  // Two triangles a quad, the same for every frame: grown, never rebuilt per frame.
  void cover(size_t quads_needed) {
    // Call this with the vertex array bound: the upload goes to the element buffer that array
    // holds.
    if (quads_needed <= index_quads) return;
    // At least doubling keeps regrowth rare: from 256 quads, a need for 300 makes room for 512,
    // and a need for 600 for exactly 600.
    size_t n = std::max<size_t>(quads_needed, index_quads * 2);
    n = std::max<size_t>(n, 256);
    std::vector<uint32_t> idx;
    idx.reserve(n * 6);
    for (uint32_t q = 0; q < n; ++q)
      for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(q * 4 + k);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    index_quads = n;
  }
};

EffectsRenderer::EffectsRenderer() : impl_(std::make_unique<Impl>()) {}
EffectsRenderer::~EffectsRenderer() = default;

Result<std::unique_ptr<EffectsRenderer>> EffectsRenderer::create(bool gles) {
  using R = Result<std::unique_ptr<EffectsRenderer>>;
  std::unique_ptr<EffectsRenderer> r(new EffectsRenderer());
  Impl& m = *r->impl_;
  const std::string head = shader_head(gles);
  auto program = link_program(head + kVertexShader, head + kFragmentShader,
                              {{kPosition, "a_position"}, {kColor, "a_color"}, {kCorner, "a_corner"}});
  if (!program) return R::Error("effects pass: " + program.reason());
  m.program = *program;
  m.u_view_proj = glGetUniformLocation(m.program, "u_view_proj");
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vertices);
  glGenBuffers(1, &m.indices);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vertices);
  auto attribute = [](GLuint index, int count, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, sizeof(EffectVertex), reinterpret_cast<const void*>(offset));
  };
  attribute(kPosition, 3, offsetof(EffectVertex, x));
  attribute(kColor, 4, offsetof(EffectVertex, r));
  attribute(kCorner, 2, offsetof(EffectVertex, u));
  // The vertex array remembers this binding, so it is made while the array is bound, and render
  // gets the indices back by binding the array alone.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices);
  glBindVertexArray(0);
  if (GLenum e = glGetError(); e != GL_NO_ERROR)
    return R::Error("setting up the effects pass failed with GL error " + std::to_string(e));
  return r;
}

void EffectsRenderer::render(const Engine& engine, const Camera& camera) {
  Impl& m = *impl_;
  build_effect_quads(engine, camera, m.quads);
  const size_t alpha_quads = m.quads.alpha.size() / 4, additive_quads = m.quads.additive.size() / 4;
  // Nothing to draw leaves the GL state untouched.
  if (alpha_quads + additive_quads == 0) return;
  // One upload for both groups: the see-through ones first.
  m.all.clear();
  m.all.insert(m.all.end(), m.quads.alpha.begin(), m.quads.alpha.end());
  m.all.insert(m.all.end(), m.quads.additive.begin(), m.quads.additive.end());

  glUseProgram(m.program);
  glUniformMatrix4fv(m.u_view_proj, 1, GL_FALSE, camera.view_projection_matrix().data());
  glBindVertexArray(m.vao);
  // The array buffer binding is not part of the vertex array, so the upload needs it set here.
  glBindBuffer(GL_ARRAY_BUFFER, m.vertices);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.all.size() * sizeof(EffectVertex)), m.all.data(),
               GL_STREAM_DRAW);
  m.cover(alpha_quads + additive_quads);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Quads are hidden by nearer solid things but write no depth, so they cannot cut holes in one
  // another.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  if (alpha_quads > 0) {
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(alpha_quads * 6), GL_UNSIGNED_INT, nullptr);
  }
  if (additive_quads > 0) {
    // Adds the colour weighted by its alpha and leaves the target's alpha as it was.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    // The last argument is a byte offset past the see-through quads' indices: after 10 of them it
    // is 10 * 6 * 4 = 240, where the indices start at vertex 40, the first additive one.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(additive_quads * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(alpha_quads * 6 * sizeof(uint32_t)));
  }
  glBindVertexArray(0);
  // Depth writes must come back on, as a later depth clear obeys this mask too.
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace ud
