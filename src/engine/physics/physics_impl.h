// The physics world's private side, shared by the files that implement src/platform/physics.h:
// one collider's Bullet object, the world's Bullet state and the helpers the files share.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/physics.h"

namespace ud {
namespace physics_detail {

// A contact or trigger begins once its deepest point is this close (metres): resting contacts
// hover around zero, and points Bullet keeps up to 2 cm apart must not count as touching.
constexpr float kTouchSlop = 0.005f;
// Rays longer than this (metres) are cut; unlimited rays stop where the colliders end anyway.
constexpr float kLongestRay = 1.0e5f;
// Bullet's default rounding of box edges (metres), reduced for small boxes so that a body part's
// corners stay sharp for ray hits.
constexpr float kBoxMargin = 0.04f;

inline btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 ud3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat udq(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// A placement Bullet can take: numbers throughout, and a rotation that is not all zeros.
inline bool valid_pose(Vec3 pos, Quat rot, Vec3 scale) {
  return finite(pos) && finite(rot) && finite(scale) && rot.x * rot.x + rot.y * rot.y + rot.z * rot.z + rot.w * rot.w > 1e-12f;
}
inline Vec3 abs3(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// An object's world placement, from the engine's cached one: the bones of a crowd share their
// parents, each of which the engine works out once per move.
struct Pose {
  Vec3 pos;
  Quat rot;
  Vec3 scale{1, 1, 1};
};
// Compared bit for bit: ten floats, no padding.
static_assert(sizeof(Pose) == 10 * sizeof(float));
inline Pose world_pose(const SceneObject& o) { return {o.position(), o.rotation(), o.world_scale()}; }

inline std::string text(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
  return buf;
}
inline std::string text(Vec3 v) { return "(" + text(v.x) + ", " + text(v.y) + ", " + text(v.z) + ")"; }

inline Status refuse(const std::string& what) {
  log_error(what + ": refused");
  return Status::Error(what);
}

inline std::string where(const Component& c) { return c.object().name(); }

// Keeps Bullet from pairing colliders that can never report anything: two static ones, or two
// kinematic or static ones unless one of them is a trigger.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (!a->getUserPointer() || !b->getUserPointer()) return false;
    if (!a->isStaticOrKinematicObject() || !b->isStaticOrKinematicObject()) return true;
    bool kinematic = a->isKinematicObject() || b->isKinematicObject();
    bool trigger = !a->hasContactResponse() || !b->hasContactResponse();
    return kinematic && trigger;
  }
};

// The broadphase of the world, in two trees. Solid static colliders (the level, and the hit boxes
// that animation moves every frame) go in the quiet one, which makes no pairs by itself: two of
// them never touch anything worth reporting, and a crowd of moving hit boxes would otherwise pair
// with each other and the level at every move. Bodies and triggers go in the lively one, a plain
// Bullet broadphase; each step, every awake body or kinematic trigger there looks up the quiet
// colliders its bounds overlap and pairs with them. Rays and box queries search both trees.
// Quiet colliders are not in the world's list of objects either (see add_to_bullet).
class SplitBroadphase final : public btBroadphaseInterface {
 public:
  SplitBroadphase();
  // Static, solid and not a body: a quiet collider.
  static bool quiet(const btCollisionObject& o) {
    return o.getInternalType() == btCollisionObject::CO_COLLISION_OBJECT && o.isStaticObject() && o.hasContactResponse();
  }
  // What the pair filter lets touch a quiet collider: a dynamic body, or a kinematic trigger.
  static bool touches_quiet(const btCollisionObject& o) {
    return !o.isStaticOrKinematicObject() || (o.isKinematicObject() && !o.hasContactResponse());
  }
  // The tree of bodies and triggers alone, and whether it holds none.
  btDbvtBroadphase& lively() { return lively_; }
  bool lively_empty() const { return lively_.m_sets[0].empty() && lively_.m_sets[1].empty(); }

  btBroadphaseProxy* createProxy(const btVector3& lo, const btVector3& hi, int shape_type, void* user, int group,
                                 int mask, btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& lo, const btVector3& hi, btDispatcher* dispatcher) override;
  void getAabb(btBroadphaseProxy* proxy, btVector3& lo, btVector3& hi) const override;
  void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& cb,
               const btVector3& lo = btVector3(0, 0, 0), const btVector3& hi = btVector3(0, 0, 0)) override;
  void aabbTest(const btVector3& lo, const btVector3& hi, btBroadphaseAabbCallback& cb) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  btOverlappingPairCache* getOverlappingPairCache() override { return lively_.getOverlappingPairCache(); }
  const btOverlappingPairCache* getOverlappingPairCache() const override { return lively_.getOverlappingPairCache(); }
  void getBroadphaseAabb(btVector3& lo, btVector3& hi) const override;
  void resetPool(btDispatcher* dispatcher) override;
  void printStats() override {}

 private:
  // Quiet proxies are numbered from here, so that the pair cache (which keys pairs by number)
  // never mistakes one for a lively proxy.
  static constexpr int kQuietIds = 1 << 30;
  static bool is_quiet(const btBroadphaseProxy* p) { return p->m_uniqueId >= kQuietIds; }
  // Metres a quiet collider's tree box reaches past its bounds.
  static constexpr float kQuietMargin = 0.3f;
  btDbvtBroadphase lively_;
  btNullPairCache no_pairs_;
  btDbvtBroadphase quiet_{&no_pairs_};
};

// Ray filter shared by the nearest and the all-hits casts.
struct RayFilter : btCollisionWorld::RayResultCallback {
  uint32_t mask = 0;
  bool triggers = false;
  uint64_t near = 0;  // see PhysicsWorld::Impl::sync_near
  bool needsCollision(btBroadphaseProxy* proxy) const override;
  static btVector3 world_normal(const btCollisionWorld::LocalRayResult& r, bool in_world) {
    return in_world ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
  }
};

// The colliders whose bounds the ray crosses, with where it enters them (metres along the ray).
struct RayCandidates : btBroadphaseRayCallback {
  const RayFilter* filter = nullptr;
  btVector3 from;
  std::vector<std::pair<btScalar, btCollisionObject*>> found;
  RayCandidates(const RayFilter& f, const btVector3& origin, const btVector3& dir, btScalar length)
      : filter(&f), from(origin) {
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = length;
  }
  bool process(const btBroadphaseProxy* proxy) override {
    if (!filter->needsCollision(const_cast<btBroadphaseProxy*>(proxy))) return true;
    btVector3 bounds[2] = {proxy->m_aabbMin, proxy->m_aabbMax};
    btScalar enter = 0;
    if (btRayAabb2(from, m_rayDirectionInverse, m_signs, bounds, enter, 0, m_lambda_max))
      found.emplace_back(std::max<btScalar>(enter, 0), static_cast<btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
};

}  // namespace physics_detail

// ---------------------------------------------------------------------------------------------
// One collider in the world

struct PhysicsEntry {
  // What every query compares first, together: the object and its placement the Bullet object
  // was last put at.
  SceneObject* object_of = nullptr;
  physics_detail::Pose at;
  int layer = 0;

  PhysicsWorld::Impl* world = nullptr;
  Collider* collider = nullptr;
  RigidBody* body = nullptr;  // when it moves under physics (or kinematically)
  uint32_t seq = 0;           // creation order: the fixed order of contacts

  // Declared in the order they depend on each other, so they go in the reverse one.
  std::vector<int> mesh_indices;
  std::vector<btScalar> mesh_vertices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh_array;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;  // a btRigidBody when `body` is set
  bool in_bullet = false;
  bool quiet = false;  // in the broadphase's quiet tree
  bool bad_pose_logged = false;
  Vec3 shape_scale{0, 0, 0};  // the scale the shape was built for
  uint64_t near = 0;          // the last query near enough to bring it up to date (quiet ones)

  // The Bullet rigid body, once the object was built as one (a body may be bound but not built yet).
  btRigidBody* rigid() const { return object ? btRigidBody::upcast(object.get()) : nullptr; }
  bool dynamic() const { return body && !body->kinematic(); }
};

// ---------------------------------------------------------------------------------------------
// The world's private state

struct PhysicsWorld::Impl {
  explicit Impl(PhysicsWorld& s) : self(s) {
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    world.setGravity(physics_detail::bt(s.gravity_));
    world.setForceUpdateAllAabbs(false);  // static colliders update theirs when they move
  }

  PhysicsWorld& self;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  physics_detail::SplitBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  physics_detail::PairFilter filter;

  std::vector<std::unique_ptr<PhysicsEntry>> entries;  // in seq order
  // The engine's placement version at the last full sync; 0 forces the next one.
  uint64_t synced_version = 0;
  // The colliders that are not quiet, and how many of them can touch a quiet one: while none
  // can, a step leaves the quiet colliders where they were, for the next query to bring up to
  // date. Remade after any collider was built or taken out.
  std::vector<PhysicsEntry*> lively;
  int touching_quiet = 0;
  bool lively_stale = true;
  uint64_t lively_version = 0;
  uint32_t next_seq = 1;

  // The quiet colliders under one top-level object, and how far from that object's position
  // they can reach: at most the lengths and scales down each one's chain of parents, whatever
  // the rotations, so a bone hierarchy's hit boxes need no world pose to be ruled out.
  struct Reach {
    SceneObject* top = nullptr;
    uint64_t version = 0;  // the top's reach version when measured
    float radius = 0;
    std::vector<PhysicsEntry*> members;
  };
  std::vector<Reach> reaches;
  bool reaches_stale = true;
  uint64_t reaches_hierarchy = 0;  // the engine's hierarchy version they were grouped at
  uint64_t near_queries = 0;
  std::set<uint64_t> touching;  // pairs (lower seq << 32 | higher seq) touching after the last step

  struct Event {
    uint32_t a, b;  // a < b
    bool trigger;
    Vec3 point;
    Vec3 normal_to_a;
  };
  std::vector<Event> events;
  bool busy = false;  // stepping or handing out contacts

  PhysicsEntry* find(uint32_t seq) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), seq,
                               [](const std::unique_ptr<PhysicsEntry>& e, uint32_t s) { return e->seq < s; });
    return it != entries.end() && (*it)->seq == seq ? it->get() : nullptr;
  }

  static PhysicsEntry* entry_of(const btCollisionObject* o) {
    return static_cast<PhysicsEntry*>(o->getUserPointer());
  }

  // The rigid body that should move `c`: its object's body while that is in play, unless the body
  // already moves another collider.
  static RigidBody* body_for(Collider& c) {
    for (RigidBody* b : c.object().get_all<RigidBody>()) {
      if (!b->active_and_enabled() || !usable(*b)) continue;
      if (b->entry_ && b->entry_->collider != &c) return nullptr;
      return b;
    }
    return nullptr;
  }

  // A body made with a mass that is no mass stays out (logged); its collider stays static.
  static bool usable(RigidBody& b) {
    if (b.mass_ > 0 && std::isfinite(b.mass_)) return true;
    log_error("rigid body on " + b.object().name() + ": mass " + physics_detail::text(b.mass_) + " kg must be above 0: refused");
    return false;
  }

  std::unique_ptr<btCollisionShape> make_shape(PhysicsEntry& e, Vec3 scale, std::string& why);
  Status attach(Collider& c);
  void detach(Collider& c);
  void bind(RigidBody& b);
  void unbind(RigidBody& b);
  bool build(PhysicsEntry& e, Vec3 scale);
  void add_to_bullet(PhysicsEntry& e);
  void remove_from_bullet(PhysicsEntry& e);
  void place(PhysicsEntry& e, bool teleport);
  void sync_one(PhysicsEntry& e);
  void sync_for_step();
  void regroup();
  void measure(Reach& r) const;
  void bring_up(Reach& r, uint64_t stamp);
  static float own_reach(const PhysicsEntry& e);
  // A hierarchy the nearest ray may reach, and how far along it that can begin (metres).
  struct Ahead {
    float enter;
    Reach* reach;
    Vec3 center;  // the top's position when the ray met it
  };
  uint64_t sync_near(Vec3 from, Vec3 dir, float length, float radius, std::vector<Ahead>* ahead = nullptr,
                     bool* quiet_synced = nullptr);
  void cast_ahead(Vec3 origin, Vec3 dir, float length, physics_detail::RayFilter& cb, std::vector<Ahead>& ahead,
                  uint64_t stamp);
  const std::vector<PhysicsEntry*>& lively_entries();
  btTransform transform_of(const PhysicsEntry& e) const;
  void apply_pushes();
  void collect_begins();
  void write_back();
  void deliver();
  void deliver_one(Collider& self_collider, Collider& other, const Event& ev, bool to_a);
  bool clip_ray(Vec3 origin, Vec3 dir, float& length, const std::vector<Ahead>* ahead = nullptr);
  void cast(Vec3 origin, Vec3 dir, float length, physics_detail::RayFilter& cb, bool nearest_only,
            bool quiet_tree = true);
  RayHit make_hit(const btCollisionObject* o, Vec3 origin, Vec3 dir, float length, btScalar fraction,
                  btVector3 normal) const;
};

}  // namespace ud
