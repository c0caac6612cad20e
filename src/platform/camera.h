// The camera and rendering side of the engine: the camera (its projection, screen rays and
// screen points, the matrices the world pass draws with) and the particle effect, whose play
// state is real (it runs on game time); drawing it comes with the 3D view.
#pragma once

#include "platform/engine.h"
#include "platform/matrix.h"

namespace ud {

/// A perspective view of the world from its object's world position and rotation (the object's
/// scale is ignored): it looks down the object's +z with +y up, over the whole screen
/// (Engine::display(), pixels). Screen points are pixels with (0, 0) at the bottom left.
class Camera : public Component {
 public:
  /// Vertical field of view in degrees, 1..179.
  float field_of_view() const { return fov_; }
  /// Sets the vertical field of view in degrees; a value outside 1..179 is clamped to it and a
  /// warning logged (not a number: the old value stays).
  void set_field_of_view(float degrees);
  /// Distance of the near clipping plane in world units, > 0.
  float near_plane() const { return near_; }
  /// Distance of the far clipping plane in world units, > near_plane().
  float far_plane() const { return far_; }
  /// Sets both clipping planes, in world units; unless 0 < near < far (finite) both stay as
  /// they were, and the reason is logged and returned.
  Status set_clip_planes(float near_plane, float far_plane);
  /// Screen width over height in pixels, from Engine::display().
  float aspect() const;

  /// The ray through a screen point (pixels; z is ignored): it starts on the near plane and its
  /// direction has unit length. The inverse of world_to_screen_point, to float rounding.
  Ray screen_point_to_ray(Vec3 screen) const;
  /// A world point on the screen: x and y in pixels from the bottom left (off the screen outside
  /// 0..width, 0..height), z its depth in world units along the camera's forward. A point behind
  /// the camera has z < 0 and x, y mirrored through the centre; at z = 0 they are not finite.
  Vec3 world_to_screen_point(Vec3 world) const;

  /// World space to view space: the camera at the origin looking down +z, +y up.
  Mat4 view_matrix() const;
  /// View space to OpenGL clip space for this field of view, aspect and clipping planes.
  Mat4 projection_matrix() const;
  /// World space to clip space: projection_matrix() * view_matrix().
  Mat4 view_projection_matrix() const;

 private:
  float fov_ = 60;
  // Close enough for a weapon model held in front of the camera, far enough for the level.
  float near_ = 0.1f;
  float far_ = 1000;
};

/// A light that shines from its object's world position in all directions, fading to nothing at
/// `range` (a street lamp). The world pass uses the eight nearest the camera.
class PointLight : public Component {
 public:
  /// Linear colour, 0..1 per channel.
  Color color{1, 0.8f, 0.5f, 1};
  /// Brightness at the light's position; typical 0.5..3.
  float intensity = 1.5f;
  /// Distance in world units where the light reaches zero, > 0; typical 5..20.
  float range = 10;
};

/// A particle effect on a scene object. A play lasts `duration` seconds of game time, or goes on
/// until stopped while `loop` is on; the effect stops when its object stops being live.
class ParticleEffect : public Component {
 public:
  /// Seconds of game time one play lasts, > 0 (0 or less ends a non-looping play at once).
  float duration = 1;
  /// While on, a play goes on past its duration until stop().
  bool loop = false;

  /// Starts the effect from its beginning; with_children also every live, enabled effect on the
  /// objects below this one. Nothing plays (and a warning is logged) while this one is not active.
  void play(bool with_children = true);
  /// Stops the effect at once; with_children also every effect on the objects below this one.
  void stop(bool with_children = true);
  /// True from play() until stop(), or until `duration` seconds of game time passed when not looping.
  bool is_playing() const;
  /// Seconds of game time into the current play (wrapping at `duration` when looping); 0 when stopped.
  float playback_time() const;

 protected:
  /// Stops the effect: an effect that is not live shows nothing.
  void on_disable() override;

 private:
  bool playing_ = false;
  double started_at_ = 0;  // engine game time of the last play()
};

}  // namespace ud
