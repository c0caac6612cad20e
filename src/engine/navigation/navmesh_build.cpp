// The navigation mesh's build: the static colliders' triangles, then Recast from them to the
// walkable polygons and Detour from those to the mesh, its query and its crowd.
#include <algorithm>
#include <cstring>

#include "engine/navigation/navigation_impl.h"

namespace ud {
namespace navigation_detail {
namespace {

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

}  // namespace

void collect(const SceneObject& object, Geometry& g) {
  if (!object.live()) return;  // a hidden obstacle blocks nothing
  for (const MeshRenderer* r : object.get_all<MeshRenderer>())
    if (r->enabled() && r->static_collider && r->mesh) add_mesh(object, *r->mesh, g);
  for (const SceneObject* child : object.children()) collect(*child, g);
}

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

}  // namespace navigation_detail
}  // namespace ud
