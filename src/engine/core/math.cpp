// Rotations: quaternions and Euler angles (roll about z, then pitch about x, then yaw about y).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine.h"

namespace ud {
namespace {
constexpr float kDeg = kDegreesToRadians;

float wrap_degrees(float d) {
  d = std::fmod(d, 360.0f);
  if (d < 0) d += 360.0f;
  // fmod can leave a hair under 360 that prints as 360; fold it to 0.
  if (d >= 360.0f - 1e-4f) d = 0;
  return d;
}
}  // namespace

Quat Quat::angle_axis(float degrees, Vec3 axis) {
  Vec3 a = axis.normalized();
  float h = degrees * kDeg * 0.5f;
  float s = std::sin(h);
  return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

Quat Quat::euler(Vec3 d) {
  return angle_axis(d.y, {0, 1, 0}) * angle_axis(d.x, {1, 0, 0}) * angle_axis(d.z, {0, 0, 1});
}

Vec3 Quat::to_euler() const {
  float r02 = 2 * (x * z + y * w);
  float r12 = 2 * (y * z - x * w);
  float r22 = 1 - 2 * (x * x + y * y);
  float r10 = 2 * (x * y + z * w);
  float r11 = 1 - 2 * (x * x + z * z);
  float r00 = 1 - 2 * (y * y + z * z);
  float r20 = 2 * (x * z - y * w);
  float sp = std::clamp(-r12, -1.0f, 1.0f);
  float pitch = std::asin(sp);
  float yaw, roll;
  if (std::fabs(sp) < 0.99999f) {
    yaw = std::atan2(r02, r22);
    roll = std::atan2(r10, r11);
  } else {
    // Looking straight up or down: roll and yaw turn about the same axis; give it all to yaw.
    yaw = std::atan2(-r20, r00);
    roll = 0;
  }
  return {wrap_degrees(pitch / kDeg), wrap_degrees(yaw / kDeg), wrap_degrees(roll / kDeg)};
}

}  // namespace ud
