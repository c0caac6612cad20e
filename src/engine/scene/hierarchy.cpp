// The hierarchy and world placements.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory_resource>
#include <unordered_set>

#include "engine/scene/engine_impl.h"

namespace ud {

namespace {
using Kind = SlotTable::Kind;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Hierarchy

void SceneObject::set_active(bool active) {
  if (active_ == active) return;
  active_ = active;
  engine_->impl_->refresh_live(*this);
}

void SceneObject::set_parent(SceneObject* parent, bool keep_world) {
  Engine::Impl& m = *engine_->impl_;
  if (parent == parent_ || destroyed_) return;
  if (parent && parent->destroyed_) {
    // It would be freed at the end of the frame with this object still hanging under it.
    log_error("set_parent: " + name_ + " cannot go under " + parent->name_ + ", which is destroyed");
    return;
  }
  for (SceneObject* p = parent; p; p = p->parent_) {
    if (p == this) {
      log_error("set_parent: " + name_ + " cannot go under its own descendant " + parent->name_);
      return;
    }
  }
  Vec3 pos = position();
  Quat rot = rotation();
  Vec3 scale = world_scale();
  Engine::Impl::unlink(m.siblings_of(*this), *this);
  parent_ = parent;
  // Bounds of the hierarchies are made afresh: this one's reach starts from where it is.
  ++m.hierarchy_version;
  furthest_ = Vec3::dot(local_position_, local_position_);
  widest_ = widest(local_scale_);
  if (parent) {
    Engine::Impl::link_last(parent->children_, *this);
    m.set_scene(*this, parent->scene_);
  } else {
    Engine::Impl::link_last(m.roots, *this);
  }
  moved();
  if (keep_world) {
    set_position(pos);
    set_rotation(rot);
    Vec3 ps = parent ? parent->world_scale() : Vec3{1, 1, 1};
    set_local_scale({ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                     ps.z != 0 ? scale.z / ps.z : scale.z});
  }
  m.refresh_live(*this);
}

int SceneObject::sibling_index() const {
  const Children::List& sib = parent_ ? parent_->children_ : engine_->impl_->roots;
  int i = 0;
  for (const SceneObject* s = sib.first; s && s != this; s = s->next_sibling_) ++i;
  return i;
}

void SceneObject::set_first_sibling() {
  Children::List& sib = engine_->impl_->siblings_of(*this);
  Engine::Impl::unlink(sib, *this);
  Engine::Impl::link_first(sib, *this);
}

void SceneObject::set_last_sibling() {
  Children::List& sib = engine_->impl_->siblings_of(*this);
  Engine::Impl::unlink(sib, *this);
  Engine::Impl::link_last(sib, *this);
}

SceneObject* SceneObject::find_child(std::string_view path) const {
  const SceneObject* at = this;
  while (!path.empty() && at) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const SceneObject* next = nullptr;
    for (SceneObject* c = at->children_.first; c; c = c->next_sibling_)
      if (!c->destroyed_ && c->name_ == part) {
        next = c;
        break;
      }
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<SceneObject*>(at == this ? nullptr : at);
}

SceneObject* SceneObject::find_descendant(std::string_view name) const {
  for (SceneObject* c = children_.first; c; c = c->next_sibling_) {
    if (c->destroyed_) continue;
    if (c->name_ == name) return c;
    if (SceneObject* d = c->find_descendant(name)) return d;
  }
  return nullptr;
}

void SceneObject::destroy(float delay) {
  Engine::Impl& m = *engine_->impl_;
  if (destroyed_) return;
  if (delay > 0)
    m.delayed.push_back({id_, m.time + delay});
  else
    m.mark_destroyed(*this);
}

void SceneObject::keep_alive() {
  SceneObject* top = this;
  while (top->parent_) top = top->parent_;
  engine_->impl_->set_scene(*top, 0);
}

// ---------------------------------------------------------------------------------------------
// Placement: each object caches its world pose; a change of a local placement marks it and
// everything below it stale (a walk that stops where it finds that done already) and lists the
// object as moved.

void Engine::Impl::mark_moved(SceneObject& o) {
  ++placement_version;
  // Listed is the object moved itself; what moved with it below is found when the list is read.
  if (!listed_moved(o)) {
    o.moved_index_ = static_cast<uint32_t>(moved.size());
    moved.push_back(&o);
  }
  mark_stale(o);
}

void Engine::Impl::mark_stale(SceneObject& o) {
  // Stale here means stale everywhere below (a clean cache below needs a clean one here): an
  // animated hierarchy nobody reads is not walked again each time its root moves.
  if (o.pose_dirty_ && o.turn_dirty_) return;
  o.pose_dirty_ = true;
  o.turn_dirty_ = true;
  for (SceneObject* c = o.children_.first; c; c = c->next_sibling_) mark_stale(*c);
}

void SceneObject::moved() { engine_->impl_->mark_moved(*this); }

namespace {
// Under the address sanitizer its own allocator is what finds a use after free.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
constexpr bool kPooled = !__has_feature(address_sanitizer);
#else
constexpr bool kPooled = true;
#endif
// Never freed: objects of engines torn down with the statics still go back to it.
std::pmr::memory_resource& object_pool() {
  static auto* pool = new std::pmr::synchronized_pool_resource();
  return *pool;
}

// Out of line: inlined into create, GCC pairs the pool's pointer with the wrong release.
[[gnu::noinline]] void* pooled_new(std::size_t size, std::size_t align) {
  if (kPooled) return object_pool().allocate(size, align);
  return ::operator new(size, std::align_val_t{align});
}

[[gnu::noinline]] void pooled_delete(void* p, std::size_t size, std::size_t align) noexcept {
  if (kPooled)
    object_pool().deallocate(p, size, align);
  else
    ::operator delete(p, std::align_val_t{align});
}
}  // namespace

void* SceneObject::operator new(std::size_t size) { return pooled_new(size, alignof(SceneObject)); }
void SceneObject::operator delete(void* p, std::size_t size) noexcept {
  pooled_delete(p, size, alignof(SceneObject));
}
void* Component::operator new(std::size_t size) { return pooled_new(size, alignof(std::max_align_t)); }
void Component::operator delete(void* p, std::size_t size) noexcept {
  pooled_delete(p, size, alignof(std::max_align_t));
}

void SceneObject::reached(float furthest, float widest) {
  furthest_ = furthest;
  widest_ = widest;
  SceneObject* top = this;
  while (top->parent_) top = top->parent_;
  ++top->reach_version_;
}

void SceneObject::set_layer(int layer) {
  if (layer == layer_) return;
  layer_ = layer;
  ++engine_->impl_->placement_version;
}

uint64_t Engine::placement_version() const { return impl_->placement_version; }
uint64_t Engine::hierarchy_version() const { return impl_->hierarchy_version; }

namespace {
// Four lanes at once: one column of the pose per operation.
typedef float Lanes __attribute__((vector_size(16)));
Lanes lanes(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
}  // namespace

namespace {
// The world matrix of a local placement below a parent's world matrix `p` (nullptr: at the top).
void compose(const Quat& q, const Vec3& s, const Vec3& lp, const float* p, float* out16) {
  // The local rotation as a matrix, its columns scaled: rotation after scale.
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  const Lanes l0 = {(1 - 2 * (yy + zz)) * s.x, 2 * (xy + wz) * s.x, 2 * (xz - wy) * s.x, 0};
  const Lanes l1 = {2 * (xy - wz) * s.y, (1 - 2 * (xx + zz)) * s.y, 2 * (yz + wx) * s.y, 0};
  const Lanes l2 = {2 * (xz + wy) * s.z, 2 * (yz - wx) * s.z, (1 - 2 * (xx + yy)) * s.z, 0};
  Lanes out[4];
  if (!p) {
    out[0] = l0;
    out[1] = l1;
    out[2] = l2;
    out[3] = Lanes{lp.x, lp.y, lp.z, 1};
  } else {
    const Lanes a0 = lanes(p), a1 = lanes(p + 4), a2 = lanes(p + 8), a3 = lanes(p + 12);
    out[0] = a0 * l0[0] + a1 * l0[1] + a2 * l0[2];
    out[1] = a0 * l1[0] + a1 * l1[1] + a2 * l1[2];
    out[2] = a0 * l2[0] + a1 * l2[1] + a2 * l2[2];
    out[3] = a0 * lp.x + a1 * lp.y + a2 * lp.z + a3;
  }
  std::memcpy(out16, out, sizeof out);
}
}  // namespace

void SceneObject::update_pose() const {
  compose(local_rotation_, local_scale_, local_position_, parent_ ? parent_->pose().m : nullptr, pose_.m);
  pose_dirty_ = false;
}

void SceneObject::peek_pose(float* out16) const {
  if (!pose_dirty_) {
    std::memcpy(out16, pose_.m, sizeof pose_.m);
    return;
  }
  alignas(16) float above[16];
  if (parent_) parent_->peek_pose(above);
  compose(local_rotation_, local_scale_, local_position_, parent_ ? above : nullptr, out16);
}

Vec3 SceneObject::peek_position() const {
  alignas(16) float m[16];
  peek_pose(m);
  return {m[12], m[13], m[14]};
}

void SceneObject::update_turn() const {
  if (parent_) {
    const Turn& p = parent_->turn();
    turn_ = {p.rotation * local_rotation_, Vec3::scale(p.scale, local_scale_)};
  } else {
    turn_ = {local_rotation_, local_scale_};
  }
  turn_dirty_ = false;
}

void SceneObject::set_rotation(Quat world) {
  set_local_rotation(parent_ ? parent_->rotation().inverse() * world : world);
}

void SceneObject::set_position(Vec3 world) {
  set_local_position(parent_ ? parent_->inverse_transform_point(world) : world);
}

Vec3 SceneObject::inverse_transform_point(Vec3 world) const {
  Vec3 v = parent_ ? parent_->inverse_transform_point(world) : world;
  v = local_rotation_.inverse() * (v - local_position_);
  auto div = [](float a, float s) { return s != 0 ? a / s : a; };
  return {div(v.x, local_scale_.x), div(v.y, local_scale_.y), div(v.z, local_scale_.z)};
}

}  // namespace ud
