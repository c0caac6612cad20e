// Physics on Bullet: the world's fixed steps with their buffered contacts, the colliders kept in
// step with their scene objects, and the ray and sphere queries.
//
// Bullet's formulas do not depend on handedness, so our left-handed positions and quaternions go
// in and out unchanged; only the meaning of a triangle's winding differs (see MeshCollider).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "engine/physics/physics_impl.h"
#include "engine/scene/static_geometry.h"

namespace ud {

using namespace physics_detail;

namespace {

// Calls the protected contact hooks of any component. Naming them through a class derived from
// Component is what the language allows; the call still dispatches virtually.
struct Hooks : Component {
  static void contact(Component& c, const Contact& k) {
    auto hook = &Hooks::on_contact;
    (c.*hook)(k);
  }
  static void trigger(Component& c, const Contact& k) {
    auto hook = &Hooks::on_trigger;
    (c.*hook)(k);
  }
};

// The contact being handed out now on this thread (nested deliveries restore the outer one):
// an engine steps on one thread, and engines on other threads hand out their own.
thread_local const PhysicsContact* g_delivering = nullptr;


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

// Wakes the bodies whose bounds meet a box: a static collider moved under a sleeping body.
struct Waker : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserPointer() && !o->isStaticOrKinematicObject()) o->activate(true);
    return true;
  }
};

// Pairs one body with each quiet collider its bounds overlap; the pair filter has the last word.
struct PairWithQuiet : btBroadphaseAabbCallback {
  btBroadphaseProxy* body = nullptr;
  btOverlappingPairCache* pairs = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    pairs->addOverlappingPair(body, const_cast<btBroadphaseProxy*>(proxy));
    return true;
  }
};

// Hands every awake body of a tree that can touch a quiet collider (a dynamic one, or a kinematic
// trigger) to the pairing: a sleeping one keeps its pairs, and a quiet collider moved under it
// wakes it first.
struct EachAwakeBody : btDbvt::ICollide {
  btDbvtBroadphase* quiet = nullptr;
  PairWithQuiet pairing;
  void Process(const btDbvtNode* leaf) override {
    auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!o->isActive() || !SplitBroadphase::touches_quiet(*o)) return;
    pairing.body = proxy;
    quiet->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, pairing);
  }
};

}  // namespace

bool RayFilter::needsCollision(btBroadphaseProxy* proxy) const { return query_wants(proxy, mask, triggers, near); }

// ---------------------------------------------------------------------------------------------
// The split broadphase

SplitBroadphase::SplitBroadphase() {
  quiet_.m_deferedcollide = true;  // a move only updates the tree
  quiet_.m_gid = kQuietIds;
}

btBroadphaseProxy* SplitBroadphase::createProxy(const btVector3& lo, const btVector3& hi, int shape_type, void* user,
                                                int group, int mask, btDispatcher* dispatcher) {
  auto* o = static_cast<const btCollisionObject*>(user);
  btDbvtBroadphase& tree = o && quiet(*o) ? quiet_ : lively_;
  return tree.createProxy(lo, hi, shape_type, user, group, mask, dispatcher);
}

void SplitBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  if (!is_quiet(proxy)) return lively_.destroyProxy(proxy, dispatcher);
  // Its pairs with bodies are in the lively tree's cache.
  lively_.getOverlappingPairCache()->removeOverlappingPairsContainingProxy(proxy, dispatcher);
  quiet_.destroyProxy(proxy, dispatcher);
}

void SplitBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& lo, const btVector3& hi,
                              btDispatcher* dispatcher) {
  if (!is_quiet(proxy)) return lively_.setAabb(proxy, lo, hi, dispatcher);
  // The exact bounds for the queries; the tree's box is only rebuilt once they leave it, and it
  // is made with room to spare, as a walking crowd's limbs swing back and forth.
  proxy->m_aabbMin = lo;
  proxy->m_aabbMax = hi;
  btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
  quiet_.m_sets[btDbvtBroadphase::DYNAMIC_SET].update(static_cast<btDbvtProxy*>(proxy)->leaf, box, kQuietMargin);
}

void SplitBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& lo, btVector3& hi) const {
  lo = proxy->m_aabbMin;
  hi = proxy->m_aabbMax;
}

void SplitBroadphase::rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& cb,
                              const btVector3& lo, const btVector3& hi) {
  quiet_.rayTest(from, to, cb, lo, hi);
  lively_.rayTest(from, to, cb, lo, hi);
}

void SplitBroadphase::aabbTest(const btVector3& lo, const btVector3& hi, btBroadphaseAabbCallback& cb) {
  quiet_.aabbTest(lo, hi, cb);
  lively_.aabbTest(lo, hi, cb);
}

void SplitBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  lively_.calculateOverlappingPairs(dispatcher);
  quiet_.m_sets[btDbvtBroadphase::DYNAMIC_SET].optimizeIncremental(1);  // what its own collide would do
  EachAwakeBody bodies;
  bodies.quiet = &quiet_;
  bodies.pairing.pairs = lively_.getOverlappingPairCache();
  for (btDbvt& set : lively_.m_sets)
    if (set.m_root) btDbvt::enumLeaves(set.m_root, bodies);
}

void SplitBroadphase::getBroadphaseAabb(btVector3& lo, btVector3& hi) const {
  // An empty tree reports a point at the origin: only trees with something in them count.
  auto empty = [](const btDbvtBroadphase& b) { return b.m_sets[0].empty() && b.m_sets[1].empty(); };
  bool any = false;
  for (const btDbvtBroadphase* b : {&quiet_, &lively_}) {
    if (empty(*b)) continue;
    btVector3 l, h;
    b->getBroadphaseAabb(l, h);
    if (any) {
      lo.setMin(l);
      hi.setMax(h);
    } else {
      lo = l;
      hi = h;
    }
    any = true;
  }
  if (!any) lo = hi = btVector3(0, 0, 0);
}

void SplitBroadphase::resetPool(btDispatcher* dispatcher) {
  lively_.resetPool(dispatcher);
  quiet_.resetPool(dispatcher);
  if (quiet_.m_gid < kQuietIds) quiet_.m_gid = kQuietIds;
}

const PhysicsContact* physics_contact(const Contact& c) {
  return g_delivering && static_cast<const Contact*>(g_delivering) == &c ? g_delivering : nullptr;
}

btTransform PhysicsWorld::Impl::transform_of(const PhysicsEntry& e) const {
  Vec3 offset = e.at.rot * Vec3::scale(e.collider->center(), e.at.scale);
  return btTransform(bt(e.at.rot), bt(e.at.pos + offset));
}

std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::make_shape(PhysicsEntry& e, Vec3 scale, std::string& why) {
  Collider& c = *e.collider;
  Vec3 s = abs3(scale);
  if (!(s.x > 0 && s.y > 0 && s.z > 0)) {
    why = "collider on " + where(c) + ": world scale " + text(scale) + " leaves it no size";
    return nullptr;
  }
  switch (c.kind_) {
    case Collider::Kind::Box: {
      Vec3 size = static_cast<BoxCollider&>(c).size_;
      if (!(size.x > 0 && size.y > 0 && size.z > 0) || !finite(size)) {
        why = "box collider on " + where(c) + ": size " + text(size) + " must be above 0 on every axis";
        return nullptr;
      }
      Vec3 half = Vec3::scale(size, s) * 0.5f;
      auto box = std::make_unique<btBoxShape>(bt(half));
      box->setMargin(std::min(kBoxMargin, 0.1f * std::min({half.x, half.y, half.z})));
      return box;
    }
    case Collider::Kind::Sphere: {
      float r = static_cast<SphereCollider&>(c).radius_;
      if (!(r > 0) || !finite(r)) {
        why = "sphere collider on " + where(c) + ": radius " + text(r) + " must be above 0";
        return nullptr;
      }
      return std::make_unique<btSphereShape>(r * std::max({s.x, s.y, s.z}));
    }
    case Collider::Kind::Capsule: {
      auto& cap = static_cast<CapsuleCollider&>(c);
      if (!(cap.radius_ > 0) || !(cap.height_ > 0) || !finite(cap.radius_) || !finite(cap.height_)) {
        why = "capsule collider on " + where(c) + ": radius " + text(cap.radius_) + " and height " +
              text(cap.height_) + " must be above 0";
        return nullptr;
      }
      float along = cap.axis_ == CapsuleCollider::Axis::X ? s.x : cap.axis_ == CapsuleCollider::Axis::Y ? s.y : s.z;
      float across = cap.axis_ == CapsuleCollider::Axis::X   ? std::max(s.y, s.z)
                     : cap.axis_ == CapsuleCollider::Axis::Y ? std::max(s.x, s.z)
                                                             : std::max(s.x, s.y);
      float r = cap.radius_ * across;
      float cylinder = std::max(0.0f, cap.height_ * along - 2 * r);
      switch (cap.axis_) {
        case CapsuleCollider::Axis::X: return std::make_unique<btCapsuleShapeX>(r, cylinder);
        case CapsuleCollider::Axis::Y: return std::make_unique<btCapsuleShape>(r, cylinder);
        case CapsuleCollider::Axis::Z: return std::make_unique<btCapsuleShapeZ>(r, cylinder);
      }
      return nullptr;
    }
    case Collider::Kind::Mesh: {
      auto& mesh = *static_cast<MeshCollider&>(c).mesh_;
      const size_t n = mesh.vertices.size();
      if (std::string fault = static_mesh_fault(mesh.vertices, mesh.indices); !fault.empty()) {
        why = "mesh collider on " + where(c) + ": " + fault;
        return nullptr;
      }
      // The triangles never change and the scale goes on the shape, so a rebuilt shape shares them
      // with the old one still in the world.
      if (!e.mesh_array) {
        e.mesh_indices.assign(mesh.indices.begin(), mesh.indices.end());
        for (Vec3 v : mesh.vertices) e.mesh_vertices.insert(e.mesh_vertices.end(), {v.x, v.y, v.z});
        e.mesh_array = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(e.mesh_indices.size() / 3), e.mesh_indices.data(), static_cast<int>(3 * sizeof(int)),
            static_cast<int>(n), e.mesh_vertices.data(), static_cast<int>(3 * sizeof(btScalar)));
      }
      auto shape = std::make_unique<btBvhTriangleMeshShape>(e.mesh_array.get(), true);
      shape->setLocalScaling(bt(s));
      return shape;
    }
  }
  return nullptr;
}

// Makes the Bullet object for the entry's collider at the entry's pose, for the given world
// scale, as a static collider or a rigid body. False (logged) when the shape is refused.
bool PhysicsWorld::Impl::build(PhysicsEntry& e, Vec3 scale) {
  std::string why;
  auto shape = make_shape(e, scale, why);
  if (!shape) {
    log_error(why + ": refused");
    return false;
  }
  Vec3 velocity, spin;
  if (btRigidBody* old = e.rigid()) {
    velocity = ud3(old->getLinearVelocity());
    spin = ud3(old->getAngularVelocity());
  } else if (e.body) {
    velocity = e.body->velocity_;
    spin = e.body->angular_velocity_ * kDegreesToRadians;
  }
  bool was_in = e.in_bullet;
  if (was_in) remove_from_bullet(e);
  e.object.reset();
  e.shape = std::move(shape);
  e.shape_scale = scale;

  Collider& c = *e.collider;
  if (e.body && c.kind_ == Collider::Kind::Mesh) {
    log_error("rigid body on " + where(c) + ": a mesh collider cannot move under physics: refused");
    e.body->entry_ = nullptr;
    e.body = nullptr;
  }
  if (e.body) {
    RigidBody& b = *e.body;
    float mass = b.kinematic_ ? 0.0f : b.mass_;
    btVector3 inertia(0, 0, 0);
    if (mass > 0) e.shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, e.shape.get(), inertia);
    info.m_startWorldTransform = transform_of(e);
    info.m_friction = c.friction_;
    info.m_restitution = c.restitution_;
    info.m_linearDamping = b.linear_damping_;
    info.m_angularDamping = b.angular_damping_;
    auto body = std::make_unique<btRigidBody>(info);
    if (b.kinematic_) {
      body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      body->setActivationState(DISABLE_DEACTIVATION);
    } else {
      body->setLinearVelocity(bt(velocity));
      body->setAngularVelocity(bt(spin));
      if (!b.use_gravity_) body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      // Fast small things (thrown items) would pass through walls between two steps.
      btVector3 lo, hi;
      e.shape->getAabb(btTransform::getIdentity(), lo, hi);
      btVector3 ext = (hi - lo) * 0.5f;
      float smallest = std::min({ext.x(), ext.y(), ext.z()});
      body->setCcdMotionThreshold(smallest * 0.5f);
      body->setCcdSweptSphereRadius(smallest * 0.8f);
    }
    e.object = std::move(body);
  } else {
    e.object = std::make_unique<btCollisionObject>();
    e.object->setCollisionShape(e.shape.get());
    e.object->setWorldTransform(transform_of(e));
    e.object->setCollisionFlags(e.object->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    e.object->setFriction(c.friction_);
    e.object->setRestitution(c.restitution_);
  }
  if (c.trigger_)
    e.object->setCollisionFlags(e.object->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  e.object->setUserPointer(&e);
  const bool was_quiet = e.quiet;
  e.quiet = SplitBroadphase::quiet(*e.object);
  lively_stale = true;
  if (!was_in || e.quiet != was_quiet) reaches_stale = true;
  add_to_bullet(e);
  return true;
}

void PhysicsWorld::Impl::add_to_bullet(PhysicsEntry& e) {
  if (e.in_bullet) return;
  int layer = e.layer >= 0 && e.layer < 32 ? e.layer : 0;
  int group = static_cast<int>(layer_bit(layer));
  if (btRigidBody* r = e.rigid()) {
    world.addRigidBody(r, group, -1);  // gives dynamic bodies the world's gravity unless flagged
    if (!e.body->use_gravity_ || e.body->kinematic_) r->setGravity(btVector3(0, 0, 0));
  } else if (e.quiet) {
    // Only in the broadphase: queries and bodies find it there, and the world's own walks over its
    // objects each step never see the crowd's hit boxes.
    // Its tree box is tight until it moves: the level and whatever never moves stay cheap to cast
    // rays through.
    btCollisionObject& o = *e.object;
    btVector3 lo, hi;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    const btVector3 contact(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    o.setBroadphaseHandle(broadphase.createProxy(lo - contact, hi + contact, o.getCollisionShape()->getShapeType(), &o,
                                                 group, -1, &dispatcher));
    o.setActivationState(ISLAND_SLEEPING);
  } else {
    world.addCollisionObject(e.object.get(), group, -1);
    // Static colliders sleep, so that steps skip them; they wake the bodies they move under.
    e.object->setActivationState(ISLAND_SLEEPING);
  }
  e.in_bullet = true;
}

void PhysicsWorld::Impl::remove_from_bullet(PhysicsEntry& e) {
  if (!e.in_bullet) return;
  if (btRigidBody* r = e.rigid()) {
    world.removeRigidBody(r);
  } else if (e.quiet) {
    btBroadphaseProxy* proxy = e.object->getBroadphaseHandle();
    broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &dispatcher);
    broadphase.destroyProxy(proxy, &dispatcher);
    e.object->setBroadphaseHandle(nullptr);
  } else {
    world.removeCollisionObject(e.object.get());
  }
  e.in_bullet = false;
}

// Puts the Bullet object where the entry's pose says. Without `teleport` a kinematic body keeps
// where it was last step, so Bullet gives it the velocity of the move and it pushes bodies aside.
void PhysicsWorld::Impl::place(PhysicsEntry& e, bool teleport) {
  btTransform t = transform_of(e);
  btCollisionObject& o = *e.object;
  o.setWorldTransform(t);
  if (btRigidBody* r = e.rigid()) {
    if (!e.body->kinematic_ || teleport) r->setInterpolationWorldTransform(t);
    r->activate(true);
  }
  if (!e.in_bullet) return;
  btBroadphaseProxy* proxy = o.getBroadphaseHandle();
  btVector3 was_lo = proxy->m_aabbMin, was_hi = proxy->m_aabbMax;
  world.updateSingleAabb(&o);
  if (!e.body && !broadphase.lively_empty()) {
    // Bodies are in the lively tree alone. Both where the collider was and where it is now: a body
    // resting on it may have lost its support.
    Waker waker;
    was_lo.setMin(proxy->m_aabbMin);
    was_hi.setMax(proxy->m_aabbMax);
    broadphase.lively().aabbTest(was_lo, was_hi, waker);
  }
}

Status PhysicsWorld::Impl::attach(Collider& c) {
  if (c.entry_) return Status::Ok();
  RigidBody* body = body_for(c);
  if (!body) {
    for (RigidBody* b : c.object().get_all<RigidBody>())
      if (b->active_and_enabled() && b->entry_ && b->entry_->collider != &c)
        return refuse("collider on " + where(c) + ": its object's rigid body already moves another collider");
  }
  auto e = std::make_unique<PhysicsEntry>();
  e->world = this;
  e->collider = &c;
  e->object_of = &c.object();
  e->body = body;
  e->seq = next_seq++;
  SceneObject& o = c.object();
  Pose pose = world_pose(o);
  e->at.pos = pose.pos;
  e->at.rot = pose.rot;
  e->at.scale = pose.scale;
  e->layer = o.layer();
  if (e->layer < 0 || e->layer > 31) log_warning("collider on " + where(c) + ": layer " + std::to_string(e->layer) + " is outside 0..31: taken as 0");
  if (!valid_pose(e->at.pos, e->at.rot, e->at.scale)) {
    return refuse("collider on " + where(c) + ": its object's position " + text(e->at.pos) + " is not a number");
  }
  if (!build(*e, e->at.scale)) return Status::Error("collider shape refused");
  c.entry_ = e.get();
  if (body) body->entry_ = e.get();
  entries.push_back(std::move(e));
  synced_version = 0;
  return Status::Ok();
}

void PhysicsWorld::Impl::detach(Collider& c) {
  PhysicsEntry* e = c.entry_;
  if (!e) return;
  if (e->body) {
    if (btRigidBody* r = e->rigid()) {
      e->body->velocity_ = ud3(r->getLinearVelocity());
      e->body->angular_velocity_ = ud3(r->getAngularVelocity()) * (180 / 3.14159265f);
    }
    e->body->entry_ = nullptr;
  }
  remove_from_bullet(*e);
  c.entry_ = nullptr;
  lively_stale = true;
  reaches_stale = true;
  uint32_t seq = e->seq;
  std::erase_if(touching, [seq](uint64_t k) { return (k >> 32) == seq || (k & 0xffffffffu) == seq; });
  // In seq order: found by halves, as a crowd's thousands of hit boxes go one by one.
  auto it = std::lower_bound(entries.begin(), entries.end(), seq,
                             [](const std::unique_ptr<PhysicsEntry>& p, uint32_t s) { return p->seq < s; });
  if (it != entries.end() && it->get() == e) entries.erase(it);
}

void PhysicsWorld::Impl::bind(RigidBody& b) {
  if (b.entry_ || !usable(b)) return;
  for (Collider* c : b.object().get_all<Collider>()) {
    if (!c->entry_) continue;
    if (c->entry_->body) return;  // another body moves it
    PhysicsEntry& e = *c->entry_;
    e.body = &b;
    b.entry_ = &e;
    if (!build(e, e.at.scale)) detach(*c);
    return;
  }
}

void PhysicsWorld::Impl::unbind(RigidBody& b) {
  PhysicsEntry* e = b.entry_;
  if (!e) return;
  if (btRigidBody* r = e->rigid()) {
    b.velocity_ = ud3(r->getLinearVelocity());
    b.angular_velocity_ = ud3(r->getAngularVelocity()) * (180 / 3.14159265f);
  }
  b.entry_ = nullptr;
  e->body = nullptr;
  if (!build(*e, e->at.scale)) detach(*e->collider);
}

void PhysicsWorld::Impl::apply_pushes() {
  for (PhysicsEntry* e : lively_entries()) {
    if (!e->body || !e->in_bullet) continue;
    auto& pushes = e->body->pushes_;
    if (pushes.empty()) continue;
    if (!e->dynamic()) {
      pushes.clear();  // a kinematic body goes where its object goes
      continue;
    }
    Vec3 sum;
    for (auto& p : pushes) {
      sum += p.force;
      --p.steps;
    }
    std::erase_if(pushes, [](const RigidBody::Push& p) { return p.steps <= 0; });
    e->rigid()->activate(true);
    e->rigid()->applyCentralForce(bt(sum));
  }
}

void PhysicsWorld::Impl::collect_begins() {
  struct Found {
    float distance;
    Vec3 point;
    Vec3 normal_to_a;
    bool trigger;
  };
  std::map<uint64_t, Found> now;
  int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    int points = m->getNumContacts();
    if (points == 0) continue;
    PhysicsEntry* e0 = entry_of(m->getBody0());
    PhysicsEntry* e1 = entry_of(m->getBody1());
    if (!e0 || !e1) continue;
    const btManifoldPoint* deepest = &m->getContactPoint(0);
    for (int k = 1; k < points; ++k)
      if (m->getContactPoint(k).getDistance() < deepest->getDistance()) deepest = &m->getContactPoint(k);
    // The manifold's normal points from body 1 towards body 0.
    Vec3 n = ud3(deepest->m_normalWorldOnB);
    bool swap = e0->seq > e1->seq;
    uint32_t a = swap ? e1->seq : e0->seq, b = swap ? e0->seq : e1->seq;
    uint64_t key = (static_cast<uint64_t>(a) << 32) | b;
    Found f{deepest->getDistance(), ud3((deepest->getPositionWorldOnA() + deepest->getPositionWorldOnB()) * 0.5f),
            swap ? -n : n, e0->collider->trigger_ || e1->collider->trigger_};
    auto [it, fresh] = now.emplace(key, f);
    if (!fresh && f.distance < it->second.distance) it->second = f;
  }
  // A pair begins once it touches and ends only when Bullet keeps no point of it at all, so a
  // resting or sliding contact is not reported again.
  std::set<uint64_t> next;
  for (auto& [key, f] : now) {
    if (touching.count(key)) {
      next.insert(key);
    } else if (f.distance <= kTouchSlop) {
      next.insert(key);
      events.push_back({static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key & 0xffffffffu), f.trigger,
                        f.point, f.normal_to_a});
    }
  }
  touching = std::move(next);
}

void PhysicsWorld::Impl::write_back() {
  for (PhysicsEntry* e : lively_entries()) {
    if (!e->dynamic() || !e->in_bullet) continue;
    btRigidBody& r = *e->rigid();
    if (!r.isActive()) continue;
    const btTransform& t = r.getWorldTransform();
    Quat rot = udq(t.getRotation());
    Vec3 pos = ud3(t.getOrigin()) - rot * Vec3::scale(e->collider->center(), e->at.scale);
    SceneObject& o = e->collider->object();
    o.set_rotation(rot);
    o.set_position(pos);
    // What the object reads back is the pose to compare with, so this is not taken for a move.
    Pose now = world_pose(o);
    e->at.pos = now.pos;
    e->at.rot = now.rot;
  }
}

void PhysicsWorld::Impl::deliver_one(Collider& own, Collider& other, const Event& ev, bool to_a) {
  PhysicsContact pc;
  pc.other = &other.object();
  pc.point = ev.point;
  pc.normal = to_a ? ev.normal_to_a : -ev.normal_to_a;
  pc.collider = &own;
  pc.other_collider = &other;
  const PhysicsContact* outer = g_delivering;
  g_delivering = &pc;
  // Components added by a hook do not receive this contact.
  for (Component* c : own.object().get_all<Component>()) {
    if (!c->active_and_enabled()) continue;
    if (ev.trigger)
      Hooks::trigger(*c, pc);
    else
      Hooks::contact(*c, pc);
  }
  g_delivering = outer;
}

void PhysicsWorld::Impl::deliver() {
  std::vector<Event> batch;
  batch.swap(events);
  for (const Event& ev : batch) {
    // A hook may have taken either collider out since: then the contact is no more.
    PhysicsEntry* a = find(ev.a);
    PhysicsEntry* b = find(ev.b);
    if (!a || !b) continue;
    Collider* ca = a->collider;
    Collider* cb = b->collider;
    deliver_one(*ca, *cb, ev, true);
    if (!find(ev.a) || !find(ev.b)) continue;
    deliver_one(*cb, *ca, ev, false);
  }
}

// Shortens a ray to where the world's colliders end: a finite length keeps the hit fraction
// precise. False when the ray misses every collider's bounds.
bool PhysicsWorld::Impl::clip_ray(Vec3 origin, Vec3 dir, float& length, const std::vector<Ahead>* ahead) {
  btVector3 lo, hi;
  broadphase.getBroadphaseAabb(lo, hi);
  // Hierarchies not yet brought up to date may be anywhere within their reach.
  if (ahead)
    for (const Ahead& a : *ahead) {
      const btVector3 c = bt(a.center), r(a.reach->radius, a.reach->radius, a.reach->radius);
      lo.setMin(c - r);
      hi.setMax(c + r);
    }
  float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
  float t0 = 0, t1 = std::min(length, kLongestRay);
  for (int i = 0; i < 3; ++i) {
    float a = lo[i] - 0.01f, b = hi[i] + 0.01f;
    if (d[i] == 0) {
      if (o[i] < a || o[i] > b) return false;
      continue;
    }
    float ta = (a - o[i]) / d[i], tb = (b - o[i]) / d[i];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  length = t1;
  return length > 0;
}

// Bullet's own ray test hands every collider whose bounds the ray crosses to the exact test. For
// the nearest hit, taking them in the order the ray enters their bounds and stopping once the next
// one starts beyond the best hit skips most of a crowd.
void PhysicsWorld::Impl::cast(Vec3 origin, Vec3 dir, float length, RayFilter& cb, bool nearest_only,
                              bool quiet_tree) {
  btVector3 from = bt(origin), to = bt(origin + dir * length);
  if (!nearest_only) {
    world.rayTest(from, to, cb);
    return;
  }
  RayCandidates candidates(cb, from, bt(dir), length);
  if (quiet_tree)
    broadphase.rayTest(from, to, candidates);
  else
    broadphase.lively().rayTest(from, to, candidates);
  auto& found = candidates.found;
  std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
  btTransform from_t(btQuaternion::getIdentity(), from), to_t(btQuaternion::getIdentity(), to);
  for (auto& [enter, object] : found) {
    if (cb.hasHit() && enter > cb.m_closestHitFraction * length) break;
    btCollisionWorld::rayTestSingle(from_t, to_t, object, object->getCollisionShape(), object->getWorldTransform(), cb);
  }
}

RayHit PhysicsWorld::Impl::make_hit(const btCollisionObject* o, Vec3 origin, Vec3 dir, float length,
                                    btScalar fraction, btVector3 normal) const {
  RayHit h;
  h.distance = fraction * length;
  h.point = origin + dir * h.distance;
  Vec3 n = ud3(normal).normalized();
  if (Vec3::dot(n, dir) > 0) n = -n;
  h.normal = n;
  Collider* c = entry_of(o)->collider;
  h.collider.reset(c);
  h.object.reset(&c->object());
  return h;
}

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
