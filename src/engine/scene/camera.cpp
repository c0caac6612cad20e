// The camera: its settings, screen rays and screen points, and the matrices of the world pass.
// Rays and screen points are worked out directly from the view, not through the matrices, so
// that each is the other's exact inverse; the tests hold the matrices to the same numbers.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/camera.h"

namespace ud {
namespace {
constexpr double kDegD = std::numbers::pi / 180.0;

// Rays and screen points are worked out in double: at a narrow zoom one pixel is a hair of a
// degree, and float rounding of the rotation alone would move a point by a visible fraction.
struct D3 {
  double x = 0, y = 0, z = 0;
  D3() = default;
  D3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  explicit D3(Vec3 v) : x(v.x), y(v.y), z(v.z) {}
  D3 operator+(D3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  D3 operator-(D3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  D3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double length() const { return std::sqrt(x * x + y * y + z * z); }
  Vec3 to_float() const { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }
};
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A unit rotation in double, turning vectors as Quat does.
struct DQuat {
  double x = 0, y = 0, z = 0, w = 1;
  explicit DQuat(Quat q) {
    double l = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    if (l > 0) x = q.x / l, y = q.y / l, z = q.z / l, w = q.w / l;
  }
  D3 rotate(D3 v) const { return turn(v, w); }
  // (-q, w) and (q, -w) are the same rotation: the inverse only flips w.
  D3 unrotate(D3 v) const { return turn(v, -w); }

 private:
  // v + 2w (q x v) + 2 q x (q x v)
  D3 turn(D3 v, double ww) const {
    D3 q{x, y, z};
    D3 t = cross(q, v) * 2.0;
    return v + t * ww + cross(q, t);
  }
};

std::string number(float v) {
  std::string s = std::to_string(v);
  // to_string always prints six decimals; a log line reads better without the trailing zeros.
  if (s.find('.') != std::string::npos) {
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  return s;
}
}  // namespace

void Camera::set_field_of_view(float degrees) {
  if (degrees >= 1 && degrees <= 179) {
    fov_ = degrees;
    return;
  }
  std::string where = "camera on '" + object().name() + "': field of view " + number(degrees);
  if (std::isnan(degrees)) {
    log_warning(where + " is not a number; it stays " + number(fov_));
    return;
  }
  fov_ = std::clamp(degrees, 1.0f, 179.0f);
  log_warning(where + " is outside 1..179; clamped to " + number(fov_));
}

Status Camera::set_clip_planes(float near_plane, float far_plane) {
  if (near_plane > 0 && far_plane > near_plane && std::isfinite(far_plane)) {
    near_ = near_plane;
    far_ = far_plane;
    return Status::Ok();
  }
  std::string reason = "camera on '" + object().name() + "': clipping planes " + number(near_plane) +
                       ".." + number(far_plane) + " want 0 < near < far; they stay " + number(near_) +
                       ".." + number(far_);
  log_warning(reason);
  return Status::Error(reason);
}

float Camera::aspect() const {
  const DisplaySettings& d = engine().display();
  return static_cast<float>(d.width) / static_cast<float>(d.height);
}

Ray Camera::screen_point_to_ray(Vec3 screen) const {
  const DisplaySettings& d = engine().display();
  double tan_half = std::tan(static_cast<double>(fov_) * kDegD * 0.5);
  double nx = 2.0 * screen.x / d.width - 1;
  double ny = 2.0 * screen.y / d.height - 1;
  // The point of the view plane at depth 1 that shows at this pixel.
  D3 at_depth_one{nx * tan_half * d.width / d.height, ny * tan_half, 1};
  DQuat rotation(object().rotation());
  D3 turned = rotation.rotate(at_depth_one);
  Ray ray;
  ray.origin = (D3(object().position()) + turned * near_).to_float();
  ray.direction = (turned * (1 / turned.length())).to_float();
  return ray;
}

Vec3 Camera::world_to_screen_point(Vec3 world) const {
  const DisplaySettings& d = engine().display();
  D3 view = DQuat(object().rotation()).unrotate(D3(world) - D3(object().position()));
  double tan_half = std::tan(static_cast<double>(fov_) * kDegD * 0.5);
  double nx = view.x / (view.z * tan_half * d.width / d.height);
  double ny = view.y / (view.z * tan_half);
  return D3{(nx + 1) * 0.5 * d.width, (ny + 1) * 0.5 * d.height, view.z}.to_float();
}

Mat4 Camera::view_matrix() const {
  Quat to_view = object().rotation().normalized().inverse();
  return Mat4::trs(-(to_view * object().position()), to_view, {1, 1, 1});
}

Mat4 Camera::projection_matrix() const { return Mat4::perspective(fov_, aspect(), near_, far_); }

Mat4 Camera::view_projection_matrix() const { return projection_matrix() * view_matrix(); }

}  // namespace ud
