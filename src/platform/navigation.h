// Navigation: one walkable mesh built from the level's static geometry, and a crowd of agents
// (one per zombie) that walk it to their destinations, around obstacles and around each other.
#pragma once

#include <limits>
#include <memory>

#include "platform/engine.h"

namespace ud {

class NavMeshAgent;

/// How the walkable mesh is made from the level's triangles, and how big the crowd may grow.
/// The mesh keeps `agent_radius` of clearance from every wall and obstacle, so an agent's centre
/// stays on the mesh and its body off the obstacles.
struct NavBuildSettings {
  /// Width and depth of one voxel, world units; 0.05..0.5, about a third of agent_radius.
  float cell_size = 0.15f;
  /// Height of one voxel, world units; 0.02..0.5. Floors at whole multiples of it are exact,
  /// others read up to one cell height high.
  float cell_height = 0.05f;
  /// Head room an agent needs, world units; 0.5..3 (a zombie is about 1.8).
  float agent_height = 1.8f;
  /// Clearance kept from walls and obstacles, world units; 0..2, at least every agent's radius.
  float agent_radius = 0.4f;
  /// Highest ledge an agent steps up, world units; 0..1 (a kerb is 0.15).
  float agent_max_climb = 0.4f;
  /// Steepest walkable ground, degrees from the horizontal; 0..89, typically 30..50.
  float agent_max_slope = 45;
  /// Walkable islands smaller than this are dropped, square world units; 0..10.
  float region_min_area = 0.5f;
  /// Regions smaller than this merge into a neighbour, square world units; 0..50.
  float region_merge_area = 4;
  /// Longest polygon edge along a border, world units; 0 (no limit) or 2..20.
  float edge_max_length = 12;
  /// How far a simplified border may stray from the voxel outline, in cells; 1.1..1.5.
  float edge_max_error = 1.3f;
  /// Spacing of the detail mesh's height samples, in cells; 0 (corners only) or 1..16.
  float detail_sample_distance = 6;
  /// How far the detail mesh may stray from the voxel heights, in cell heights; 0..4.
  float detail_sample_max_error = 1;
  /// Agents the crowd holds at once; 1..4096.
  int max_agents = 128;
  /// Largest agent radius the crowd plans its neighbour search for, world units; 0.1..4.
  float max_agent_radius = 1;
  /// Half size of the box searched around a point to snap it to the mesh, world units
  /// (x and z across, y up and down); each 0.1..10.
  Vec3 snap_extents{1, 2, 1};
};

/// Figures of the last successful build.
struct NavMeshStats {
  /// Triangles read from the static-collider meshes.
  int source_triangles = 0;
  /// Walkable polygons in the mesh.
  int polygons = 0;
  /// Corners of those polygons.
  int vertices = 0;
  /// Voxel grid size across x and z.
  int grid_width = 0, grid_depth = 0;
  /// Corners of the box around the geometry, world units.
  Vec3 bounds_min, bounds_max;
  /// Wall time the build took, milliseconds (50 to 90 for the shipped street of 80 x 30 units);
  /// for a background build, its own steps, not the time it waited to be taken in.
  double build_milliseconds = 0;
};

/// The navigation of one engine: the mesh, the crowd and the queries on them.
class Navigation {
 public:
  /// No mesh yet; build() reads `engine`'s objects. One per engine: see navigation(Engine&).
  explicit Navigation(Engine& engine);
  /// Stops a background build and waits for it; lets go of every agent (they stay off the mesh).
  ~Navigation();
  Navigation(const Navigation&) = delete;
  Navigation& operator=(const Navigation&) = delete;

  /// Builds the mesh from every live, enabled MeshRenderer with static_collider, in world space,
  /// replacing the previous mesh and crowd; enabled agents are placed again where they stand.
  /// An error (logged) when there is no such geometry, a setting is out of range or Recast
  /// fails; the previous mesh then stays.
  Status build(const NavBuildSettings& settings = {});
  /// As build(), but Recast runs on a worker thread, started by the next update(), over a copy
  /// of the geometry taken now; the result is the same. Bad settings and no geometry are errors
  /// at once; a later failure is logged when the build is taken in: by the first call that needs
  /// the mesh (an agent joining, a query, built(), settings(), stats(), another build), which
  /// waits for the worker (or builds right there if it has not started). Until then update()
  /// moves nothing (there is no agent). With an agent already waiting it builds at once.
  Status build_in_background(const NavBuildSettings& settings = {});
  /// True from build_in_background() until its build is taken in or dropped by clear().
  bool building() const;
  /// Drops the mesh and the crowd (and stops a background build); enabled agents wait off the
  /// mesh for the next build.
  void clear();
  /// True once a build succeeded (and until clear()). Waits for a background build.
  bool built() const;
  /// The settings of the current mesh (defaults before the first build). Waits for a
  /// background build.
  const NavBuildSettings& settings() const;
  /// Figures of the current mesh (zeros before the first build). Waits for a background build.
  const NavMeshStats& stats() const;

  /// Advances the crowd by `dt` game seconds (0..1/3; 0 or less moves nothing): paths are
  /// planned, agents steer and move, arrivals halt, objects follow their agents.
  void update(float dt);

  /// The point of the mesh nearest `point` within snap_extents; an error when off the mesh.
  /// This and path_length() wait for a background build.
  Result<Vec3> nearest_point(Vec3 point) const;
  /// Length of the shortest walk over the mesh from `from` to `to` (both snapped), world units;
  /// an error when either is off the mesh or `to` cannot be reached.
  Result<float> path_length(Vec3 from, Vec3 to) const;
  /// Enabled agents on live objects: in the crowd, or waiting for a mesh.
  int agent_count() const;

  struct Impl;

 private:
  friend class NavMeshAgent;
  std::unique_ptr<Impl> impl_;
};

/// The navigation of `engine`, made at first use and gone with the engine.
Navigation& navigation(Engine& engine);

/// How carefully an agent looks ahead to avoid other agents: a cost per agent per update.
enum class NavAvoidance { None, Low, Medium, Good, High };

/// A walker on the navigation mesh. Enabling it (on a live object) puts it in the crowd at its
/// object's position, snapped to the mesh; disabling it takes it out and forgets its path.
class NavMeshAgent : public Component {
 public:
  /// Joins the crowd when enabled on a live object.
  NavMeshAgent() = default;
  /// Leaves the crowd.
  ~NavMeshAgent() override;

  /// Top walking speed, units per second; 0..20 (a walker 1..4).
  float speed = 3.5f;
  /// How fast it gets up to speed and turns its velocity, units per second squared; 0..100.
  float acceleration = 8;
  /// Turn rate of the object when update_rotation is on, degrees per second; 0..3600.
  float angular_speed = 360;
  /// Body radius for keeping apart from other agents, world units; 0.1..2, at most the mesh's
  /// agent_radius (the clearance it keeps from walls) and max_agent_radius.
  float radius = 0.4f;
  /// Body height, world units; 0.5..3.
  float height = 1.8f;
  /// Remaining path length at which it counts as arrived and halts, world units; 0..10
  /// (arrival is never closer than 0.01, where the crowd's own slowing would stall).
  float stopping_distance = 0;
  /// How hard it keeps away from its neighbours; 0 (off)..20, 2 is typical.
  float separation_weight = 2;
  /// How carefully it avoids the other agents.
  NavAvoidance avoidance = NavAvoidance::Medium;
  /// On: every update writes the agent's position to its object. Off: the object stays where
  /// it is and its owner copies next_position() itself.
  bool update_position = true;
  /// On: every update turns the object about the vertical axis toward its velocity.
  bool update_rotation = true;

  /// Walks to `world` (snapped to the mesh). The path is planned during the next updates; until
  /// it is, remaining_distance() is infinite. An error (logged) for a non-finite point, a point
  /// off the mesh, or an agent that is disabled or not on the mesh. While stopped it is kept and
  /// walked to on resume().
  Status set_destination(Vec3 world);
  /// The snapped destination of the last successful set_destination (zeros before any).
  Vec3 destination() const { return destination_; }
  /// True from a successful set_destination until the agent is disabled.
  bool has_destination() const { return has_destination_; }

  /// Halts at once (velocity 0) and keeps the destination. Ignored while disabled.
  void stop();
  /// Walks on to the destination again. Ignored while disabled.
  void resume();
  /// True after stop() until resume().
  bool is_stopped() const { return stopped_; }

  /// Path length left to the destination, world units. Infinite with no destination, while the
  /// path is being planned or when planning failed, and while disabled or off the mesh. While
  /// stopped or arrived: the length when it halted.
  float remaining_distance() const;
  /// True while the path to the destination is being planned.
  bool path_pending() const;
  /// True when the planned path ends short of the destination (it cannot be reached).
  bool path_partial() const;
  /// True once it came within stopping_distance along its path (until the next destination).
  bool arrived() const { return arrived_; }
  /// Where the crowd put the agent in the last update (its object's position while off the mesh).
  Vec3 next_position() const;
  /// The agent's velocity after the last update, units per second.
  Vec3 velocity() const { return velocity_; }
  /// True while it is in the crowd on a mesh.
  bool on_navmesh() const { return crowd_index_ >= 0; }

 protected:
  /// Joins the crowd at the object's position, snapped to the mesh (waits when none is built).
  void on_enable() override;
  /// Leaves the crowd and forgets the destination.
  void on_disable() override;
  /// Leaves the crowd.
  void on_destroy() override;

 private:
  friend struct Navigation::Impl;
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  Navigation::Impl* nav_ = nullptr;  // set while registered with a navigation
  int crowd_index_ = -1;
  Vec3 destination_;
  bool has_destination_ = false;
  bool stopped_ = false;
  bool arrived_ = false;
  bool failure_logged_ = false;
  // The length frozen when it halted (stop or arrival); infinite when unknown.
  float halted_remaining_ = kInfinity;
  // The length along the current path, worked out at most once per update.
  mutable float remaining_ = kInfinity;
  mutable uint64_t remaining_update_ = 0;
  Vec3 next_position_;
  Vec3 velocity_;
};

}  // namespace ud
