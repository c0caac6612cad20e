// Navigation's private side, shared by the files that implement src/platform/navigation.h: the
// Recast and Detour objects a build makes, the triangles it reads, and the navigation's state.
//
// Debian's librecast is built with Debian's own flags, not ours: our -ffp-contract=off does not
// reach it, so the mesh and the crowd's steps may differ in the last bits from a copy built from
// source with our flags. Nothing here compares them bit for bit; replays depend only on our inputs
// being the same, which they are.
#pragma once

#include "platform/navigation.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <stop_token>
#include <vector>

#include "engine/core/worker_pool.h"
#include "engine/scene/static_geometry.h"
#include "platform/model.h"

namespace ud {
namespace navigation_detail {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The crowd's own slowing near the goal only ever halves the gap: arrival needs a floor.
constexpr float kArrivalFloor = 0.01f;
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
constexpr unsigned short kWalkableFlag = 1;  // Detour's default filter skips polygons without flags
constexpr int kMaxPathPolygons = 512;

inline std::string format_point(Vec3 p) {
  char s[96];
  std::snprintf(s, sizeof s, "(%.2f, %.2f, %.2f)", static_cast<double>(p.x), static_cast<double>(p.y),
                static_cast<double>(p.z));
  return s;
}


inline Status failure(const std::string& reason) {
  log_error("navigation: " + reason);
  return Status::Error("navigation: " + reason);
}

struct HeightfieldFree {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactFree {
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourFree {
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshFree {
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailFree {
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
struct NavMeshFree {
  void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
};
struct QueryFree {
  void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
};
struct CrowdFree {
  void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
};

// World-space triangles of the static colliders, wound so that (v1 - v0) x (v2 - v0) points out
// of the front face (up, for ground), as Recast's slope test reads them.
struct Geometry {
  std::vector<float> vertices;
  std::vector<int> triangles;
  int triangle_count() const { return static_cast<int>(triangles.size() / 3); }
};

inline Vec3 vec(const float* p) { return {p[0], p[1], p[2]}; }
inline float distance(const float* a, const float* b) { return std::sqrt(dtVdistSqr(a, b)); }

// Wraps an angle difference to -180..180 degrees.
inline float wrap_half_turn(float d) {
  d = std::fmod(d + 180.0f, 360.0f);
  if (d < 0) d += 360.0f;
  return d - 180.0f;
}

// A finished build: the mesh, its query and its crowd, or why there is none. Made on whichever
// thread builds and taken in on the main thread.
struct BuiltMesh {
  std::string error;  // empty on success, and when cancelled
  bool cancelled = false;
  std::unique_ptr<dtNavMesh, NavMeshFree> mesh;
  std::unique_ptr<dtNavMeshQuery, QueryFree> query;
  std::unique_ptr<dtCrowd, CrowdFree> crowd;
  NavMeshStats stats;
};

// The build's steps, in navmesh_build.cpp.
std::string settings_fault(const NavBuildSettings& s);
void collect(const SceneObject& object, Geometry& g);
void build_mesh(const NavBuildSettings& s, const Geometry& g, const std::stop_token& stop, BuiltMesh& out);

inline double milliseconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace navigation_detail

using namespace navigation_detail;

// ---------------------------------------------------------------------------------------------

struct Navigation::Impl {
  explicit Impl(Engine& e) : engine(e) {}
  ~Impl() {
    background.reset();  // asks the worker to stop
    worker.reset();      // and waits for it
    for (NavMeshAgent* a : agents) {
      a->nav_ = nullptr;
      a->crowd_index_ = -1;
    }
  }

  Engine& engine;
  NavBuildSettings settings;
  NavMeshStats stats;
  std::unique_ptr<dtNavMesh, NavMeshFree> mesh;
  std::unique_ptr<dtNavMeshQuery, QueryFree> query;
  std::unique_ptr<dtCrowd, CrowdFree> crowd;
  dtQueryFilter filter;
  // Enabled agents on live objects, in the order they joined.
  std::vector<NavMeshAgent*> agents;
  // Bumped by every crowd update, so an agent's remaining distance is worked out once per update.
  uint64_t update_count = 1;
  mutable std::vector<float> straight;
  mutable std::vector<dtPolyRef> polys;

  // What the worker gives back: the build and how long it took there.
  struct Built {
    BuiltMesh out;
    double milliseconds = 0;
  };
  // A build for the worker thread, taken in by settle(). Dropping it asks the worker to stop.
  struct Background {
    NavBuildSettings settings;
    Geometry geometry;  // the copy to build from, until the worker takes it
    double collected_milliseconds = 0;
    Job<Built> job;
  };
  std::unique_ptr<Background> background;
  std::unique_ptr<WorkerPool> worker;  // made by the first launch

  // Starts the worker of a background build. It waits for a frame: the game loads its scene
  // before it opens the window, whose start-up forks (SDL's D-Bus autolaunch), and a child
  // forked while another thread holds the sanitizers' allocator lock hangs for good.
  void launch() {
    if (!background || background->job.valid()) return;
    if (!worker) worker = std::make_unique<WorkerPool>(1);
    Background* b = background.get();
    b->job = worker->start([settings = b->settings, geometry = std::move(b->geometry)](std::stop_token stop) {
      const auto began = std::chrono::steady_clock::now();
      Built built;
      build_mesh(settings, geometry, stop, built.out);
      built.milliseconds = milliseconds_since(began);
      return built;
    });
  }

  // Checks the settings and copies the live static geometry; the error is logged.
  Result<Geometry> start(const NavBuildSettings& s) const {
    if (std::string fault = settings_fault(s); !fault.empty()) return failure(fault);
    Geometry g;
    for (const SceneObject* root : engine.roots()) collect(*root, g);
    if (g.triangles.empty())
      return failure("no geometry to build a mesh from (no live, enabled MeshRenderer with static_collider)");
    return g;
  }

  // Takes in a finished build, replacing the mesh and the crowd only when every step succeeded.
  Status adopt(const NavBuildSettings& s, BuiltMesh& built) {
    if (!built.error.empty()) return failure(built.error);
    const auto started = std::chrono::steady_clock::now();
    settings = s;
    query = std::move(built.query);
    // The old crowd goes before the old mesh it points into.
    std::unique_ptr<dtCrowd, CrowdFree> old_crowd = std::move(crowd);
    std::unique_ptr<dtNavMesh, NavMeshFree> old_mesh = std::move(mesh);
    mesh = std::move(built.mesh);
    replace_crowd(std::move(built.crowd));
    old_crowd.reset();
    old_mesh.reset();
    stats = built.stats;
    stats.build_milliseconds += milliseconds_since(started);
    return Status::Ok();
  }

  // Waits for a background build and takes it in: from here on everything is as if it had
  // been built where it started.
  void settle() {
    if (!background) return;
    std::unique_ptr<Background> b = std::move(background);
    Built built;
    if (b->job.valid()) {
      built = b->job.take();
    } else {  // needed before its frame came: built here, the same way
      const auto began = std::chrono::steady_clock::now();
      build_mesh(b->settings, b->geometry, {}, built.out);
      built.milliseconds = milliseconds_since(began);
    }
    built.out.stats.build_milliseconds = b->collected_milliseconds + built.milliseconds;
    if (!built.out.cancelled) (void)adopt(b->settings, built.out);
  }

  bool snap(Vec3 p, dtPolyRef& ref, Vec3& on_mesh) const {
    ref = 0;
    if (!query || !finite(p)) return false;
    const float half[3] = {settings.snap_extents.x, settings.snap_extents.y, settings.snap_extents.z};
    float nearest[3];
    if (dtStatusFailed(query->findNearestPoly(&p.x, half, &filter, &ref, nearest)) || !ref) return false;
    on_mesh = vec(nearest);
    return true;
  }

  // Length of the straightened path from `start` through `path` to `end`.
  float straight_length(const float* start, const float* end, const dtPolyRef* path, int count) const {
    const int max_points = count + 2;
    straight.resize(static_cast<size_t>(max_points) * 3);
    int points = 0;
    if (dtStatusFailed(query->findStraightPath(start, end, path, count, straight.data(), nullptr, nullptr, &points,
                                                max_points)) ||
        points == 0)
      return kInfinity;
    float length = 0;
    for (int i = 1; i < points; ++i) length += distance(&straight[static_cast<size_t>(i - 1) * 3], &straight[static_cast<size_t>(i) * 3]);
    return length;
  }

  float remaining(const NavMeshAgent& a) const {
    if (a.remaining_update_ == update_count) return a.remaining_;
    float r = kInfinity;
    const dtCrowdAgent* ag = crowd->getAgent(a.crowd_index_);
    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->corridor.getPathCount() > 0)
      r = straight_length(ag->npos, ag->corridor.getTarget(), ag->corridor.getPath(), ag->corridor.getPathCount());
    a.remaining_ = r;
    a.remaining_update_ = update_count;
    return r;
  }

  dtCrowdAgentParams params(const NavMeshAgent& a) const {
    dtCrowdAgentParams p;
    std::memset(&p, 0, sizeof p);
    p.radius = std::max(a.radius, 0.0f);
    p.height = std::max(a.height, 0.01f);
    p.maxAcceleration = std::max(a.acceleration, 0.0f);
    p.maxSpeed = std::max(a.speed, 0.0f);
    // The ranges DetourCrowd's own samples use: neighbours within 12 radii, shortcuts within 30.
    p.collisionQueryRange = std::max(p.radius, 0.01f) * 12;
    p.pathOptimizationRange = std::max(p.radius, 0.01f) * 30;
    p.separationWeight = std::max(a.separation_weight, 0.0f);
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    if (p.separationWeight > 0) p.updateFlags |= DT_CROWD_SEPARATION;
    if (a.avoidance != NavAvoidance::None) {
      p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
      p.obstacleAvoidanceType = static_cast<unsigned char>(static_cast<int>(a.avoidance) - 1);
    }
    p.queryFilterType = 0;
    p.userData = const_cast<NavMeshAgent*>(&a);
    return p;
  }

  std::string name_of(const NavMeshAgent& a) const { return "agent on \"" + a.object().name() + "\""; }

  void place(NavMeshAgent& a, Vec3 at) {
    a.next_position_ = at;
    a.velocity_ = {};
    if (!crowd) return;  // waits for a build
    dtPolyRef ref;
    Vec3 on_mesh;
    if (!snap(at, ref, on_mesh)) {
      log_warning("navigation: " + name_of(a) + ": no navigation mesh within reach of " + format_point(at) +
                  "; it stays off the mesh until enabled again");
      return;
    }
    const dtCrowdAgentParams p = params(a);
    const int index = crowd->addAgent(&on_mesh.x, &p);
    if (index < 0) {
      log_error("navigation: " + name_of(a) + ": the crowd is full (" + std::to_string(settings.max_agents) +
                " agents, NavBuildSettings::max_agents)");
      return;
    }
    a.crowd_index_ = index;
    a.next_position_ = on_mesh;
  }

  void unplace(NavMeshAgent& a) {
    if (a.crowd_index_ >= 0 && crowd) crowd->removeAgent(a.crowd_index_);
    a.crowd_index_ = -1;
    a.velocity_ = {};
  }

  // Asks the crowd for a path to the agent's destination; false when it is off this mesh.
  bool request(NavMeshAgent& a) {
    dtPolyRef ref;
    Vec3 on_mesh;
    if (!snap(a.destination_, ref, on_mesh)) return false;
    a.destination_ = on_mesh;
    a.remaining_update_ = 0;
    a.failure_logged_ = false;
    crowd->requestMoveTarget(a.crowd_index_, ref, &on_mesh.x);
    return true;
  }

  void halt(NavMeshAgent& a) {
    a.velocity_ = {};
    if (a.crowd_index_ < 0) return;
    crowd->resetMoveTarget(a.crowd_index_);
    dtCrowdAgent* ag = crowd->getEditableAgent(a.crowd_index_);
    dtVset(ag->vel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->dvel, 0, 0, 0);
    ag->desiredSpeed = 0;
  }

  void join(NavMeshAgent& a) {
    settle();
    a.nav_ = this;
    a.has_destination_ = false;
    a.arrived_ = false;
    a.halted_remaining_ = kInfinity;
    agents.push_back(&a);
    place(a, a.object().position());
  }

  void leave(NavMeshAgent& a) {
    unplace(a);
    std::erase(agents, &a);
    a.nav_ = nullptr;
    a.has_destination_ = false;
    a.arrived_ = false;
    a.halted_remaining_ = kInfinity;
  }

  // Moves the agents from the old crowd (if any) to the current one, keeping where they stand
  // and where they go.
  void replace_crowd(std::unique_ptr<dtCrowd, CrowdFree> fresh) {
    std::vector<Vec3> at;
    for (NavMeshAgent* a : agents) {
      at.push_back(a->crowd_index_ >= 0 ? a->next_position_ : a->object().position());
      a->crowd_index_ = -1;
    }
    crowd = std::move(fresh);
    for (size_t i = 0; i < agents.size(); ++i) {
      NavMeshAgent& a = *agents[i];
      place(a, at[i]);
      if (!a.has_destination_ || a.crowd_index_ < 0) {
        a.has_destination_ = false;
        continue;
      }
      if (a.stopped_ || a.arrived_) continue;
      if (!request(a)) {
        log_warning("navigation: " + name_of(a) + ": its destination " + format_point(a.destination_) +
                    " is off the new mesh; it stands");
        a.has_destination_ = false;
      }
    }
  }

  void clear() {
    background.reset();  // nobody wants what it would give
    for (NavMeshAgent* a : agents) {
      if (a->crowd_index_ >= 0) a->next_position_ = vec(crowd->getAgent(a->crowd_index_)->npos);
      a->crowd_index_ = -1;
      a->has_destination_ = false;
      a->velocity_ = {};
    }
    crowd.reset();
    query.reset();
    mesh.reset();
    stats = {};
  }

  void turn(NavMeshAgent& a, float dt) {
    const Vec3 v = a.velocity_;
    if (v.x * v.x + v.z * v.z < 1e-4f) return;
    const float target = std::atan2(v.x, v.z) * kDegrees;
    const float current = a.object().euler().y;
    const float diff = wrap_half_turn(target - current);
    const float step = std::max(a.angular_speed, 0.0f) * dt;
    const float yaw = std::abs(diff) <= step ? target : current + (diff > 0 ? step : -step);
    a.object().set_rotation(Quat::euler({0, yaw, 0}));
  }

  void update(float dt) {
    // An agent joining settles a background build, so with agents there is none left; with
    // none, an update moves nothing and the build may go on.
    launch();
    if (!crowd || !(dt > 0)) return;
    ++update_count;
    for (NavMeshAgent* a : agents)
      if (a->crowd_index_ >= 0) {
        const dtCrowdAgentParams p = params(*a);
        crowd->updateAgentParameters(a->crowd_index_, &p);
      }
    crowd->update(dt, nullptr);
    for (NavMeshAgent* a : agents) {
      if (a->crowd_index_ < 0) continue;
      const dtCrowdAgent* ag = crowd->getAgent(a->crowd_index_);
      a->next_position_ = vec(ag->npos);
      a->velocity_ = vec(ag->vel);
      if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED && !a->failure_logged_) {
        a->failure_logged_ = true;
        log_warning("navigation: " + name_of(*a) + ": no path to " + format_point(a->destination_));
      }
      if (a->has_destination_ && !a->stopped_ && !a->arrived_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
        const float reach = std::max(a->stopping_distance, kArrivalFloor);
        // The path is never shorter than the straight line: most updates need no path walk.
        if (distance(ag->npos, ag->corridor.getTarget()) <= reach) {
          const float r = remaining(*a);
          if (r <= reach) {
            a->arrived_ = true;
            a->halted_remaining_ = r;
            halt(*a);
          }
        }
      }
      if (a->update_position) a->object().set_position(a->next_position_);
      if (a->update_rotation) turn(*a, dt);
    }
  }
};


}  // namespace ud
