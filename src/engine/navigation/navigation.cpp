// Navigation: its builds, at once or on a worker, and its queries of the mesh.
#include "engine/navigation/navigation_impl.h"

namespace ud {

// ---------------------------------------------------------------------------------------------
// Navigation

Navigation::Navigation(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}
Navigation::~Navigation() = default;

bool Navigation::built() const {
  // Waits for a pending background build, so the answer already counts its result.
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

// Drops a pending build instead of settling it. Agents stay joined but lose their goals, and a
// later build places them again from where they stand.
void Navigation::clear() { impl_->clear(); }

Status Navigation::build(const NavBuildSettings& s) {
  Impl& m = *impl_;
  m.settle();  // an earlier build comes first, as if it had run here
  auto started = std::chrono::steady_clock::now();
  Result<Geometry> g = m.start(s);
  if (!g) return g.status();
  BuiltMesh built;
  // The empty stop token can never ask for a stop, so this build always runs to its end or to an
  // error.
  build_mesh(s, *g, {}, built);
  // Set before adopt(), which copies the stats and adds its own time.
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
  // Created only once start() has succeeded, so a failed start leaves nothing pending. The worker
  // gets it at the next update(); a settle() before that builds it on the calling thread.
  m.background->settings = s;
  m.background->geometry = std::move(*g);
  // The wait for the worker is not counted: 4 ms collecting and 30 ms building give 34, plus the
  // time adopt() takes.
  m.background->collected_milliseconds = milliseconds_since(started);
  return Status::Ok();
}

// Stays true after the worker has finished, until some call settles the build or clear() drops it.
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
  // findPath also succeeds with a partial path, ending at the polygon nearest the goal, or with
  // one cut off at kMaxPathPolygons. Only a path whose last polygon is the goal's counts.
  if (dtStatusFailed(st) || count == 0 || m.polys[static_cast<size_t>(count - 1)] != end)
    return Result<float>(failure("no path from " + format_point(from) + " to " + format_point(to)));
  return m.straight_length(&a.x, &b.x, m.polys.data(), count);
}

Navigation& navigation(Engine& engine) { return engine.navigation(); }

}  // namespace ud
