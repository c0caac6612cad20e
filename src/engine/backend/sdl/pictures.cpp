// Pictures of models: a scene of their own (the model, a camera that frames it, a key light),
// drawn by the world pass off the screen, in the caller's GL context or in one made for it.
#include <epoxy/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/backend/sdl/gl_driver.h"
#include "engine/render/offscreen.h"
#include "engine/render/world_render.h"
#include "platform/camera.h"
#include "platform/picture.h"

namespace ud {

namespace {

// Samples a pixel along each side, where the driver's framebuffer allows.
constexpr int kSupersample = 4;

// A GL context for the picture: the caller's when one is current, else a hidden window's on
// SDL's offscreen driver (EGL: no display needed), unless SDL_VIDEODRIVER asks for another.
class PictureContext {
 public:
  ~PictureContext() {
    if (gl_) {
      SDL_GL_MakeCurrent(window_, nullptr);
      SDL_GL_DeleteContext(gl_);
    }
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  Status open() {
    if (SDL_GL_GetCurrentContext()) {
      const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
      gles_ = version && std::string(version).rfind("OpenGL ES", 0) == 0;
      return Status::Ok();
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
      const char* asked = SDL_getenv("SDL_VIDEODRIVER");
      if (!asked || !*asked) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
      const bool up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
      // Only for this context: a window opened later picks its driver as if no picture was taken.
      if (!asked || !*asked) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
      if (!up) return Status::Error(std::string("no video driver for offscreen pictures: ") + SDL_GetError());
      video_ = true;
    }
    std::string core_error;
    if (make(false, core_error)) return Status::Ok();
    std::string es_error;
    if (make(true, es_error)) return Status::Ok();
    return Status::Error("no OpenGL 3.3 core context for offscreen pictures (" + core_error + ") nor OpenGL ES 3.0 (" +
                         es_error + ") on SDL's '" +
                         (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") + "' video driver");
  }
  bool gles() const { return gles_; }

 private:
  bool make(bool es, std::string& error) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    if (!window_) window_ = SDL_CreateWindow("picture", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) {
      error = SDL_GetError();
      return false;
    }
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) {
      error = SDL_GetError();
      // The window keeps the profile it was made for on some drivers: the next try makes its own.
      SDL_DestroyWindow(window_);
      window_ = nullptr;
      return false;
    }
    SDL_GL_MakeCurrent(window_, gl_);
    keep_gl_driver_loaded();
    gles_ = es;
    return true;
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  bool video_ = false;
  bool gles_ = false;
};

// The live objects at and below `o`.
void walk(const SceneObject& o, std::vector<const SceneObject*>& out) {
  if (!o.live()) return;
  out.push_back(&o);
  for (const SceneObject* c : o.children()) walk(*c, out);
}

// The world points the shot frames: every vertex of the framed part as the rest pose places it.
std::vector<Vec3> framed_points(const SceneObject& top, const SceneObject* node) {
  std::vector<const SceneObject*> all;
  walk(top, all);
  std::set<const SceneObject*> framed;
  if (node) {
    std::vector<const SceneObject*> below;
    walk(*node, below);
    framed.insert(below.begin(), below.end());
  }
  std::vector<Vec3> points;
  for (const SceneObject* o : all)
    for (const MeshRenderer* r : o->get_all<MeshRenderer>()) {
      if (!r->mesh) continue;
      if (r->skinned()) {
        const std::vector<Mat4>& palette = r->joint_palette();
        for (const MeshPart& part : r->mesh->parts)
          for (size_t v = 0; v < part.positions.size(); ++v) {
            const auto& j = part.joints[v];
            const auto& w = part.weights[v];
            if (node) {
              // The joint that moves the vertex most decides which part it belongs to.
              const size_t most = static_cast<size_t>(std::max_element(w.begin(), w.end()) - w.begin());
              const SceneObject* joint = j[most] < r->joints.size() ? r->joints[j[most]].get() : nullptr;
              if (!joint || !framed.count(joint)) continue;
            }
            Vec3 p;
            for (size_t k = 0; k < 4; ++k)
              if (w[k] > 0 && j[k] < palette.size()) p += palette[j[k]].transform_point(part.positions[v]) * w[k];
            points.push_back(p);
          }
      } else if (!node || framed.count(o)) {
        for (const MeshPart& part : r->mesh->parts)
          for (const Vec3& p : part.positions) points.push_back(o->transform_point(p));
      }
    }
  return points;
}

// Where the camera stands and how deep the framed part lies before it.
struct Framing {
  Vec3 eye;
  float nearest = 0, furthest = 0;
};

// A camera turned as asked, moved back until every point lies inside the margins and its centre
// on the picture's centre. The field of view is narrow, so a few rounds settle it.
Framing frame(const std::vector<Vec3>& points, Quat turn, float fov, float aspect, float margin) {
  const Vec3 right = turn * Vec3{1, 0, 0}, up = turn * Vec3{0, 1, 0}, forward = turn * Vec3{0, 0, 1};
  const float ty = std::tan(fov * 0.5f * kDegreesToRadians) * (1 - 2 * margin);
  const float tx = std::tan(fov * 0.5f * kDegreesToRadians) * aspect * (1 - 2 * margin);
  Vec3 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  Vec3 hi = -lo;
  for (const Vec3& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  Vec3 centre = (lo + hi) * 0.5f;
  Framing f;
  for (int round = 0; round < 6; ++round) {
    float distance = 0;
    for (const Vec3& p : points) {
      const Vec3 d = p - centre;
      const float x = Vec3::dot(d, right), y = Vec3::dot(d, up), z = Vec3::dot(d, forward);
      // Every point in front of the camera too, however flat the part.
      distance = std::max({distance, std::fabs(x) / tx - z, std::fabs(y) / ty - z, 1e-4f - z});
    }
    float x0 = std::numeric_limits<float>::max(), x1 = -x0, y0 = x0, y1 = -x0;
    f.nearest = std::numeric_limits<float>::max();
    f.furthest = 0;
    for (const Vec3& p : points) {
      const Vec3 d = p - centre;
      const float depth = distance + Vec3::dot(d, forward);
      const float x = Vec3::dot(d, right) / depth, y = Vec3::dot(d, up) / depth;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      f.nearest = std::min(f.nearest, depth);
      f.furthest = std::max(f.furthest, depth);
    }
    f.eye = centre - forward * distance;
    // Move the point looked at so that the part's picture is centred.
    centre += right * ((x0 + x1) * 0.5f * distance) + up * ((y0 + y1) * 0.5f * distance);
  }
  return f;
}

Status check(const PictureShot& s) {
  auto bad = [](const std::string& what) { return Status::Error("picture shot: " + what); };
  if (s.width < 1 || s.width > 2048 || s.height < 1 || s.height > 2048)
    return bad("size " + std::to_string(s.width) + "x" + std::to_string(s.height) + " is outside 1..2048");
  if (!finite(s.field_of_view) || s.field_of_view < 5 || s.field_of_view > 90)
    return bad("field of view " + std::to_string(s.field_of_view) + " is outside 5..90 degrees");
  if (!finite(s.margin) || s.margin < 0 || s.margin > 0.4f) return bad("margin outside 0..0.4");
  if (!finite(s.camera_euler) || !finite(s.light_direction)) return bad("the camera or light is not finite");
  return Status::Ok();
}

}  // namespace

Result<Picture> render_picture(const Model& model, const PictureShot& shot) {
  using R = Result<Picture>;
  if (Status s = check(shot); !s.ok()) return R(s);
  for (const std::string& name : shot.hidden)
    if (!model.find_node(name)) return R::Error("picture of " + model.name + ": it has no node '" + name + "' to hide");
  if (!shot.node.empty() && !model.find_node(shot.node))
    return R::Error("picture of " + model.name + ": it has no node '" + shot.node + "'");

  // The scene goes before the context, so that nothing of it outlives the GL objects.
  PictureContext context;
  Engine engine;
  SceneObject& top = instantiate_model(engine, model);
  for (const std::string& name : shot.hidden) engine.find(name)->set_active(false);
  const SceneObject* node = shot.node.empty() ? nullptr : engine.find(shot.node);
  const std::vector<Vec3> points = framed_points(top, node);
  if (points.empty())
    return R::Error("picture of " + model.name + ": " + (node ? "node '" + shot.node + "' has" : "it has") +
                    " no mesh to frame");

  if (Status s = context.open(); !s.ok()) return R(s);
  const int side = largest_offscreen_side();
  int supersample = kSupersample;
  while (supersample > 1 && (shot.width * supersample > side || shot.height * supersample > side)) --supersample;
  DisplaySettings& d = engine.display();
  d.width = shot.width * supersample;
  d.height = shot.height * supersample;

  const Quat turn = Quat::euler(shot.camera_euler);
  const float aspect = static_cast<float>(shot.width) / static_cast<float>(shot.height);
  const Framing f = frame(points, turn, shot.field_of_view, aspect, shot.margin);
  SceneObject& eye = engine.create("Picture_Camera");
  auto& camera = eye.add<Camera>();
  camera.set_field_of_view(shot.field_of_view);
  // The whole model, not only the framed part, lies within the planes: depth enough either way.
  const float reach = std::max(f.furthest - f.nearest, 0.01f);
  (void)camera.set_clip_planes(std::max(f.nearest * 0.1f, 0.001f), f.furthest + reach * 10 + 1);
  eye.set_position(f.eye);
  eye.set_rotation(turn);

  auto world = WorldRenderer::create(context.gles());
  if (!world) return R::Error("picture of " + model.name + ": " + world.reason());
  (*world)->light.moon_direction = shot.light_direction;
  (*world)->light.moon_color = shot.light_color;
  (*world)->light.ambient = shot.ambient;
  (*world)->light.fog_color = shot.background;
  (*world)->light.fog_start = 1e7f;
  (*world)->light.fog_end = 2e7f;
  auto picture = render_world_offscreen(engine, **world, shot.width, shot.height, supersample, shot.background);
  world->reset();  // while the context is current
  if (!picture) return R::Error("picture of " + model.name + ": " + picture.reason());
  return picture;
}

}  // namespace ud
