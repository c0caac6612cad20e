// 3D maths beyond the vectors and quaternions: 4 x 4 matrices for placements and the camera's
// projection.
#pragma once

#include "platform/engine.h"

namespace ud {

/// A 4 x 4 matrix of floats, column-major as OpenGL takes it: element (row r, column c) is
/// m[c * 4 + r], so m[12..14] hold the translation. Points are columns multiplied from the
/// right (M * p). A default-made matrix is the identity.
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  /// The identity matrix.
  static Mat4 identity() { return {}; }
  /// Scale, then rotate, then move: the placement of an object in its parent's space.
  static Mat4 trs(Vec3 position, Quat rotation, Vec3 scale);
  /// Projection of our left-handed view space (camera at the origin looking down +z, y up) into
  /// OpenGL clip space: depth `near_plane` maps to NDC z -1 and `far_plane` to +1, x and y keep
  /// their directions. Vertical field of view in degrees (0 < fov < 180), aspect = width /
  /// height (> 0), 0 < near_plane < far_plane in world units; other values give a useless matrix.
  static Mat4 perspective(float fov_y_degrees, float aspect, float near_plane, float far_plane);

  /// Element at row 0..3, column 0..3.
  float operator()(int row, int column) const { return m[column * 4 + row]; }
  /// Element at row 0..3, column 0..3, writable.
  float& operator()(int row, int column) { return m[column * 4 + row]; }
  /// Matrix product: (a * b) * p == a * (b * p).
  Mat4 operator*(const Mat4& o) const;
  /// The inverse, or an error for a matrix that is singular at float precision (a pivot below a
  /// millionth of its row's largest entry, e.g. a zero scale).
  Result<Mat4> inverse() const;
  /// The point p (w = 1) through the matrix, divided by the resulting w (a projection's
  /// perspective divide; w stays 1 for placements). w = 0 gives non-finite values.
  Vec3 transform_point(Vec3 p) const;
  /// The direction d (w = 0) through the matrix: rotated and scaled, not moved.
  Vec3 transform_direction(Vec3 d) const;
  /// The 16 floats in column-major order, to hand to OpenGL.
  const float* data() const { return m; }
};

}  // namespace ud
