// The maths of the scene: vectors, rotations and colours. y up, z forward, left-handed; angles
// in degrees.
#pragma once

#include <cmath>
#include <numbers>

namespace ud {

/// A point or an offset on the screen or in the plane.
struct Vec2 {
  float x = 0, y = 0;
  Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  Vec2 operator*(float s) const { return {x * s, y * s}; }
  bool operator==(const Vec2&) const = default;
  float length() const { return std::sqrt(x * x + y * y); }
};

/// A point, an offset or a direction in the world, in world units.
struct Vec3 {
  float x = 0, y = 0, z = 0;
  Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { return *this = *this + o; }
  Vec3& operator-=(Vec3 o) { return *this = *this - o; }
  bool operator==(const Vec3&) const = default;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
  static float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  Vec3 normalized() const {
    float l = length();
    return l > 0 ? *this / l : Vec3{};
  }
};

/// A rotation. Identity is (0, 0, 0, 1).
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  /// Rotation by Euler angles in degrees: roll about z, then pitch about x, then yaw about y.
  static Quat euler(Vec3 degrees);
  /// Rotation of `degrees` about `axis` (need not be unit length).
  static Quat angle_axis(float degrees, Vec3 axis);
  /// The Euler angles in degrees, each in [0, 360).
  Vec3 to_euler() const;
  /// This rotation after `o` (o first).
  Quat operator*(const Quat& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  /// `v` turned by this rotation.
  Vec3 operator*(Vec3 v) const {
    // v' = v + 2w (q × v) + 2 q × (q × v)
    Vec3 q{x, y, z};
    Vec3 t = Vec3::cross(q, v) * 2.0f;
    return v + t * w + Vec3::cross(q, t);
  }
  Quat inverse() const { return {-x, -y, -z, w}; }
  /// This rotation scaled to unit length; the identity for a zero quaternion.
  Quat normalized() const;
  /// Dot product of two quaternions as 4-vectors (cosine of half the angle between unit ones).
  static float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  /// Angle in degrees, 0..180, of the turn from rotation a to rotation b.
  static float angle(Quat a, Quat b);
  /// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter way, t clamped to
  /// 0..1; nearly equal rotations fall back to a normalized linear blend. Unit results.
  static Quat slerp(Quat a, Quat b, float t);
  /// The rotation that turns +z to `forward` and +y as close to `up` as it can go. A zero
  /// forward gives the identity; a forward parallel to up gives the smallest turn from +z.
  static Quat look_rotation(Vec3 forward, Vec3 up = {0, 1, 0});
  bool operator==(const Quat&) const = default;
};

/// A half-line in world space.
struct Ray {
  Vec3 origin;
  /// Unit length.
  Vec3 direction{0, 0, 1};
  /// The point `distance` world units along the ray.
  Vec3 at(float distance) const { return origin + direction * distance; }
};

/// A colour with channels in 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

/// Linear interpolation with t clamped to 0..1.
inline float lerp(float a, float b, float t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return a + (b - a) * t;
}
/// Rounds to the nearest integer, halves to the even neighbour (as displayed values are).
inline int round_half_even(float v) { return static_cast<int>(std::nearbyint(v)); }

/// Radians in one degree.
inline constexpr float kDegreesToRadians = std::numbers::pi_v<float> / 180.0f;

/// True when the value (every component of it) is a number and not infinite.
inline bool finite(float v) { return std::isfinite(v); }
inline bool finite(Vec3 v) { return finite(v.x) && finite(v.y) && finite(v.z); }
inline bool finite(Quat q) { return finite(q.x) && finite(q.y) && finite(q.z) && finite(q.w); }

}  // namespace ud
