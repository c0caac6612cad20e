// Physics on Bullet, the world's inner side: each collider's shape and Bullet object, the pushes,
// the contacts found after a step and handed out, and the ray's clipping to the colliders.
//
// Bullet's formulas do not depend on handedness, so our left-handed positions and quaternions go
// in and out unchanged; only the meaning of a triangle's winding differs (see MeshCollider).
#include <algorithm>
#include <map>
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


// Wakes the bodies whose bounds meet a box: a static collider moved under a sleeping body.
struct Waker : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserPointer() && !o->isStaticOrKinematicObject()) o->activate(true);
    return true;
  }
};

}  // namespace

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

}  // namespace ud
