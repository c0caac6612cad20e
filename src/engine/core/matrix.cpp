// 4 x 4 matrices (placement, projection, inverse) and the rotation helpers built on quaternions.
#include "platform/matrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace ud {
namespace {

Quat unit(Quat q) { return q.normalized(); }

constexpr float kDeg = kDegreesToRadians;

// Below this, after rows and columns are scaled to a largest entry of 1, a pivot is noise left
// by float rounding rather than information: the matrix has no usable inverse.
constexpr double kSingularPivot = 1e-6;

Quat negated(Quat q) { return {-q.x, -q.y, -q.z, -q.w}; }

// A rotation matrix given by its columns (the images of +x, +y, +z) as a quaternion, taking the
// largest of the four candidates as the divisor so that no branch divides by a small number.
Quat from_basis(Vec3 x, Vec3 y, Vec3 z) {
  float r00 = x.x, r01 = y.x, r02 = z.x;
  float r10 = x.y, r11 = y.y, r12 = z.y;
  float r20 = x.z, r21 = y.z, r22 = z.z;
  float trace = r00 + r11 + r22;
  Quat q;
  if (trace > 0) {
    float s = std::sqrt(trace + 1) * 2;
    q = {(r21 - r12) / s, (r02 - r20) / s, (r10 - r01) / s, s / 4};
  } else if (r00 > r11 && r00 > r22) {
    float s = std::sqrt(1 + r00 - r11 - r22) * 2;
    q = {s / 4, (r01 + r10) / s, (r02 + r20) / s, (r21 - r12) / s};
  } else if (r11 > r22) {
    float s = std::sqrt(1 + r11 - r00 - r22) * 2;
    q = {(r01 + r10) / s, s / 4, (r12 + r21) / s, (r02 - r20) / s};
  } else {
    float s = std::sqrt(1 + r22 - r00 - r11) * 2;
    q = {(r02 + r20) / s, (r12 + r21) / s, s / 4, (r10 - r01) / s};
  }
  return unit(q);
}

// The smallest turn taking +z to the unit vector `to`.
Quat from_forward(Vec3 to) {
  Vec3 axis = Vec3::cross({0, 0, 1}, to);
  float w = 1 + to.z;
  // Straight back: every axis across z is as short; turn about y, as a yaw of 180 would.
  if (w < 1e-6f) return {0, 1, 0, 0};
  return unit({axis.x, axis.y, axis.z, w});
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Mat4

Mat4 Mat4::trs(Vec3 position, Quat rotation, Vec3 scale) {
  Quat q = unit(rotation);
  Vec3 x = q * Vec3{scale.x, 0, 0};
  Vec3 y = q * Vec3{0, scale.y, 0};
  Vec3 z = q * Vec3{0, 0, scale.z};
  Mat4 r;
  r.m[0] = x.x, r.m[1] = x.y, r.m[2] = x.z;
  r.m[4] = y.x, r.m[5] = y.y, r.m[6] = y.z;
  r.m[8] = z.x, r.m[9] = z.y, r.m[10] = z.z;
  r.m[12] = position.x, r.m[13] = position.y, r.m[14] = position.z;
  return r;
}

Mat4 Mat4::perspective(float fov_y_degrees, float aspect, float near_plane, float far_plane) {
  float f = 1.0f / std::tan(fov_y_degrees * kDeg * 0.5f);
  float depth = far_plane - near_plane;
  Mat4 r;
  r(0, 0) = f / aspect;
  r(1, 1) = f;
  // Clip w is the view depth itself (+z forward), so z_ndc runs from -1 at near to +1 at far.
  r(2, 2) = (far_plane + near_plane) / depth;
  r(2, 3) = -2 * far_plane * near_plane / depth;
  r(3, 2) = 1;
  r(3, 3) = 0;
  return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += (*this)(row, k) * o(k, col);
      r(row, col) = s;
    }
  return r;
}

Result<Mat4> Mat4::inverse() const {
  // Gauss-Jordan elimination in double on [A | I], after scaling A's columns and then its rows
  // to a largest entry of 1: a large translation or a small scale then is not mistaken for a
  // singular matrix, and the pivot test below measures only how dependent the rows are.
  double a[4][8];
  double col_scale[4];
  for (int c = 0; c < 4; ++c) {
    double big = 0;
    for (int r = 0; r < 4; ++r) big = std::max(big, std::fabs(static_cast<double>((*this)(r, c))));
    if (big == 0 || !std::isfinite(big))
      return Result<Mat4>::Error("matrix has no inverse: column " + std::to_string(c) +
                                 (big == 0 ? " is all zeros" : " is not finite"));
    col_scale[c] = 1 / big;
  }
  double row_scale[4];
  for (int r = 0; r < 4; ++r) {
    double big = 0;
    for (int c = 0; c < 4; ++c) {
      a[r][c] = (*this)(r, c) * col_scale[c];
      a[r][4 + c] = r == c ? 1 : 0;
      big = std::max(big, std::fabs(a[r][c]));
    }
    if (big == 0)
      return Result<Mat4>::Error("matrix has no inverse: row " + std::to_string(r) + " is all zeros");
    row_scale[r] = 1 / big;
    for (int c = 0; c < 4; ++c) a[r][c] *= row_scale[r];
  }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (std::fabs(a[pivot][col]) < kSingularPivot)
      return Result<Mat4>::Error("matrix has no inverse: it is singular (its rows are dependent)");
    if (pivot != col) std::swap(a[pivot], a[col]);
    double p = a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] /= p;
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0) continue;
      double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  // The right half is (Dr A Dc)^-1 = Dc^-1 A^-1 Dr^-1, so A^-1 = Dc (right half) Dr.
  Mat4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out(r, c) = static_cast<float>(col_scale[r] * a[r][4 + c] * row_scale[c]);
  return out;
}

Vec3 Mat4::transform_point(Vec3 p) const {
  float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  return Vec3{x, y, z} / w;
}

Vec3 Mat4::transform_direction(Vec3 d) const {
  return {m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
          m[2] * d.x + m[6] * d.y + m[10] * d.z};
}

// ---------------------------------------------------------------------------------------------
// Rotation helpers

Quat Quat::normalized() const {
  const Quat& q = *this;
  float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(l > 0)) return {};
  return {q.x / l, q.y / l, q.z / l, q.w / l};
}

float Quat::angle(Quat a, Quat b) {
  Quat d = unit(unit(a).inverse() * unit(b));
  // atan2 of the half-angle's sine and cosine keeps small angles precise, where acos is not.
  float s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return 2 * std::atan2(s, std::fabs(d.w)) / kDeg;
}

Quat Quat::slerp(Quat a, Quat b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  a = unit(a);
  b = unit(b);
  float d = dot(a, b);
  // q and -q are the same rotation: pick the one that makes the turn the shorter one.
  if (d < 0) {
    b = negated(b);
    d = -d;
  }
  if (d > 0.9995f) {
    // The sine below would be tiny; a straight blend is as good at this distance.
    return unit({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                       a.w + (b.w - a.w) * t});
  }
  float theta = std::acos(d);
  float s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s;
  float wb = std::sin(t * theta) / s;
  return unit({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quat Quat::look_rotation(Vec3 forward, Vec3 up) {
  Vec3 z = forward.normalized();
  if (z == Vec3{}) return {};
  Vec3 x = Vec3::cross(up.normalized(), z);
  float across = x.length();
  if (across < 1e-6f) return from_forward(z);
  x = x / across;
  Vec3 y = Vec3::cross(z, x);
  return from_basis(x, y, z);
}


}  // namespace ud
