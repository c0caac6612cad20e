// The physics world's public side: its settings, the colliders brought up to date for a step or a
// query, the fixed steps, and the ray and sphere queries.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "engine/physics/physics_impl.h"

namespace ud {

using namespace physics_detail;

namespace {

// What a query looks at: a collider of ours on its layers, a trigger only when it asks for them.
// A quiet collider that the query's nearness test ruled out is not looked at: it may be in the
// tree where it was, and it cannot be on the query's path where it is now.
bool query_wants(const btBroadphaseProxy* proxy, uint32_t mask, bool triggers, uint64_t near) {
  if ((static_cast<uint32_t>(proxy->m_collisionFilterGroup) & mask) == 0) return false;
  auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
  const auto* e = static_cast<const PhysicsEntry*>(o->getUserPointer());
  if (!e || (near && e->quiet && e->near != near)) return false;
  return triggers || o->hasContactResponse();
}

// The nearest hit among those handed to it.
struct NearestRay : RayFilter {
  btVector3 normal{0, 0, 0};
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool in_world) override {
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    normal = world_normal(r, in_world);
    return r.m_hitFraction;
  }
};

// Every collider hit, in the order Bullet reports them.
struct AllRays : RayFilter {
  struct Hit {
    const btCollisionObject* object;
    btScalar fraction;
    btVector3 normal;
  };
  std::vector<Hit> hits;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool in_world) override {
    // A triangle mesh reports every triangle crossed: one hit per collider, its nearest.
    m_collisionObject = r.m_collisionObject;
    for (Hit& h : hits) {
      if (h.object != r.m_collisionObject) continue;
      if (r.m_hitFraction < h.fraction) h = {r.m_collisionObject, r.m_hitFraction, world_normal(r, in_world)};
      return m_closestHitFraction;
    }
    hits.push_back({r.m_collisionObject, r.m_hitFraction, world_normal(r, in_world)});
    return m_closestHitFraction;
  }
};

// The colliders touching the probe ball, each once, in the order the query finds them.
struct Overlaps : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* probe = nullptr;
  btVector3 lo, hi;  // the probe's bounds
  uint32_t mask = 0;
  bool triggers = true;
  uint64_t near = 0;
  std::vector<const btCollisionObject*> found;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    // The tree's boxes have room to spare; the exact bounds spare the shape test of most.
    return TestAabbAgainstAabb2(proxy->m_aabbMin, proxy->m_aabbMax, lo, hi) && query_wants(proxy, mask, triggers, near);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() > 0) return 0;  // near, not touching
    const btCollisionObject* o = w0->getCollisionObject() == probe ? w1->getCollisionObject() : w0->getCollisionObject();
    if (std::find(found.begin(), found.end(), o) == found.end()) found.push_back(o);
    return 0;
  }
};

}  // namespace

bool RayFilter::needsCollision(btBroadphaseProxy* proxy) const { return query_wants(proxy, mask, triggers, near); }

// ---------------------------------------------------------------------------------------------
// PhysicsWorld

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>(*this)) {}

PhysicsWorld::~PhysicsWorld() {
  for (auto& e : impl_->entries) {
    if (e->body) {
      if (btRigidBody* r = e->rigid()) e->body->velocity_ = ud3(r->getLinearVelocity());
      e->body->entry_ = nullptr;
    }
    e->collider->entry_ = nullptr;
    impl_->remove_from_bullet(*e);
  }
  impl_->entries.clear();
}

PhysicsWorld* PhysicsWorld::of(const Engine& engine) { return engine.physics_if_any(); }

Status PhysicsWorld::set_max_steps_per_frame(int steps) {
  if (steps < 1 || steps > 240) return refuse("physics: " + std::to_string(steps) + " steps a frame is outside 1..240");
  max_steps_ = steps;
  return Status::Ok();
}

Status PhysicsWorld::set_gravity(Vec3 g) {
  if (!finite(g)) return refuse("physics: gravity " + text(g) + " is not a number");
  gravity_ = g;
  impl_->world.setGravity(bt(g));
  for (auto& e : impl_->entries)
    if (e->dynamic() && e->body->use_gravity_ && e->in_bullet) {
      e->rigid()->setGravity(bt(g));
      e->rigid()->activate(true);
    }
  return Status::Ok();
}

int PhysicsWorld::collider_count() const {
  int n = 0;
  for (auto& e : impl_->entries) n += e->in_bullet ? 1 : 0;
  return n;
}

// Brings every collider up to date, comparing each one's object placement with the one last
// synced. Queries bring up only those near their path (see sync_near).
void PhysicsWorld::sync_moved() {
  Impl& m = *impl_;
  // Nothing moved since the last sync: every query of a still frame skips the walk.
  const uint64_t version = engine_.placement_version();
  if (version == m.synced_version) return;
  m.synced_version = version;
  // A crowd's colliders are scattered in memory and the walk waits on each in turn: ask for the
  // ones a few steps ahead while this one is worked out.
  const size_t n = m.entries.size();
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < n; ++i) {
    if (i + 2 * kAhead < n) __builtin_prefetch(m.entries[i + 2 * kAhead].get());
    if (i + kAhead < n) {
      const PhysicsEntry& next = *m.entries[i + kAhead];
      __builtin_prefetch(next.object_of);
      __builtin_prefetch(next.object.get());
    }
    m.sync_one(*m.entries[i]);
  }
}

void PhysicsWorld::Impl::sync_one(PhysicsEntry& e) {
  SceneObject& o = *e.object_of;
  Pose pose = world_pose(o);
  int layer = o.layer();
  // Bit for bit: cheaper than ten float compares, and a NaN never equals the stored pose.
  if (std::memcmp(&pose, &e.at, sizeof pose) == 0 && layer == e.layer) return;
  Vec3 pos = pose.pos;
  Quat rot = pose.rot;
  Vec3 scale = pose.scale;
  if (!valid_pose(pos, rot, scale)) {
    if (!e.bad_pose_logged)
      log_error("collider on " + o.name() + ": position " + text(pos) + " is not a number: refused, it stays at " +
                text(e.at.pos));
    e.bad_pose_logged = true;
    return;
  }
  e.bad_pose_logged = false;
  e.at.pos = pos;
  e.at.rot = rot;
  if (layer != e.layer) {
    e.layer = layer;
    if (e.in_bullet) {
      remove_from_bullet(e);
      add_to_bullet(e);
    }
  }
  bool rebuilt = false;
  if (scale != e.at.scale) {
    e.at.scale = scale;
    if (!build(e, scale)) {
      // No size at this scale: out of the world until the scale changes again.
      remove_from_bullet(e);
      return;
    }
    rebuilt = true;
  }
  if (!e.in_bullet) return;
  place(e, rebuilt || !e.body || !e.body->kinematic_);
}

const std::vector<PhysicsEntry*>& PhysicsWorld::Impl::lively_entries() {
  if (!lively_stale) return lively;
  lively.clear();
  touching_quiet = 0;
  for (auto& e : entries) {
    if (e->quiet) continue;
    lively.push_back(e.get());
    if (e->object && SplitBroadphase::touches_quiet(*e->object)) ++touching_quiet;
  }
  lively_stale = false;
  lively_version = 0;
  return lively;
}

// Before a step: every collider while some body could touch a quiet one, else the others alone.
void PhysicsWorld::Impl::sync_for_step() {
  lively_entries();
  if (touching_quiet > 0) return self.sync_moved();
  const uint64_t version = self.engine_.placement_version();
  if (version == lively_version || version == synced_version) return;
  lively_version = version;
  for (size_t i = 0; i < lively.size(); ++i) sync_one(*lively[i]);
}

void PhysicsWorld::Impl::regroup() {
  reaches.clear();
  std::unordered_map<const SceneObject*, size_t> of_top;
  for (auto& e : entries) {
    if (!e->quiet) continue;
    SceneObject* top = e->object_of;
    while (top->parent()) top = top->parent();
    auto [it, fresh] = of_top.emplace(top, reaches.size());
    if (fresh) reaches.push_back({top, 0, 0, {}});
    reaches[it->second].members.push_back(e.get());
  }
  for (Reach& r : reaches) measure(r);
  reaches_stale = false;
  reaches_hierarchy = self.engine_.hierarchy_version();
}

// How far the collider's shape reaches from its object's position, in the object's own units.
float PhysicsWorld::Impl::own_reach(const PhysicsEntry& e) {
  const Collider& c = *e.collider;
  float r = 0;
  switch (c.kind_) {
    case Collider::Kind::Box: r = static_cast<const BoxCollider&>(c).size().length() * 0.5f; break;
    case Collider::Kind::Sphere: r = static_cast<const SphereCollider&>(c).radius(); break;
    case Collider::Kind::Capsule: {
      auto& cap = static_cast<const CapsuleCollider&>(c);
      r = std::max(cap.height() * 0.5f, cap.radius());
      break;
    }
    case Collider::Kind::Mesh:
      for (size_t i = 0; i + 2 < e.mesh_vertices.size(); i += 3)
        r = std::max(r, Vec3{e.mesh_vertices[i], e.mesh_vertices[i + 1], e.mesh_vertices[i + 2]}.length());
      break;
  }
  return c.center().length() + r;
}

void PhysicsWorld::Impl::measure(Reach& r) const {
  float radius = 0;
  for (const PhysicsEntry* e : r.members) {
    // Up the chain: a child's placement in its parent's units is its local position plus its
    // turned and scaled own space, so nothing there is further off than these lengths.
    float reach = own_reach(*e);
    const SceneObject* o = e->object_of;
    for (; o->parent(); o = o->parent()) reach = o->furthest_reach() + o->widest_scale() * reach;
    reach *= o->widest_scale();
    // A NaN anywhere: never ruled out.
    radius = std::isnan(reach) || std::isnan(radius) ? NAN : std::max(radius, reach);
  }
  // Room for the rounding of world poses and shapes.
  r.radius = radius * 1.001f + 0.01f;
  r.version = r.top->reach_version();
}

// A hierarchy's colliders brought up to date for the query with this stamp.
void PhysicsWorld::Impl::bring_up(Reach& r, uint64_t stamp) {
  for (PhysicsEntry* e : r.members) {
    sync_one(*e);
    e->near = stamp;
  }
}

// Brings up to date, for one query, the colliders that could lie within `radius` of the segment
// from `from` along the unit `dir` for `length` metres: every collider that is not quiet, and the
// quiet ones under each top-level object whose reach comes that near. The others stay where
// they were; the query's filter passes over them with the stamp returned (0: every collider is
// up to date, as after a full sync).
//
// For the nearest hit, `ahead` takes the quiet hierarchies instead, for cast_ahead to bring up in
// the order the ray meets them, as long as they can still be nearer than the best hit so far;
// `quiet_synced` tells whether any quiet collider was brought up here all the same (where a
// number is not one), for the tree cast to look for.
uint64_t PhysicsWorld::Impl::sync_near(Vec3 from, Vec3 dir, float length, float radius, std::vector<Ahead>* ahead,
                                       bool* quiet_synced) {
  const uint64_t version = self.engine_.placement_version();
  if (version == synced_version) return 0;
  for (PhysicsEntry* e : lively_entries()) sync_one(*e);
  if (reaches_stale || reaches_hierarchy != self.engine_.hierarchy_version()) regroup();
  const uint64_t stamp = ++near_queries;
  for (Reach& r : reaches) {
    if (r.top->reach_version() != r.version) measure(r);
    const Vec3 c = r.top->position();
    const Vec3 to_c = c - from;
    const float along = std::clamp(Vec3::dot(to_c, dir), 0.0f, length);
    const float within = r.radius + radius;
    // Where a number is not one, the colliders are looked at as before.
    const float off = Vec3::dot(to_c - dir * along, to_c - dir * along);
    const bool numbers = finite(c) && finite(r.radius);
    if (numbers && off > within * within) continue;
    if (ahead && numbers) {
      ahead->push_back({std::max(0.0f, along - std::sqrt(within * within - off)), &r, c});
      continue;
    }
    if (quiet_synced) *quiet_synced = true;
    bring_up(r, stamp);
  }
  return stamp;
}

// The nearest ray's second part, after the cast through the trees: the hierarchies left ahead,
// nearest first, each brought up to date and its colliders tried one by one, until the next one
// begins beyond the best hit.
void PhysicsWorld::Impl::cast_ahead(Vec3 origin, Vec3 dir, float length, RayFilter& cb, std::vector<Ahead>& ahead,
                                    uint64_t stamp) {
  std::sort(ahead.begin(), ahead.end(), [](const Ahead& a, const Ahead& b) { return a.enter < b.enter; });
  const btVector3 from = bt(origin), to = bt(origin + dir * length);
  const btTransform from_t(btQuaternion::getIdentity(), from), to_t(btQuaternion::getIdentity(), to);
  RayCandidates bounds(cb, from, bt(dir), length);
  for (const Ahead& a : ahead) {
    if (cb.hasHit() && a.enter > cb.m_closestHitFraction * length) break;
    bring_up(*a.reach, stamp);
    for (PhysicsEntry* e : a.reach->members) {
      if (!e->in_bullet) continue;
      btCollisionObject& o = *e->object;
      btBroadphaseProxy* proxy = o.getBroadphaseHandle();
      if (!cb.needsCollision(proxy)) continue;
      btVector3 box[2] = {proxy->m_aabbMin, proxy->m_aabbMax};
      btScalar enter = 0;
      if (!btRayAabb2(from, bounds.m_rayDirectionInverse, bounds.m_signs, box, enter, 0, bounds.m_lambda_max)) continue;
      btCollisionWorld::rayTestSingle(from_t, to_t, &o, o.getCollisionShape(), o.getWorldTransform(), cb);
    }
  }
}

void PhysicsWorld::step(float frame_seconds) {
  Impl& m = *impl_;
  if (m.busy) {
    log_warning("physics: a step asked for during a step or its contacts: skipped");
    return;
  }
  m.busy = true;
  if (finite(frame_seconds) && frame_seconds > 0) left_over_ += frame_seconds;
  // A hair of slack, so that sixty frames of 1/60 s make sixty steps despite float sums.
  int due = static_cast<int>(std::floor(left_over_ / kFixedStep + 1e-3f));
  left_over_ = std::max(0.0f, left_over_ - static_cast<float>(due) * kFixedStep);
  int steps = std::min(due, max_steps_);
  m.sync_for_step();
  for (int i = 0; i < steps; ++i) {
    m.apply_pushes();
    m.world.stepSimulation(kFixedStep, 0, kFixedStep);
    m.collect_begins();
    ++steps_run_;
  }
  if (steps > 0) m.write_back();
  m.deliver();
  m.busy = false;
}

std::optional<RayHit> PhysicsWorld::ray_cast(Vec3 origin, Vec3 direction, float max_distance, uint32_t layer_mask,
                                             bool hit_triggers) {
  if (!finite(origin) || !finite(direction) || direction.length() == 0 || std::isnan(max_distance) ||
      max_distance < 0) {
    refuse("ray cast from " + text(origin) + " along " + text(direction) + " for " + text(max_distance) + " m");
    return std::nullopt;
  }
  Vec3 dir = direction.normalized();
  float length = max_distance;
  std::vector<Impl::Ahead> ahead;
  bool quiet_synced = false;
  const uint64_t near = impl_->sync_near(origin, dir, std::min(length, kLongestRay), 0, &ahead, &quiet_synced);
  if (impl_->entries.empty() || !impl_->clip_ray(origin, dir, length, &ahead)) return std::nullopt;
  NearestRay cb;
  cb.mask = layer_mask;
  cb.triggers = hit_triggers;
  cb.near = near;
  // Only the bodies and triggers are left to the trees, unless every collider was up to date.
  impl_->cast(origin, dir, length, cb, true, near == 0 || quiet_synced);
  if (!ahead.empty()) impl_->cast_ahead(origin, dir, length, cb, ahead, near);
  if (!cb.hasHit()) return std::nullopt;
  return impl_->make_hit(cb.m_collisionObject, origin, dir, length, cb.m_closestHitFraction, cb.normal);
}

std::vector<RayHit> PhysicsWorld::ray_cast_all(Vec3 origin, Vec3 direction, float max_distance, uint32_t layer_mask,
                                               bool hit_triggers) {
  std::vector<RayHit> out;
  if (!finite(origin) || !finite(direction) || direction.length() == 0 || std::isnan(max_distance) ||
      max_distance < 0) {
    refuse("ray cast from " + text(origin) + " along " + text(direction) + " for " + text(max_distance) + " m");
    return out;
  }
  Vec3 dir = direction.normalized();
  float length = max_distance;
  const uint64_t near = impl_->sync_near(origin, dir, std::min(length, kLongestRay), 0);
  if (impl_->entries.empty() || !impl_->clip_ray(origin, dir, length)) return out;
  AllRays cb;
  cb.mask = layer_mask;
  cb.triggers = hit_triggers;
  cb.near = near;
  impl_->cast(origin, dir, length, cb, false);
  out.reserve(cb.hits.size());
  for (auto& h : cb.hits) out.push_back(impl_->make_hit(h.object, origin, dir, length, h.fraction, h.normal));
  return out;
}

std::vector<Ref<Collider>> PhysicsWorld::overlap_sphere(Vec3 center, float radius, uint32_t layer_mask,
                                                        bool hit_triggers) {
  std::vector<Ref<Collider>> out;
  if (!finite(center) || !finite(radius) || !(radius > 0)) {
    refuse("sphere overlap at " + text(center) + " of radius " + text(radius) + " m");
    return out;
  }
  const uint64_t near = impl_->sync_near(center, {1, 0, 0}, 0, radius);
  btSphereShape ball(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&ball);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(center)));
  Overlaps cb;
  cb.probe = &probe;
  cb.lo = bt(center) - btVector3(radius, radius, radius);
  cb.hi = bt(center) + btVector3(radius, radius, radius);
  cb.mask = layer_mask;
  cb.triggers = hit_triggers;
  cb.near = near;
  impl_->world.contactTest(&probe, cb);
  out.reserve(cb.found.size());
  for (const btCollisionObject* o : cb.found) out.emplace_back(Impl::entry_of(o)->collider);
  return out;
}

}  // namespace ud