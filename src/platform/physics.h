// Physics: colliders that follow their scene objects, rigid bodies, triggers, ray casts and sphere
// overlaps, with contacts handed to the components' on_contact / on_trigger hooks.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine.h"

namespace ud {

class Collider;
class RigidBody;
class PhysicsWorld;
struct PhysicsEntry;  // the library's side of one collider, private to src/engine/

// ---------------------------------------------------------------------------------------------
// Layers: an object's layer (SceneObject::layer(), 0..31) is one bit of a 32-bit mask.

/// The mask bit of `layer` (0..31); 0 for a layer outside that range.
constexpr uint32_t layer_bit(int layer) { return layer >= 0 && layer < 32 ? 1u << layer : 0u; }
/// The layer that rays skip unless asked for it by mask.
constexpr int kIgnoreRaycastLayer = 2;
/// Every layer.
constexpr uint32_t kAllLayers = 0xffffffffu;
/// The layers that ray casts hit when no mask is given: all but kIgnoreRaycastLayer.
constexpr uint32_t kDefaultRayMask = kAllLayers & ~layer_bit(kIgnoreRaycastLayer);
/// A ray length without a limit (rays stop where the world's colliders end).
constexpr float kUnlimited = std::numeric_limits<float>::infinity();

// ---------------------------------------------------------------------------------------------
// Query results and contacts

/// Where a ray met a collider.
struct RayHit {
  /// The world point hit, metres.
  Vec3 point;
  /// Unit surface normal at the point, turned towards the ray's origin.
  Vec3 normal;
  /// Metres from the ray's origin to the point.
  float distance = 0;
  /// The collider hit; empty once it is gone.
  Ref<Collider> collider;
  /// The collider's scene object; empty once it is gone.
  Ref<SceneObject> object;
};

/// What a physics contact or trigger entry hands to on_contact / on_trigger, as a Contact with the
/// two colliders added. `other`, `point` and `normal` are the Contact's: `normal` is a unit vector
/// from the other collider towards this one at `point` (world metres).
struct PhysicsContact : Contact {
  /// The receiving object's own collider that touched.
  Collider* collider = nullptr;
  /// The other object's collider that touched.
  Collider* other_collider = nullptr;
};

/// The physics record behind a Contact handed to on_contact / on_trigger, or nullptr when `c` is
/// not one. Valid only during that call; keep a Ref, not the pointers, to use them later.
const PhysicsContact* physics_contact(const Contact& c);

// ---------------------------------------------------------------------------------------------
// Colliders. A collider is in the world while it is enabled, its object is live, its size and its
// object's position are valid and its engine has a PhysicsWorld. Without a RigidBody on its object it is static:
// it does not fall, but it follows its object wherever code or animation moves it.

/// Base of the collider kinds. Sizes are in the object's local metres and scale with it.
class Collider : public Component {
 public:
  /// Leaves the world if still in it.
  ~Collider() override;

  /// The shape's centre in the object's local space, metres (scaled with the object); default 0.
  Vec3 center() const { return center_; }
  /// Moves the shape's centre; a centre that is not a number is refused with a logged reason.
  Status set_center(Vec3 local_metres);
  /// True for a trigger volume: nothing bounces off it, entries go to on_trigger.
  bool is_trigger() const { return trigger_; }
  /// Makes the collider a trigger volume (true) or a solid one (false).
  void set_trigger(bool trigger);
  /// Sliding friction coefficient, no unit, typically 0 (ice) .. 1 (rubber); default 0.5.
  float friction() const { return friction_; }
  /// Sets the friction; negative or not a number is refused with a logged reason.
  Status set_friction(float coefficient);
  /// Bounciness, 0 (dead stop) .. 1 (no energy lost); default 0.
  float restitution() const { return restitution_; }
  /// Sets the bounciness; outside 0..1 or not a number is refused with a logged reason.
  Status set_restitution(float bounciness);

  /// True while the collider takes part in contacts and queries.
  bool in_world() const;
  /// The rigid body that moves this collider, or nullptr for a static one.
  RigidBody* attached_body() const;

 protected:
  enum class Kind { Box, Sphere, Capsule, Mesh };
  /// A collider of one kind; only the kinds below make one.
  explicit Collider(Kind kind) : kind_(kind) {}
  /// Joins the engine's physics world.
  void on_enable() override;
  /// Leaves the physics world.
  void on_disable() override;
  /// Leaves the physics world.
  void on_destroy() override;
  /// Rebuilds the shape after a size change (when in the world).
  void reshape();

 private:
  friend class PhysicsWorld;
  Kind kind_;
  Vec3 center_;
  bool trigger_ = false;
  float friction_ = 0.5f;
  float restitution_ = 0;
  PhysicsEntry* entry_ = nullptr;  // set while in the world
};

/// An axis-aligned box in the object's space.
class BoxCollider final : public Collider {
 public:
  /// A box of `size` metres along the object's x, y and z (each > 0; typically 0.1 for a body
  /// part .. 100 for the ground).
  explicit BoxCollider(Vec3 size = {1, 1, 1}) : Collider(Kind::Box), size_(size) {}
  /// Full edge lengths in local metres.
  Vec3 size() const { return size_; }
  /// Resizes; an edge of zero, negative or not-a-number length is refused with a logged reason.
  Status set_size(Vec3 metres);

 private:
  friend class PhysicsWorld;
  Vec3 size_;
};

/// A ball around the centre. Under a non-uniform scale it takes the largest axis.
class SphereCollider final : public Collider {
 public:
  /// A ball of `radius` metres (> 0; typically 0.05 for a grenade .. 2).
  explicit SphereCollider(float radius = 0.5f) : Collider(Kind::Sphere), radius_(radius) {}
  /// Radius in local metres.
  float radius() const { return radius_; }
  /// Resizes; zero, negative or not a number is refused with a logged reason.
  Status set_radius(float metres);

 private:
  friend class PhysicsWorld;
  float radius_;
};

/// A capsule (a cylinder with round ends) along one of the object's axes.
class CapsuleCollider final : public Collider {
 public:
  /// Along which local axis the capsule stands.
  enum class Axis { X, Y, Z };
  /// A capsule of `radius` metres (> 0; typically 0.1 .. 1) and `height` metres end to end (> 0;
  /// typically 0.3 .. 3; under 2 × radius it is a ball), standing along `axis`.
  explicit CapsuleCollider(float radius = 0.5f, float height = 2, Axis axis = Axis::Y)
      : Collider(Kind::Capsule), radius_(radius), height_(height), axis_(axis) {}
  /// Radius in local metres.
  float radius() const { return radius_; }
  /// End-to-end length in local metres, round ends included.
  float height() const { return height_; }
  /// The local axis it stands along.
  Axis axis() const { return axis_; }
  /// Resizes; a radius or height of zero, negative or not a number is refused with a logged reason.
  Status set_size(float radius_metres, float height_metres);

 private:
  friend class PhysicsWorld;
  float radius_;
  float height_;
  Axis axis_;
};

/// A static surface of triangles in the object's space (the level's walls and ground). It never
/// moves as a rigid body; a RigidBody on its object is refused. Triangles are two-sided for
/// contacts. Winding: corners a, b, c have the face normal (b − a) × (c − a) (Vec3::cross); in our
/// left-handed space that is the side from which a → b → c runs clockwise. Give the ground that
/// winding upwards, as the navigation mesh needs it. Ray hits report the normal turned towards the
/// ray, whichever side it comes from.
class MeshCollider final : public Collider {
 public:
  /// Triangles as three indices each into `vertices` (local metres).
  MeshCollider(std::vector<Vec3> vertices, std::vector<uint32_t> indices);
  /// The corners, local metres.
  const std::vector<Vec3>& vertices() const { return mesh_->vertices; }
  /// Three indices into vertices() a triangle.
  const std::vector<uint32_t>& indices() const { return mesh_->indices; }

 private:
  friend class PhysicsWorld;
  struct Mesh {
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;
  };
  std::shared_ptr<const Mesh> mesh_;
};

// ---------------------------------------------------------------------------------------------
// Rigid bodies

/// Makes the first collider on its object move under physics (dynamic), or under the object's own
/// placement while kinematic. A dynamic body writes its pose back into the object after each
/// physics step; moving the object by code places the body there, keeping its velocity.
class RigidBody : public Component {
 public:
  /// A body of `mass` kilograms (> 0; otherwise it is refused with a logged reason when it would
  /// join the world), dynamic, under gravity.
  explicit RigidBody(float mass = 1) : mass_(mass) {}
  /// Leaves its collider static if it still moves one.
  ~RigidBody() override;

  /// Kilograms.
  float mass() const { return mass_; }
  /// Sets the mass in kilograms, typically 0.1 (grenade) .. 100 (a person); zero, negative or
  /// not a number is refused with a logged reason.
  Status set_mass(float kilograms);
  /// True when the body follows its object's placement and pushes dynamic bodies aside, but is
  /// not moved by forces, gravity or contacts.
  bool kinematic() const { return kinematic_; }
  /// Makes the body kinematic (true) or dynamic (false), keeping its velocity when dynamic.
  void set_kinematic(bool kinematic);
  /// True when the world's gravity pulls the body (default).
  bool use_gravity() const { return use_gravity_; }
  /// Switches the world's gravity on or off for this body.
  void set_use_gravity(bool on);
  /// Fraction of linear velocity lost per second, 0 (none, default) .. 1 (all).
  float linear_damping() const { return linear_damping_; }
  /// Sets it; outside 0..1 or not a number is refused with a logged reason.
  Status set_linear_damping(float per_second);
  /// Fraction of angular velocity lost per second, 0 .. 1; default 0.05.
  float angular_damping() const { return angular_damping_; }
  /// Sets it; outside 0..1 or not a number is refused with a logged reason.
  Status set_angular_damping(float per_second);

  /// World velocity of the centre, metres per second.
  Vec3 velocity() const;
  /// Sets the world velocity in metres per second; not a number is refused with a logged reason.
  Status set_velocity(Vec3 metres_per_second);
  /// World angular velocity, degrees per second about each world axis.
  Vec3 angular_velocity() const;
  /// Sets the angular velocity in degrees per second; not a number is refused.
  Status set_angular_velocity(Vec3 degrees_per_second);

  /// Pushes the centre with `newtons` (world axes) during each of the next `steps` physics steps
  /// (1..1000): over one step of dt seconds the velocity gains newtons × dt ÷ mass. Forces add up.
  /// Not a number or a step count out of range is refused with a logged reason.
  Status add_force(Vec3 newtons, int steps = 1);
  /// As add_force, with `newtons` in the object's own axes as it faces now.
  Status add_relative_force(Vec3 newtons, int steps = 1);
  /// Changes the velocity at once by newton_seconds ÷ mass (world axes); not a number is refused.
  Status add_impulse(Vec3 newton_seconds);
  /// True while the body rests and physics skips it; a force, an impulse or a touch wakes it.
  bool sleeping() const;
  /// Wakes the body.
  void wake_up();

 protected:
  /// Moves the object's collider under physics.
  void on_enable() override;
  /// Leaves the collider static.
  void on_disable() override;
  /// Leaves the collider static.
  void on_destroy() override;

 private:
  friend class PhysicsWorld;
  struct Push {
    Vec3 force;
    int steps;
  };
  float mass_;
  bool kinematic_ = false;
  bool use_gravity_ = true;
  float linear_damping_ = 0;
  float angular_damping_ = 0.05f;
  Vec3 velocity_;          // kept while the body is not in the world
  Vec3 angular_velocity_;  // degrees per second, likewise
  std::vector<Push> pushes_;
  PhysicsEntry* entry_ = nullptr;  // the collider it moves, while in the world
  void refresh();  // rebuilds the body after a change, or lets a refused one join now
};

// ---------------------------------------------------------------------------------------------
// The world

/// The physics of one engine: its colliders and bodies, the fixed steps, the queries and the
/// contacts. Make it right after the engine (it must exist before colliders are shown) and let it
/// go before the engine; the constructor only records the engine, so the engine may own it.
class PhysicsWorld {
 public:
  /// Seconds of one physics step.
  static constexpr float kFixedStep = 1.0f / 60;

  /// The world of `engine`; the engine makes its own (Engine::physics()).
  explicit PhysicsWorld(Engine& engine);
  /// Takes every collider out; they rejoin no world.
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// The world of `engine`, or nullptr while the engine is being made or taken down.
  static PhysicsWorld* of(const Engine& engine);

  /// Runs the frame's physics: adds `frame_seconds` of game time (negative or not a number counts
  /// as 0) to the time left over, brings moved colliders up to date (solid static ones only while
  /// a dynamic body or a kinematic trigger could touch them; else the next query does), runs as
  /// many kFixedStep steps as fit (at most max_steps_per_frame(); time beyond that is dropped, the
  /// fraction carried), writes dynamic bodies back into their objects, then hands out the contacts
  /// and trigger entries that began, step by step and, within a step, in the colliders' creation
  /// order.
  void step(float frame_seconds);
  /// Most steps one frame runs, 1..240; default 20 (a third of a second).
  int max_steps_per_frame() const { return max_steps_; }
  /// Sets it; a count outside 1..240 is refused with a logged reason.
  Status set_max_steps_per_frame(int steps);
  /// Steps run since the world was made.
  uint64_t step_count() const { return steps_run_; }
  /// Seconds of game time waiting for the next step, 0 .. kFixedStep.
  float time_left_over() const { return left_over_; }

  /// Acceleration of gravity, metres per second squared; default (0, −9.81, 0).
  Vec3 gravity() const { return gravity_; }
  /// Sets it; not a number is refused with a logged reason.
  Status set_gravity(Vec3 metres_per_second_squared);

  /// Brings every collider whose object moved (by code, animation or a parent) to where its object
  /// is now. The queries call it themselves, and so does step() while a body could touch a solid
  /// static collider.
  void sync_moved();

  /// The nearest collider on the ray from `origin` along `direction` (any length but zero) within
  /// `max_distance` metres, among the layers in `layer_mask`; trigger volumes only with
  /// `hit_triggers`. Nothing for a bad origin or direction (logged).
  std::optional<RayHit> ray_cast(Vec3 origin, Vec3 direction, float max_distance = kUnlimited,
                                 uint32_t layer_mask = kDefaultRayMask, bool hit_triggers = false);
  /// Every collider on the ray, one hit each (its nearest), in the order the query meets them:
  /// not sorted by distance.
  std::vector<RayHit> ray_cast_all(Vec3 origin, Vec3 direction, float max_distance = kUnlimited,
                                   uint32_t layer_mask = kDefaultRayMask, bool hit_triggers = false);
  /// Every collider touching or inside the ball of `radius` metres (> 0) around `center`, among
  /// `layer_mask`, each once, in the order the query finds them. Nothing for bad arguments (logged).
  std::vector<Ref<Collider>> overlap_sphere(Vec3 center, float radius, uint32_t layer_mask = kAllLayers,
                                            bool hit_triggers = true);

  /// Colliders in the world now.
  int collider_count() const;

  struct Impl;

 private:
  friend class Collider;
  friend class RigidBody;
  Engine& engine_;
  int max_steps_ = 20;
  uint64_t steps_run_ = 0;
  float left_over_ = 0;
  Vec3 gravity_{0, -9.81f, 0};
  std::unique_ptr<Impl> impl_;
};

}  // namespace ud
