// Navigation on Recast (the walkable mesh from the level's static-collider triangles), Detour
// (queries on it) and DetourCrowd (agents that steer, avoid each other and follow their paths).
//
// Debian's librecast is built with Debian's own flags, not ours: our -ffp-contract=off does not
// reach it, so the mesh and the crowd's steps may differ in the last bits from a copy built from
// source with our flags. Nothing here compares them bit for bit; replays depend only on our inputs
// being the same, which they are.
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
#include <thread>
#include <vector>

#include "engine/scene/static_geometry.h"
#include "platform/model.h"

namespace ud {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The crowd's own slowing near the goal only ever halves the gap: arrival needs a floor.
constexpr float kArrivalFloor = 0.01f;
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
constexpr unsigned short kWalkableFlag = 1;  // Detour's default filter skips polygons without flags
constexpr int kMaxPathPolygons = 512;

std::string format_point(Vec3 p) {
  char s[96];
  std::snprintf(s, sizeof s, "(%.2f, %.2f, %.2f)", static_cast<double>(p.x), static_cast<double>(p.y),
                static_cast<double>(p.z));
  return s;
}


Status failure(const std::string& reason) {
  log_error("navigation: " + reason);
  return Status::Error("navigation: " + reason);
}

// Recast reports its failures only through its context's log.
class BuildContext : public rcContext {
 public:
  BuildContext() : rcContext(true) {}
  std::string errors;

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category != RC_LOG_ERROR) return;
    if (!errors.empty()) errors += "; ";
    errors.append(msg, static_cast<size_t>(len));
  }
};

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

// Only what the colliders take: a mesh they refuse adds nothing, and of one they take, a
// triangle whose corners the placement sends out of bounds is left out.
void add_mesh(const SceneObject& object, const Mesh& mesh, Geometry& g) {
  StaticMeshCheck check;
  for (const MeshPart& part : mesh.parts) check.add(part.positions, part.indices);
  if (!check.fault().empty()) return;
  const Vec3 s = object.world_scale();
  // A mirroring placement turns every triangle over; swap two corners to turn it back.
  const bool mirrored = s.x * s.y * s.z < 0;
  for (const MeshPart& part : mesh.parts) {
    const size_t start = g.vertices.size();
    const auto first = static_cast<int>(start / 3);
    bool all_within = true;
    std::vector<Vec3> world;
    world.reserve(part.positions.size());
    for (Vec3 p : part.positions) {
      const Vec3 w = object.transform_point(p);
      all_within = all_within && limits::within(w, limits::kMaxWorldCoordinate);
      world.push_back(w);
      g.vertices.insert(g.vertices.end(), {w.x, w.y, w.z});
    }
    // Corners out of bounds would bend Recast's bounds even unused: then they go in one by one,
    // as a kept triangle first uses them.
    std::vector<int> placed;
    if (!all_within) {
      g.vertices.resize(start);
      placed.assign(world.size(), -1);
    }
    auto place = [&](int v) {
      if (all_within) return first + v;
      int& at = placed[static_cast<size_t>(v)];
      if (at < 0) {
        at = static_cast<int>(g.vertices.size() / 3);
        const Vec3 w = world[static_cast<size_t>(v)];
        g.vertices.insert(g.vertices.end(), {w.x, w.y, w.z});
      }
      return at;
    };
    for (size_t i = 0; i + 2 < part.indices.size(); i += 3) {
      int a = static_cast<int>(part.indices[i]), b = static_cast<int>(part.indices[i + 1]),
          c = static_cast<int>(part.indices[i + 2]);
      if (mirrored) std::swap(b, c);
      const Vec3 wa = world[static_cast<size_t>(a)], wb = world[static_cast<size_t>(b)], wc = world[static_cast<size_t>(c)];
      if (!all_within && (!limits::within(wa, limits::kMaxWorldCoordinate) ||
                          !limits::within(wb, limits::kMaxWorldCoordinate) ||
                          !limits::within(wc, limits::kMaxWorldCoordinate)))
        continue;
      const Vec3 n = Vec3::cross(wb - wa, wc - wa);
      if (!(Vec3::dot(n, n) > 0)) continue;  // no area: Recast's slope test would divide by zero
      const int pa = place(a), pb = place(b), pc = place(c);
      g.triangles.insert(g.triangles.end(), {pa, pb, pc});
    }
  }
}

void collect(const SceneObject& object, Geometry& g) {
  if (!object.live()) return;  // a hidden obstacle blocks nothing
  for (const MeshRenderer* r : object.get_all<MeshRenderer>())
    if (r->enabled() && r->static_collider && r->mesh) add_mesh(object, *r->mesh, g);
  for (const SceneObject* child : object.children()) collect(*child, g);
}

Vec3 vec(const float* p) { return {p[0], p[1], p[2]}; }
float distance(const float* a, const float* b) { return std::sqrt(dtVdistSqr(a, b)); }

// Wraps an angle difference to -180..180 degrees.
float wrap_half_turn(float d) {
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

// The reason the settings cannot build a mesh; empty when they can.
std::string settings_fault(const NavBuildSettings& s) {
  if (!(s.cell_size > 0) || !(s.cell_height > 0)) return "cell_size and cell_height must be above 0";
  if (!(s.agent_height >= 3 * s.cell_height)) return "agent_height must be at least three cell heights";
  if (!(s.agent_radius >= 0) || !(s.agent_max_climb >= 0) || !(s.agent_max_slope >= 0 && s.agent_max_slope < 90))
    return "agent_radius and agent_max_climb must be 0 or more, agent_max_slope 0..89 degrees";
  if (s.max_agents < 1 || !(s.max_agent_radius > 0)) return "max_agents must be at least 1 and max_agent_radius above 0";
  if (!(s.snap_extents.x > 0 && s.snap_extents.y > 0 && s.snap_extents.z > 0))
    return "snap_extents must be above 0 on every axis";
  return {};
}

// Triangles rasterised between two looks at `stop`: rasterising is the longest step, and a
// scene that goes meanwhile should not wait for all of it.
constexpr int kRasterChunk = 512;

// Recast and Detour from the triangles to the crowd. Reads nothing but its arguments, so it may
// run on a worker thread; a stop request ends it at the next step.
void build_mesh(const NavBuildSettings& s, const Geometry& g, const std::stop_token& stop, BuiltMesh& out) {
  auto stopped = [&] {
    out.cancelled = stop.stop_requested();
    return out.cancelled;
  };
  rcConfig cfg;
  std::memset(&cfg, 0, sizeof cfg);
  cfg.cs = s.cell_size;
  cfg.ch = s.cell_height;
  cfg.walkableSlopeAngle = s.agent_max_slope;
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agent_height / s.cell_height));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agent_max_climb / s.cell_height));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agent_radius / s.cell_size));
  cfg.maxEdgeLen = static_cast<int>(s.edge_max_length / s.cell_size);
  cfg.maxSimplificationError = s.edge_max_error;
  cfg.minRegionArea = static_cast<int>(s.region_min_area / (s.cell_size * s.cell_size));
  cfg.mergeRegionArea = static_cast<int>(s.region_merge_area / (s.cell_size * s.cell_size));
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = s.detail_sample_distance < 0.9f ? 0 : s.cell_size * s.detail_sample_distance;
  cfg.detailSampleMaxError = s.cell_height * s.detail_sample_max_error;
  const int nv = static_cast<int>(g.vertices.size() / 3), nt = g.triangle_count();
  rcCalcBounds(g.vertices.data(), nv, cfg.bmin, cfg.bmax);
  // Recast rounds every floor up to the next cell height. Starting the grid a hair above a
  // whole number of cell heights (counted from y = 0) keeps floors on that grid (the road at 0,
  // the pavement at 0.15) exactly where they are, instead of one cell too high.
  const float grid_floor = std::floor(cfg.bmin[1] / cfg.ch) * cfg.ch + cfg.ch * 0.01f;
  cfg.bmin[1] = grid_floor <= cfg.bmin[1] ? grid_floor : grid_floor - cfg.ch;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  BuildContext ctx;
  auto recast_failed = [&](const char* step) {
    out.error = std::string(step) + " failed" + (ctx.errors.empty() ? "" : ": " + ctx.errors);
  };
  std::unique_ptr<rcHeightfield, HeightfieldFree> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return recast_failed("making the voxel grid");
  std::vector<unsigned char> areas(static_cast<size_t>(nt), RC_NULL_AREA);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.vertices.data(), nv, g.triangles.data(), nt, areas.data());
  // Triangle by triangle in file order either way, so the voxels come out the same.
  for (int first = 0; first < nt; first += kRasterChunk) {
    if (stopped()) return;
    if (!rcRasterizeTriangles(&ctx, g.vertices.data(), nv, g.triangles.data() + static_cast<size_t>(first) * 3,
                              areas.data() + first, std::min(kRasterChunk, nt - first), *solid, cfg.walkableClimb))
      return recast_failed("rasterising the triangles");
  }
  if (stopped()) return;
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  if (stopped()) return;
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  std::unique_ptr<rcCompactHeightfield, CompactFree> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    return recast_failed("compacting the voxels");
  solid.reset();
  if (stopped()) return;
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return recast_failed("keeping clear of the walls");
  if (stopped()) return;
  // Watershed regions: the best polygons for open ground, and fast enough for one level.
  if (!rcBuildDistanceField(&ctx, *chf)) return recast_failed("the distance field");
  if (stopped()) return;
  if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return recast_failed("the regions");
  if (stopped()) return;

  std::unique_ptr<rcContourSet, ContourFree> contours(rcAllocContourSet());
  if (!contours || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
    return recast_failed("the contours");
  std::unique_ptr<rcPolyMesh, PolyMeshFree> poly(rcAllocPolyMesh());
  if (!poly || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *poly)) return recast_failed("the polygons");
  if (poly->npolys == 0) {
    out.error = "the geometry has no walkable ground (too steep, too low, too small, or wound so that "
                "(v1 - v0) x (v2 - v0) points down)";
    return;
  }
  if (poly->nverts >= 0xffff) {
    out.error = "too many polygon corners for one tile; use a larger cell_size";
    return;
  }
  if (stopped()) return;
  std::unique_ptr<rcPolyMeshDetail, DetailFree> detail(rcAllocPolyMeshDetail());
  if (!detail || !rcBuildPolyMeshDetail(&ctx, *poly, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail))
    return recast_failed("the detail mesh");
  chf.reset();
  contours.reset();
  if (stopped()) return;
  // Recast lifts the detail mesh's own points one cell height above the floor it sampled (its
  // polygon corners stay on the floor): put them back, so agents stand on the ground.
  for (int i = 0; i < detail->nverts; ++i) detail->verts[i * 3 + 1] -= cfg.ch;

  for (int i = 0; i < poly->npolys; ++i) poly->flags[i] = poly->areas[i] == RC_WALKABLE_AREA ? kWalkableFlag : 0;
  dtNavMeshCreateParams params;
  std::memset(&params, 0, sizeof params);
  params.verts = poly->verts;
  params.vertCount = poly->nverts;
  params.polys = poly->polys;
  params.polyAreas = poly->areas;
  params.polyFlags = poly->flags;
  params.polyCount = poly->npolys;
  params.nvp = poly->nvp;
  params.detailMeshes = detail->meshes;
  params.detailVerts = detail->verts;
  params.detailVertsCount = detail->nverts;
  params.detailTris = detail->tris;
  params.detailTriCount = detail->ntris;
  params.walkableHeight = s.agent_height;
  params.walkableRadius = s.agent_radius;
  params.walkableClimb = s.agent_max_climb;
  rcVcopy(params.bmin, poly->bmin);
  rcVcopy(params.bmax, poly->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) {
    out.error = "Detour could not pack the polygons into a tile";
    return;
  }
  std::unique_ptr<dtNavMesh, NavMeshFree> mesh(dtAllocNavMesh());
  if (!mesh) {
    dtFree(data);
    out.error = "out of memory for the navigation mesh";
    return;
  }
  if (dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
    dtFree(data);
    out.error = "Detour could not load the tile";
    return;
  }
  std::unique_ptr<dtNavMeshQuery, QueryFree> query(dtAllocNavMeshQuery());
  if (!query || dtStatusFailed(query->init(mesh.get(), 2048))) {
    out.error = "Detour could not make a query";
    return;
  }
  std::unique_ptr<dtCrowd, CrowdFree> crowd(dtAllocCrowd());
  if (!crowd || !crowd->init(s.max_agents, s.max_agent_radius, mesh.get())) {
    out.error = "DetourCrowd could not make a crowd of " + std::to_string(s.max_agents) + " agents";
    return;
  }
  // The crowd fills all eight avoidance slots with one default: give Low..High their own
  // sampling (divisions, rings, depth), cheapest first.
  dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
  avoid.velBias = 0.5f;
  const unsigned char presets[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
  for (int i = 0; i < 4; ++i) {
    avoid.adaptiveDivs = presets[i][0];
    avoid.adaptiveRings = presets[i][1];
    avoid.adaptiveDepth = presets[i][2];
    crowd->setObstacleAvoidanceParams(i, &avoid);
  }

  out.stats.source_triangles = nt;
  out.stats.polygons = poly->npolys;
  out.stats.vertices = poly->nverts;
  out.stats.grid_width = cfg.width;
  out.stats.grid_depth = cfg.height;
  out.stats.bounds_min = vec(cfg.bmin);
  out.stats.bounds_max = vec(cfg.bmax);
  out.mesh = std::move(mesh);
  out.query = std::move(query);
  out.crowd = std::move(crowd);
}

double milliseconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct Navigation::Impl {
  explicit Impl(Engine& e) : engine(e) {}
  ~Impl() {
    background.reset();  // stops the worker and waits for it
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

  // A build for a worker thread, taken in by settle().
  struct Background {
    NavBuildSettings settings;
    Geometry geometry;  // the copy to build from, until the worker takes it
    BuiltMesh out;      // written by the worker only, read only after joining it
    double collected_milliseconds = 0, worker_milliseconds = 0;
    // Last, so that it is destroyed first: the jthread asks the worker to stop and joins it
    // before `out` goes.
    std::jthread worker;
  };
  std::unique_ptr<Background> background;

  // Starts the worker of a background build. It waits for a frame: the game loads its scene
  // before it opens the window, whose start-up forks (SDL's D-Bus autolaunch), and a child
  // forked while another thread holds the sanitizers' allocator lock hangs for good.
  void launch() {
    if (!background || background->worker.joinable()) return;
    Background* b = background.get();
    b->worker = std::jthread([b, geometry = std::move(b->geometry)](std::stop_token stop) {
      const auto began = std::chrono::steady_clock::now();
      build_mesh(b->settings, geometry, stop, b->out);
      b->worker_milliseconds = milliseconds_since(began);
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
    if (b->worker.joinable()) {
      b->worker.join();
    } else {  // needed before its frame came: built here, the same way
      const auto began = std::chrono::steady_clock::now();
      build_mesh(b->settings, b->geometry, {}, b->out);
      b->worker_milliseconds = milliseconds_since(began);
    }
    b->out.stats.build_milliseconds = b->collected_milliseconds + b->worker_milliseconds;
    if (!b->out.cancelled) (void)adopt(b->settings, b->out);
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

// ---------------------------------------------------------------------------------------------
// Navigation

Navigation::Navigation(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}
Navigation::~Navigation() = default;

bool Navigation::built() const {
  impl_->settle();
  return impl_->mesh != nullptr;
}
const NavBuildSettings& Navigation::settings() const {
  impl_->settle();
  return impl_->settings;
}
const NavMeshStats& Navigation::stats() const {
  impl_->settle();
  return impl_->stats;
}
int Navigation::agent_count() const { return static_cast<int>(impl_->agents.size()); }
void Navigation::update(float dt) { impl_->update(dt); }

void Navigation::clear() { impl_->clear(); }

Status Navigation::build(const NavBuildSettings& s) {
  Impl& m = *impl_;
  m.settle();  // an earlier build comes first, as if it had run here
  auto started = std::chrono::steady_clock::now();
  Result<Geometry> g = m.start(s);
  if (!g) return g.status();
  BuiltMesh built;
  build_mesh(s, *g, {}, built);
  built.stats.build_milliseconds = milliseconds_since(started);
  return m.adopt(s, built);
}

Status Navigation::build_in_background(const NavBuildSettings& s) {
  Impl& m = *impl_;
  m.settle();
  // An agent waiting for a mesh needs it at the next update anyway.
  if (!m.agents.empty()) return build(s);
  auto started = std::chrono::steady_clock::now();
  Result<Geometry> g = m.start(s);
  if (!g) return g.status();
  // The build owns its copy of the triangles: the scene may change, or go, meanwhile.
  m.background = std::make_unique<Impl::Background>();
  m.background->settings = s;
  m.background->geometry = std::move(*g);
  m.background->collected_milliseconds = milliseconds_since(started);
  return Status::Ok();
}

bool Navigation::building() const { return impl_->background != nullptr; }

Result<Vec3> Navigation::nearest_point(Vec3 point) const {
  impl_->settle();
  if (!impl_->query) return Result<Vec3>(failure("no navigation mesh has been built"));
  dtPolyRef ref;
  Vec3 on_mesh;
  if (!impl_->snap(point, ref, on_mesh))
    return Result<Vec3>(failure(format_point(point) + " is off the navigation mesh"));
  return on_mesh;
}

Result<float> Navigation::path_length(Vec3 from, Vec3 to) const {
  impl_->settle();
  const Impl& m = *impl_;
  if (!m.query) return Result<float>(failure("no navigation mesh has been built"));
  dtPolyRef start, end;
  Vec3 a, b;
  if (!m.snap(from, start, a)) return Result<float>(failure(format_point(from) + " is off the navigation mesh"));
  if (!m.snap(to, end, b)) return Result<float>(failure(format_point(to) + " is off the navigation mesh"));
  m.polys.resize(kMaxPathPolygons);
  int count = 0;
  const dtStatus st = m.query->findPath(start, end, &a.x, &b.x, &m.filter, m.polys.data(), &count, kMaxPathPolygons);
  if (dtStatusFailed(st) || count == 0 || m.polys[static_cast<size_t>(count - 1)] != end)
    return Result<float>(failure("no path from " + format_point(from) + " to " + format_point(to)));
  return m.straight_length(&a.x, &b.x, m.polys.data(), count);
}

Navigation& navigation(Engine& engine) { return engine.navigation(); }

// ---------------------------------------------------------------------------------------------
// NavMeshAgent

NavMeshAgent::~NavMeshAgent() {
  if (nav_) nav_->leave(*this);
}

void NavMeshAgent::on_enable() {
  if (!nav_) navigation(engine()).impl_->join(*this);
}

void NavMeshAgent::on_disable() {
  if (nav_) nav_->leave(*this);
}

void NavMeshAgent::on_destroy() {
  if (nav_) nav_->leave(*this);
}

Status NavMeshAgent::set_destination(Vec3 world) {
  const std::string who = "agent on \"" + object().name() + "\"";
  if (!finite(world)) return failure(who + ": the destination " + format_point(world) + " is not a number");
  if (!nav_) return failure(who + ": it is disabled");
  if (!nav_->crowd) return failure(who + ": no navigation mesh has been built");
  if (crowd_index_ < 0) return failure(who + ": it is not on the navigation mesh");
  dtPolyRef ref;
  Vec3 on_mesh;
  if (!nav_->snap(world, ref, on_mesh))
    return failure(who + ": the destination " + format_point(world) + " is off the navigation mesh");
  const unsigned char state = nav_->crowd->getAgent(crowd_index_)->targetState;
  // The same goal again keeps the path being followed (games often set it every frame).
  if (has_destination_ && on_mesh == destination_ && !stopped_ && !arrived_ && state != DT_CROWDAGENT_TARGET_NONE &&
      state != DT_CROWDAGENT_TARGET_FAILED)
    return Status::Ok();
  destination_ = on_mesh;
  has_destination_ = true;
  arrived_ = false;
  halted_remaining_ = kInfinity;
  remaining_update_ = 0;
  if (!stopped_) nav_->request(*this);
  return Status::Ok();
}

void NavMeshAgent::stop() {
  if (!nav_) return;
  if (!stopped_ && !arrived_) halted_remaining_ = remaining_distance();
  stopped_ = true;
  nav_->halt(*this);
}

void NavMeshAgent::resume() {
  if (!nav_ || !stopped_) return;
  stopped_ = false;
  if (has_destination_ && !arrived_ && crowd_index_ >= 0 && !nav_->request(*this)) has_destination_ = false;
}

float NavMeshAgent::remaining_distance() const {
  if (!nav_ || crowd_index_ < 0 || !has_destination_) return kInfinity;
  if (stopped_ || arrived_) return halted_remaining_;
  return nav_->remaining(*this);
}

bool NavMeshAgent::path_pending() const {
  if (!nav_ || crowd_index_ < 0 || !has_destination_ || stopped_ || arrived_) return false;
  const unsigned char s = nav_->crowd->getAgent(crowd_index_)->targetState;
  return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

bool NavMeshAgent::path_partial() const {
  if (!nav_ || crowd_index_ < 0 || !has_destination_) return false;
  const dtCrowdAgent* ag = nav_->crowd->getAgent(crowd_index_);
  return ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->partial;
}

Vec3 NavMeshAgent::next_position() const { return nav_ && crowd_index_ >= 0 ? next_position_ : object().position(); }

}  // namespace ud
