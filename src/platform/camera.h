// The camera and rendering side of the engine: the camera (its projection, screen rays and
// screen points, the matrices the world pass draws with), lights, and the effects drawn over
// the world: two-point lines and particle effects, whose state is real headless.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "platform/matrix.h"
#include "platform/random.h"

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

/// How a line or a particle lays its colour over what is behind it.
enum class EffectBlend {
  /// Adds its colour, times alpha: light (flashes, sparks, laser traces); order does not matter.
  Additive,
  /// Covers by alpha (smoke, blood); drawn far to near.
  Alpha,
};

/// A straight line between two world points, drawn after the opaque world as a flat strip that
/// turns about its own axis to face the camera. Its points, width and colour are plain state
/// (set and read headless); it draws while live and enabled.
class LineRenderer : public Component {
 public:
  /// Point 0 (the start) or 1 (the end), in world units; another index reads the origin.
  Vec3 position(int index) const;
  /// Moves point 0 or 1 to `world`; another index or a point that is not finite is refused
  /// (logged and returned) and the points stay.
  Status set_position(int index, Vec3 world);
  /// Moves both points at once; refused as a whole like set_position.
  Status set_positions(Vec3 start, Vec3 end);
  /// Width across the line in world units, >= 0 (0 draws nothing).
  float width() const { return width_; }
  /// Sets the width in world units; a negative or non-finite one is refused (logged, returned).
  Status set_width(float world_units);
  /// Colour as shown on the screen, each channel 0..1; alpha scales it.
  Color color() const { return color_; }
  /// Sets the colour; a channel outside 0..1 or not a number is refused (logged, returned).
  Status set_color(Color color);
  /// Additive unless set.
  EffectBlend blend = EffectBlend::Additive;

  /// Leaves the drawn set.
  ~LineRenderer() override;

 protected:
  /// Joins the drawn set while live and enabled.
  void on_enable() override;
  /// Leaves the drawn set.
  void on_disable() override;
  /// Leaves the drawn set.
  void on_destroy() override;

 private:
  void leave_drawn();
  Vec3 points_[2] = {{0, 0, 0}, {0, 0, 1}};
  float width_ = 0.05f;
  Color color_{1, 1, 1, 1};
  const Engine* registered_ = nullptr;
};

/// What a particle effect emits and how its particles look and move. Units: world units,
/// seconds of game time, degrees.
struct ParticleSettings {
  /// Where particles live once emitted.
  enum class Space {
    /// They stay where they were emitted when the object moves (sparks, smoke).
    World,
    /// They move with the object (its position and rotation; scale is ignored), e.g. a flash
    /// on a muzzle.
    Local,
  };
  /// Particles emitted at the start of every play, and again at each turn of a looping one;
  /// 0..max_particles.
  int burst = 0;
  /// Particles emitted per second of the play, evenly, >= 0; typical 5..200. Counted over the
  /// whole fixed steps run, so a count trails the frame's time by less than one step's worth.
  float rate = 0;
  /// Seconds a particle lives, > 0; typical 0.05 (a flash) .. 3 (smoke).
  float lifetime = 1;
  /// Speed at emission in world units per second, >= 0; typical 0.5..15.
  float speed = 1;
  /// Part of `speed` a particle may lose at random, 0..1 (0: all equally fast).
  float speed_spread = 0;
  /// Half-angle of the cone around the object's forward (+z) that particles fly into, 0..180;
  /// 180 sprays them in every direction (a sphere).
  float cone_angle = 25;
  /// Downward pull in world units per second squared along the world's -y, finite; 9.8 falls
  /// like a stone, a negative value lifts (smoke).
  float gravity = 0;
  /// Side of a particle's square at birth and at death in world units, >= 0; in between it
  /// changes evenly with age.
  float start_size = 0.1f;
  float end_size = 0.1f;
  /// Colour as shown on the screen at birth and at death, each channel 0..1; alpha fades it.
  Color start_color{1, 1, 1, 1};
  Color end_color{1, 1, 1, 0};
  Space space = Space::World;
  EffectBlend blend = EffectBlend::Additive;
  /// The most particles alive at once, 1..100000; what would pass it is not emitted.
  int max_particles = 1000;
};

/// One live particle. Position and velocity are in the world, or in the object's space when the
/// effect's space is Local.
struct Particle {
  Vec3 position;
  /// World units per second.
  Vec3 velocity;
  /// Seconds since it was emitted, < lifetime.
  float age = 0;
  float lifetime = 1;
};

/// A particle effect on a scene object. A play lasts `duration` seconds of game time, or goes on
/// until stopped while `loop` is on; the effect stops when its object stops being live. While it
/// plays it emits particles from its object's position (a burst at the start, and `rate` per
/// second); they move and age in fixed steps of game time (kStep), headless too, and are drawn
/// after the opaque world as squares facing the camera. Nothing is emitted unless the settings
/// ask for it.
class ParticleEffect : public Component {
 public:
  /// Seconds of game time one play lasts, > 0 (0 or less ends a non-looping play at once; its
  /// burst is still emitted).
  float duration = 1;
  /// While on, a play goes on past its duration until stop().
  bool loop = false;
  /// While on, the effect plays by itself each time its object becomes live.
  bool play_on_enable = false;

  /// The fixed step in game seconds in which particles are emitted, moved and aged.
  static constexpr float kStep = 1.0f / 60;

  /// Starts the effect from its beginning; with_children also every live, enabled effect on the
  /// objects below this one. Nothing plays (and a warning is logged) while this one is not active.
  /// Particles still alive from an earlier play go on.
  void play(bool with_children = true);
  /// Stops the effect at once; with_children also every effect on the objects below this one.
  /// Nothing more is emitted; the particles alive go on until their lifetime ends.
  void stop(bool with_children = true);
  /// True from play() until stop(), or until `duration` seconds of game time passed when not looping.
  bool is_playing() const;
  /// Seconds of game time into the current play (wrapping at `duration` when looping); 0 when stopped.
  float playback_time() const;
  /// True while it plays or particles of it are still alive.
  bool is_alive() const { return playing_ || !particles_.empty(); }

  /// The emission and look; see ParticleSettings.
  const ParticleSettings& settings() const { return settings_; }
  /// Replaces the settings as a whole; any value outside its range or not a number refuses them
  /// all (the reason is logged and returned) and the old ones stay.
  Status set_settings(const ParticleSettings& settings);

  /// The particles alive now, in no particular order.
  const std::vector<Particle>& particles() const { return particles_; }
  /// Particles emitted since the last play().
  uint64_t emitted_count() const { return emitted_; }
  /// Where a particle of this effect is in the world.
  Vec3 world_position(const Particle& p) const;
  /// A particle's colour now: from start_color to end_color over its life.
  Color color_of(const Particle& p) const;
  /// A particle's side now in world units: from start_size to end_size over its life.
  float size_of(const Particle& p) const;

  /// Leaves the particle step's list.
  ~ParticleEffect() override;

 protected:
  /// Plays when play_on_enable is on.
  void on_enable() override;
  /// Stops the effect: an effect that is not live shows nothing, so its particles vanish.
  void on_disable() override;
  /// Leaves the particle step's list.
  void on_destroy() override;

 private:
  friend void advance_particles(Engine& engine, float dt);
  // One fixed step: ages and moves the particles, drops those whose life is over, then emits
  // what the play owes by the step's end.
  void advance(float seconds);
  void emit(uint64_t count, double first_at, double spacing, float step);
  void join_step();
  void leave_step();
  ParticleSettings settings_;
  std::vector<Particle> particles_;
  Random random_;
  bool playing_ = false;
  const Engine* registered_ = nullptr;
  double started_at_ = 0;  // engine game time of the last play()
  // The play as the fixed steps see it: seconds stepped, cycles burst, rate particles owed.
  double emit_time_ = 0;
  uint64_t bursts_ = 0;
  uint64_t rate_emitted_ = 0;
  uint64_t emitted_ = 0;
  uint64_t plays_ = 0;
};

/// The particle step of the frame: advances every playing or still alive effect of `engine` by
/// `dt` game seconds (the frame's delta_time) in whole fixed steps of ParticleEffect::kStep,
/// carrying the rest to the next frame; at most 30 steps a frame, past which time is dropped.
void advance_particles(Engine& engine, float dt);

}  // namespace ud
