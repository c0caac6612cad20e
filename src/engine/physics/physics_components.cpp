// Physics components: colliders and rigid bodies, their checked settings and how they join and
// leave their engine's physics world.
#include <cmath>
#include <string>

#include "engine/physics/physics_impl.h"

namespace ud {

using namespace physics_detail;

// ---------------------------------------------------------------------------------------------
// Colliders

Collider::~Collider() {
  // The world is reached through the entry rather than through engine(), so leaving does not
  // depend on looking the engine's world up again.
  if (entry_) entry_->world->detach(*this);
}

void Collider::on_enable() {
  PhysicsWorld* w = PhysicsWorld::of(engine());
  if (!w) {
    log_warning("collider on " + object().name() + ": this engine has no physics world: it takes no part");
    return;
  }
  w->impl_->attach(*this);
}

void Collider::on_disable() {
  if (entry_) entry_->world->detach(*this);
}

void Collider::on_destroy() {
  if (entry_) entry_->world->detach(*this);
}

void Collider::reshape() {
  // With no entry there is nothing to rebuild. The setters store the new value before they call
  // this, so it is kept either way.
  if (!entry_) return;
  PhysicsEntry& e = *entry_;
  // Rebuilds at the scale held in the entry. If the build fails, the collider leaves the world, so
  // callers must not assume entry_ is still set afterwards.
  if (!e.world->build(e, e.at.scale)) e.world->detach(*this);
}

Status Collider::set_center(Vec3 c) {
  if (!finite(c)) return refuse("collider on " + where(*this) + ": centre " + text(c) + " is not a number");
  center_ = c;
  // A new centre only moves the existing shape, so this places the entry again instead of
  // rebuilding it.
  if (entry_) entry_->world->place(*entry_, true);
  return Status::Ok();
}

void Collider::set_trigger(bool trigger) {
  if (trigger_ == trigger) return;
  trigger_ = trigger;
  reshape();
}

Status Collider::set_friction(float f) {
  // Written as a negated comparison because NaN fails every comparison and so is refused here;
  // finite() then catches infinity. Values above 1 are accepted.
  if (!(f >= 0) || !finite(f)) return refuse("collider on " + where(*this) + ": friction " + text(f) + " must be 0 or more");
  friction_ = f;
  if (entry_) entry_->object->setFriction(f);
  return Status::Ok();
}

Status Collider::set_restitution(float r) {
  // The closed range already shuts out NaN and infinity, so no finite() check is needed.
  if (!(r >= 0 && r <= 1)) return refuse("collider on " + where(*this) + ": restitution " + text(r) + " is outside 0..1");
  restitution_ = r;
  if (entry_) entry_->object->setRestitution(r);
  return Status::Ok();
}

// Having an entry is not enough: in_bullet must be set on it as well.
bool Collider::in_world() const { return entry_ && entry_->in_bullet; }

RigidBody* Collider::attached_body() const { return entry_ ? entry_->body : nullptr; }

Status BoxCollider::set_size(Vec3 s) {
  if (!(s.x > 0 && s.y > 0 && s.z > 0) || !finite(s))
    return refuse("box collider on " + where(*this) + ": size " + text(s) + " must be above 0 on every axis");
  size_ = s;
  reshape();
  return Status::Ok();
}

Status SphereCollider::set_radius(float r) {
  if (!(r > 0) || !finite(r)) return refuse("sphere collider on " + where(*this) + ": radius " + text(r) + " must be above 0");
  radius_ = r;
  reshape();
  return Status::Ok();
}

Status CapsuleCollider::set_size(float r, float h) {
  // Both values are checked before either is stored, so a refused call leaves the old pair whole,
  // and an accepted one rebuilds once.
  if (!(r > 0) || !(h > 0) || !finite(r) || !finite(h))
    return refuse("capsule collider on " + where(*this) + ": radius " + text(r) + " and height " + text(h) +
                  " must be above 0");
  radius_ = r;
  height_ = h;
  reshape();
  return Status::Ok();
}

MeshCollider::MeshCollider(std::vector<Vec3> vertices, std::vector<uint32_t> indices)
    : Collider(Kind::Mesh), mesh_(std::make_shared<const Mesh>(Mesh{std::move(vertices), std::move(indices)})) {}

// ---------------------------------------------------------------------------------------------
// Rigid bodies

RigidBody::~RigidBody() {
  if (entry_) entry_->world->unbind(*this);
}

void RigidBody::on_enable() {
  // Without a physics world the body silently stays unbound; the warning comes from the collider.
  if (PhysicsWorld* w = PhysicsWorld::of(engine())) w->impl_->bind(*this);
}

void RigidBody::on_disable() {
  if (entry_) entry_->world->unbind(*this);
}

void RigidBody::on_destroy() {
  if (entry_) entry_->world->unbind(*this);
}

void RigidBody::refresh() {
  if (!entry_) {
    // A body that was refused may be usable now.
    if (PhysicsWorld* w = active_and_enabled() ? PhysicsWorld::of(engine()) : nullptr) w->impl_->bind(*this);
    return;
  }
  PhysicsEntry& e = *entry_;
  // It is the entry's collider that is detached when the build fails, not just this body, so the
  // whole entry stops taking part.
  if (!e.world->build(e, e.at.scale)) e.world->detach(*e.collider);
}

Status RigidBody::set_mass(float kg) {
  if (!(kg > 0) || !finite(kg)) return refuse("rigid body on " + where(*this) + ": mass " + text(kg) + " kg must be above 0");
  mass_ = kg;
  refresh();
  return Status::Ok();
}

void RigidBody::set_kinematic(bool k) {
  if (kinematic_ == k) return;
  kinematic_ = k;
  refresh();
}

void RigidBody::set_use_gravity(bool on) {
  if (use_gravity_ == on) return;
  use_gravity_ = on;
  refresh();
}

Status RigidBody::set_linear_damping(float d) {
  if (!(d >= 0 && d <= 1)) return refuse("rigid body on " + where(*this) + ": linear damping " + text(d) + " is outside 0..1");
  linear_damping_ = d;
  // Bullet sets both dampings in one call, so the stored angular value is passed along unchanged.
  if (btRigidBody* r = entry_ ? entry_->rigid() : nullptr) r->setDamping(linear_damping_, angular_damping_);
  return Status::Ok();
}

Status RigidBody::set_angular_damping(float d) {
  if (!(d >= 0 && d <= 1)) return refuse("rigid body on " + where(*this) + ": angular damping " + text(d) + " is outside 0..1");
  angular_damping_ = d;
  if (btRigidBody* r = entry_ ? entry_->rigid() : nullptr) r->setDamping(linear_damping_, angular_damping_);
  return Status::Ok();
}

Vec3 RigidBody::velocity() const {
  // While a Bullet body exists it holds the true velocity; velocity_ is only the value kept for
  // when there is none.
  if (btRigidBody* r = entry_ ? entry_->rigid() : nullptr) return ud3(r->getLinearVelocity());
  return velocity_;
}

Status RigidBody::set_velocity(Vec3 v) {
  if (!finite(v)) return refuse("rigid body on " + where(*this) + ": velocity " + text(v) + " is not a number");
  if (btRigidBody* r = entry_ ? entry_->rigid() : nullptr) {
    r->setLinearVelocity(bt(v));
    // Setting a velocity does not wake a sleeping Bullet body, which would otherwise stay where it
    // is.
    r->activate(true);
  } else {
    velocity_ = v;
  }
  return Status::Ok();
}

Vec3 RigidBody::angular_velocity() const {
  // Bullet works in radians per second and this class in degrees: 3.14159 from Bullet reads as 180
  // here.
  if (btRigidBody* r = entry_ ? entry_->rigid() : nullptr) return ud3(r->getAngularVelocity()) * (180 / 3.14159265f);
  return angular_velocity_;
}

Status RigidBody::set_angular_velocity(Vec3 v) {
  if (!finite(v)) return refuse("rigid body on " + where(*this) + ": angular velocity " + text(v) + " is not a number");
  if (btRigidBody* r = entry_ ? entry_->rigid() : nullptr) {
    r->setAngularVelocity(bt(v * kDegreesToRadians));
    r->activate(true);
  } else {
    angular_velocity_ = v;
  }
  return Status::Ok();
}

Status RigidBody::add_force(Vec3 f, int steps) {
  if (!finite(f)) return refuse("rigid body on " + where(*this) + ": force " + text(f) + " N is not a number");
  if (steps < 1 || steps > 1000)
    return refuse("rigid body on " + where(*this) + ": a force for " + std::to_string(steps) + " steps is outside 1..1000");
  // Kinematic bodies ignore forces, but only after the checks above, so bad arguments are still
  // refused.
  if (kinematic_) return Status::Ok();
  // Pushes of the same length add up into one, so a force added every frame keeps one record.
  for (Push& p : pushes_)
    if (p.steps == steps) {
      // Two pushes of 10 N along x for 1 step become one of 20 N for 1 step, while a push for 5
      // steps gets its own record.
      p.force += f;
      return Status::Ok();
    }
  pushes_.push_back({f, steps});
  return Status::Ok();
}

Status RigidBody::add_relative_force(Vec3 f, int steps) {
  if (!finite(f)) return refuse("rigid body on " + where(*this) + ": force " + text(f) + " N is not a number");
  // The force is turned into world space once, at the time of the call. A push lasting several
  // steps keeps that direction even if the object rotates meanwhile.
  return add_force(object().rotation() * f, steps);
}

Status RigidBody::add_impulse(Vec3 j) {
  if (!finite(j)) return refuse("rigid body on " + where(*this) + ": impulse " + text(j) + " N·s is not a number");
  if (kinematic_) return Status::Ok();
  if (btRigidBody* r = entry_ ? entry_->rigid() : nullptr) {
    r->activate(true);
    r->applyCentralImpulse(bt(j));
  } else {
    // Same change of speed as Bullet would make: 10 N·s on 2 kg adds 5 m/s. The division relies on
    // set_mass refusing 0.
    velocity_ += j / mass_;
  }
  return Status::Ok();
}

bool RigidBody::sleeping() const {
  btRigidBody* r = entry_ ? entry_->rigid() : nullptr;
  // False as well for a kinematic body and for one with no Bullet body.
  return r && !kinematic_ && r->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::wake_up() {
  if (btRigidBody* r = entry_ ? entry_->rigid() : nullptr) r->activate(true);
}

}  // namespace ud
