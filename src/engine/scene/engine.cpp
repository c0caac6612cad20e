// The scene: time, objects' life cycle and ids, builds, scenes, templates, world placements,
// timed sequences and named messages (the frame that steps them is in frame/).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory_resource>
#include <unordered_set>

#include "engine/scene/engine_impl.h"
#include "platform/animation.h"
#include "platform/camera.h"

namespace ud {

namespace {
using Kind = SlotTable::Kind;

// FNV-1a: message names become numbers once, when a handler registers.
uint64_t message_key(std::string_view name) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}
}  // namespace

// A component whose class keeps Component's own tick, first tick and late tick would be called
// for nothing: most of a crowd's components (colliders, bones) are such. GCC hands out the body a
// virtual call would reach; elsewhere every component counts as ticking.
uint8_t Engine::Impl::frame_hooks(Component& c) {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  using Body = void (*)(Component*);
  static Component plain;
  auto differs = [&c](void (Component::*hook)()) { return (Body)(c.*hook) != (Body)(plain.*hook); };
  uint8_t hooks = 0;
  if (differs(&Component::tick) || differs(&Component::on_first_tick)) hooks |= kTicks;
  // A late tick waits for the first tick, which the frame walk gives.
  if (differs(&Component::late_tick)) hooks |= kTicks | kLateTicks;
  return hooks;
#pragma GCC diagnostic pop
#else
  (void)c;
  return kTicks | kLateTicks;
#endif
}

float Engine::delta_time() const { return impl_->delta_time; }
float Engine::real_delta_time() const { return impl_->real_delta_time; }
float Engine::time_scale() const { return impl_->time_scale; }
void Engine::set_time_scale(float s) { impl_->time_scale = s > 0 ? s : 0; }
double Engine::time() const { return impl_->time; }
double Engine::real_time() const { return impl_->real_time; }
uint64_t Engine::frame_count() const { return impl_->frame; }
DisplaySettings& Engine::display() { return impl_->display; }
Random& Engine::random() { return impl_->random; }
Input& Engine::input() { return impl_->input; }
std::shared_ptr<void>& Engine::state_slot(std::type_index type) { return impl_->kept_state[type]; }
UI& Engine::ui() { return impl_->ui; }
Mixer& Engine::mixer() { return impl_->mixer; }
PhysicsWorld& Engine::physics() { return *impl_->physics; }
Navigation& Engine::navigation() { return *impl_->navigation; }
PhysicsWorld* Engine::physics_if_any() const { return impl_ ? impl_->physics.get() : nullptr; }
void Engine::set_backend(Backend* b) { impl_->backend = b; }
void Engine::request_quit() { impl_->quit = true; }
bool Engine::quit_requested() const { return impl_->quit; }

// ---------------------------------------------------------------------------------------------
// Ids and references

RefTarget ref_target(const SceneObject& o) { return {o.engine().impl_->slots, o.id()}; }

RefTarget ref_target(const Component& c) {
  if (!c.id()) return {};  // not added to an object yet
  return {c.object().engine().impl_->slots, c.id()};
}

SceneObject* Engine::find_by_id(Id id) const {
  return static_cast<SceneObject*>(impl_->slots->present(id, Kind::Object));
}

// ---------------------------------------------------------------------------------------------
// Objects

void Engine::Impl::link_last(Children::List& list, SceneObject& o) {
  o.prev_sibling_ = list.last;
  o.next_sibling_ = nullptr;
  (list.last ? list.last->next_sibling_ : list.first) = &o;
  list.last = &o;
  ++list.count;
}

void Engine::Impl::link_first(Children::List& list, SceneObject& o) {
  o.prev_sibling_ = nullptr;
  o.next_sibling_ = list.first;
  (list.first ? list.first->prev_sibling_ : list.last) = &o;
  list.first = &o;
  ++list.count;
}

void Engine::Impl::unlink(Children::List& list, SceneObject& o) {
  (o.prev_sibling_ ? o.prev_sibling_->next_sibling_ : list.first) = o.next_sibling_;
  (o.next_sibling_ ? o.next_sibling_->prev_sibling_ : list.last) = o.prev_sibling_;
  o.prev_sibling_ = o.next_sibling_ = nullptr;
  --list.count;
}

SceneObject& Engine::create(std::string name, SceneObject* parent) {
  Impl& m = *impl_;
  m.objects.push_back(std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name))));
  SceneObject& o = *m.objects.back();
  o.order_ = m.objects.size() - 1;
  o.id_ = SlotWriter::acquire(*m.slots, &o, Kind::Object);
  if (parent && !parent->destroyed_) {
    o.parent_ = parent;
    o.scene_ = parent->scene_;
    Impl::link_last(parent->children_, o);
  } else {
    o.scene_ = m.build_scene >= 0 ? m.build_scene : m.current_scene;
    Impl::link_last(m.roots, o);
  }
  m.mark_moved(o);  // a new object has just taken its place
  m.refresh_live(o);
  return o;
}

SceneObject* Engine::find(std::string_view name) const {
  for (auto& o : impl_->objects)
    if (o && !o->destroyed_ && o->name_ == name && impl_->scenes[o->scene_].activated) return o.get();
  return nullptr;
}

std::vector<SceneObject*> Engine::roots() const {
  std::vector<SceneObject*> out;
  for (SceneObject* r = impl_->roots.first; r; r = r->next_sibling_)
    if (!r->destroyed_) out.push_back(r);
  return out;
}

size_t Engine::live_object_count() const { return impl_->live_count; }

std::vector<SceneObject*> Engine::moved_objects() const {
  // Each object moved itself, then everything below it, depth first, each once.
  std::vector<SceneObject*> out;
  std::unordered_set<const SceneObject*> listed;
  std::function<void(SceneObject&)> below = [&](SceneObject& o) {
    if (o.destroyed_) return;
    if (listed.insert(&o).second) out.push_back(&o);
    for (SceneObject* c = o.children_.first; c; c = c->next_sibling_) below(*c);
  };
  for (SceneObject* o : impl_->moved)
    if (o) below(*o);
  return out;
}

void Engine::Impl::refresh_live(SceneObject& o) {
  bool parent_live = o.parent_ ? o.parent_->live_ : scenes[o.scene_].activated;
  bool live = o.active_ && !o.destroyed_ && parent_live;
  if (live == o.live_) return;
  o.live_ = live;
  if (live) {
    ++live_count;
    for (size_t i = 0; i < o.components_.size(); ++i) o.components_[i]->enable_if_due();
  } else {
    --live_count;
    stop_sequences_of(o);
    for (size_t i = 0; i < o.components_.size(); ++i) o.components_[i]->disable_if_enabled();
    ui.forget(&o);
  }
  // A hook may have changed the object again; the children follow what it is now. A child
  // that a hook moved elsewhere sends the walk back to the first child (done ones return at once).
  for (SceneObject* c = o.children_.first; c;) {
    refresh_live(*c);
    c = c->parent_ == &o ? c->next_sibling_ : o.children_.first;
  }
}

void Engine::Impl::set_scene(SceneObject& o, int scene) {
  o.scene_ = scene;
  for (SceneObject* c = o.children_.first; c; c = c->next_sibling_) set_scene(*c, scene);
}

void Engine::Impl::mark_destroyed(SceneObject& o) {
  if (o.destroyed_) return;
  sweep_needed = true;
  auto mark = [this](auto& self, SceneObject& x) -> void {
    x.destroyed_ = true;
    doomed.push_back(&x);
    SlotWriter::kill(*slots, x.id_);
    for (auto& c : x.components_) SlotWriter::kill(*slots, c->id_);
    for (SceneObject* c = x.children_.first; c; c = c->next_sibling_)
      if (!c->destroyed_) self(self, *c);
  };
  mark(mark, o);
  refresh_live(o);
}

void Engine::Impl::run_delayed_destroys() {
  if (delayed.empty()) return;
  std::vector<Id> due;
  size_t kept = 0;
  for (const Delayed& d : delayed) {
    if (d.at > time + 1e-9)
      delayed[kept++] = d;
    else
      due.push_back(d.object);
  }
  delayed.resize(kept);
  // One destroyed meanwhile (or already swept) has nothing left to do.
  for (Id id : due)
    if (auto* o = static_cast<SceneObject*>(slots->live(id, Kind::Object))) mark_destroyed(*o);
}

void Engine::Impl::sweep() {
  if (!sweep_needed) return;
  sweep_needed = false;
  // on_destroy for everything going, in creation order, before anything is freed. A hook may
  // destroy more: it is appended and told as well.
  std::sort(doomed.begin(), doomed.end(), [](SceneObject* a, SceneObject* b) { return a->order_ < b->order_; });
  for (size_t i = 0; i < doomed.size(); ++i) {
    SceneObject& o = *doomed[i];
    for (size_t k = 0; k < o.components_.size(); ++k) {
      Component* c = o.components_[k].get();
      c->destroyed_ = true;
      if (c->created_) {
        c->created_ = false;  // on_destroy runs once
        c->on_destroy();
      }
    }
  }
  if (!pending_create.empty())
    std::erase_if(pending_create, [](Component* c) { return c->destroyed_ || c->object_->destroyed_; });
  auto forget_component = [this](Component& c) {
    drop_sequences_of(c);  // coroutine frames before the components they point into
    components[c.order_] = nullptr;
    component_hooks[c.order_] = 0;
    ++dead_components;
    SlotWriter::release(*slots, c.id_);
  };
  // Components removed from objects that stay.
  for (Component* c : removed) {
    SceneObject& o = *c->object_;
    if (o.destroyed_) continue;  // goes with its object below
    forget_component(*c);
    auto it = std::find_if(o.components_.begin(), o.components_.end(),
                           [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    o.components_.erase(it);
  }
  removed.clear();
  for (SceneObject* o : doomed) {
    for (auto& c : o->components_) forget_component(*c);
    unlink(siblings_of(*o), *o);
    if (listed_moved(*o)) moved[o->moved_index_] = nullptr;
    SlotWriter::release(*slots, o->id_);
  }
  for (SceneObject* o : doomed) {
    objects[o->order_].reset();
    ++dead_objects;
  }
  doomed.clear();
  // The lists close their gaps once a quarter of them are gaps.
  if (dead_components * 4 > components.size()) {
    size_t w = 0;
    for (size_t i = 0; i < components.size(); ++i)
      if (Component* c = components[i]) {
        c->order_ = w;
        component_hooks[w] = component_hooks[i];
        components[w++] = c;
      }
    components.resize(w);
    component_hooks.resize(w);
    dead_components = 0;
  }
  if (dead_objects * 4 > objects.size()) {
    size_t w = 0;
    for (auto& o : objects)
      if (o) {
        o->order_ = w;
        objects[w++] = std::move(o);
      }
    objects.resize(w);
    dead_objects = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Components and builds

void SceneObject::attach(std::unique_ptr<Component> c) {
  Engine::Impl& m = *engine_->impl_;
  Component* raw = c.get();
  raw->object_ = this;
  raw->id_ = SlotWriter::acquire(*m.slots, raw, Kind::Component);
  if (destroyed_) SlotWriter::kill(*m.slots, raw->id_);  // goes with its object
  components_.push_back(std::move(c));
  raw->order_ = m.components.size();
  m.components.push_back(raw);
  m.component_hooks.push_back(Engine::Impl::frame_hooks(*raw));
  if (m.build_depth > 0)
    m.pending_create.push_back(raw);
  else
    m.create_component(*raw);
}

void Engine::Impl::create_component(Component& c) {
  if (c.destroyed_ || c.object_->destroyed_) return;
  c.created_ = true;
  c.on_create();
  c.enable_if_due();
}

void Engine::Impl::create_pending() {
  // Every creation hook first, then the enable hooks, so that on_enable may rely on the
  // whole build having been created.
  std::vector<Component*> batch;
  batch.swap(pending_create);
  for (Component* c : batch) {
    if (c->destroyed_ || c->object_->destroyed_ || c->created_) continue;
    c->created_ = true;
    c->on_create();
  }
  for (Component* c : batch) c->enable_if_due();
}

Engine::Build::Build(Engine& e) : engine_(e) { ++e.impl_->build_depth; }
Engine::Build::~Build() {
  if (--engine_.impl_->build_depth == 0) engine_.impl_->create_pending();
}

Engine& Component::engine() const { return object_->engine(); }

void Component::enable_if_due() {
  if (!created_ || destroyed_ || !enabled_ || !object_->live_ || enabled_notified_) return;
  enabled_notified_ = true;
  on_enable();
}

void Component::disable_if_enabled() {
  if (!enabled_notified_) return;
  enabled_notified_ = false;
  on_disable();
}

bool Component::active_and_enabled() const { return enabled_ && !destroyed_ && object_->live_; }

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (enabled)
    enable_if_due();
  else
    disable_if_enabled();
}

void SceneObject::remove(Component& c) {
  if (c.destroyed_ || c.object_ != this) return;
  Engine::Impl& m = *engine_->impl_;
  c.disable_if_enabled();
  c.stop_all_sequences();
  c.destroyed_ = true;
  SlotWriter::kill(*m.slots, c.id_);
  if (c.created_) {
    c.created_ = false;
    c.on_destroy();
  }
  m.removed.push_back(&c);
  m.sweep_needed = true;
}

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

// ---------------------------------------------------------------------------------------------
// Templates and scenes

void Engine::register_template(std::string path, TemplateBuilder builder) {
  impl_->templates[std::move(path)] = std::move(builder);
}

bool Engine::has_template(std::string_view path) const {
  return impl_->templates.find(path) != impl_->templates.end();
}

SceneObject* Engine::instantiate(std::string_view path, SceneObject* parent) {
  auto it = impl_->templates.find(path);
  if (it == impl_->templates.end()) {
    log_error("no object template at \"" + std::string(path) + "\"");
    return nullptr;
  }
  Build build(*this);
  SceneObject& o = it->second(*this);
  if (parent) o.set_parent(parent, false);
  return &o;
}

void Engine::register_scene(std::string name, std::vector<SceneStep> steps) {
  impl_->scene_registry[std::move(name)] = std::move(steps);
}

const std::string& Engine::scene_name() const { return impl_->scenes[impl_->current_scene].name; }

const std::vector<SceneStep>* Engine::Impl::registered_scene(std::string_view name) {
  auto it = scene_registry.find(name);
  if (it != scene_registry.end()) return &it->second;
  log_error("no scene named \"" + std::string(name) + "\"");
  return nullptr;
}

void Engine::Impl::replace_current_scene(int new_scene) {
  // In creation order; objects that a hook makes meanwhile are looked at too.
  for (size_t i = 0; i < objects.size(); ++i) {
    SceneObject* o = objects[i].get();
    if (o && !o->parent_ && o->scene_ != 0 && o->scene_ != new_scene && !o->destroyed_) mark_destroyed(*o);
  }
  current_scene = new_scene;
}

void Engine::Impl::activate_scene(int scene_id) {
  scenes[scene_id].activated = true;
  std::vector<SceneObject*> tops;
  for (SceneObject* r = roots.first; r; r = r->next_sibling_)
    if (r->scene_ == scene_id) tops.push_back(r);
  for (SceneObject* r : tops) refresh_live(*r);
}

Status Engine::load_scene(std::string_view name) {
  Impl& m = *impl_;
  const std::vector<SceneStep>* registered = m.registered_scene(name);
  if (!registered) return Status::Error("no scene named " + std::string(name));
  auto steps = *registered;  // a step may register scenes; keep our own copy
  m.async_load.reset();
  int id = static_cast<int>(m.scenes.size());
  m.scenes.push_back({std::string(name), true});
  m.replace_current_scene(id);
  for (auto& step : steps) {
    Build build(*this);
    m.build_scene = id;
    step(*this);
    m.build_scene = -1;
  }
  return Status::Ok();
}

std::shared_ptr<SceneLoad> Engine::load_scene_async(std::string_view name) {
  Impl& m = *impl_;
  const std::vector<SceneStep>* registered = m.registered_scene(name);
  if (!registered) return nullptr;
  auto load = std::make_unique<Impl::AsyncLoad>();
  load->handle = std::make_shared<SceneLoad>();
  load->handle->name_ = std::string(name);
  load->steps = *registered;
  load->scene_id = static_cast<int>(m.scenes.size());
  m.scenes.push_back({std::string(name), false});
  if (m.async_load) log_warning("scene load of " + m.async_load->handle->name_ + " replaced");
  m.async_load = std::move(load);
  return m.async_load->handle;
}

void Engine::Impl::run_scene_load() {
  if (!async_load) return;
  AsyncLoad& l = *async_load;
  size_t total = l.steps.size();
  if (l.next_step < total) {
    Build build(self);
    build_scene = l.scene_id;
    l.steps[l.next_step++](self);
    build_scene = -1;
  }
  l.handle->progress_ = total ? 0.9f * static_cast<float>(l.next_step) / static_cast<float>(total) : 0.9f;
  if (l.next_step < total || !l.handle->allow_activation) return;
  replace_current_scene(l.scene_id);
  activate_scene(l.scene_id);
  l.handle->progress_ = 1;
  l.handle->done_ = true;
  async_load.reset();
}

// ---------------------------------------------------------------------------------------------
// Resources

const std::string& Engine::assets_dir() const { return impl_->assets_dir; }

// ---------------------------------------------------------------------------------------------
// Timed sequences

void Sequence::promise_type::unhandled_exception() {
  log_error("a timed sequence ended with an exception");
}

SequenceHandle Component::start(Sequence sequence) {
  auto handle = sequence.release();
  if (!handle) return {};
  Engine::Impl& m = *engine().impl_;
  if (!object_->live_ || destroyed_) {
    log_warning("sequence not started: " + object_->name_ + " is not live");
    handle.destroy();
    return {};
  }
  auto state = std::make_shared<SequenceHandle::State>();
  state->handle = handle;
  state->owner = this;
  state->next = sequences_;
  if (sequences_) sequences_->prev = state.get();
  sequences_ = state.get();
  state->since_frame = m.frame;
  m.sequences.push_back(state);
  handle.resume();  // up to the first wait
  if (handle.done()) state->running = false;
  return SequenceHandle(state);
}

void Component::stop_all_sequences() {
  for (SequenceHandle::State* s = sequences_; s; s = s->next) s->running = false;
}

void Engine::Impl::stop_sequences_of(const SceneObject& o) {
  for (auto& c : o.components_) c->stop_all_sequences();
}

void Engine::Impl::unlink_sequence(SequenceHandle::State& s) {
  if (!s.owner) return;
  (s.prev ? s.prev->next : s.owner->sequences_) = s.next;
  if (s.next) s.next->prev = s.prev;
  s.prev = s.next = nullptr;
  s.owner = nullptr;
}

void Engine::Impl::drop_sequences_of(Component& c) {
  while (SequenceHandle::State* s = c.sequences_) {
    s->running = false;
    if (s->handle) s->handle.destroy();
    s->handle = {};
    unlink_sequence(*s);
  }
}

void Engine::Impl::reap_sequences() {
  std::erase_if(sequences, [](const std::shared_ptr<SequenceHandle::State>& s) {
    if (s->running) return false;
    if (s->handle) s->handle.destroy();
    s->handle = {};
    unlink_sequence(*s);
    return true;
  });
}

void SequenceHandle::stop() {
  if (state_) state_->running = false;
}

bool SequenceHandle::running() const { return state_ && state_->running; }

void Engine::Impl::run_sequences() {
  using Wait = Sequence::promise_type::Wait;
  // Summing many float frame times drifts by a few microseconds; a wait must not lose a frame
  // to that.
  constexpr float kWaitSlack = 1e-4f;
  // Sequences started while this runs have done their first part already; they wait.
  for (size_t i = 0, n = sequences.size(); i < n; ++i) {
    SequenceHandle::State* s = sequences[i].get();  // stays put when the list grows
    if (!s->running || s->since_frame >= frame) continue;
    auto& p = s->handle.promise();
    bool go = false;
    switch (p.wait) {
      case Wait::None:
      case Wait::Frame: go = true; break;
      case Wait::GameSeconds:
        p.waited += delta_time;
        go = p.waited >= p.wait_for - kWaitSlack;
        break;
      case Wait::RealSeconds:
        p.waited += real_delta_time;
        go = p.waited >= p.wait_for - kWaitSlack;
        break;
      case Wait::Until: go = !p.until || (*p.until)(); break;
    }
    if (!go) continue;
    p.wait = Wait::None;
    s->since_frame = frame;
    s->handle.resume();
    if (s->handle.done()) s->running = false;
  }
  reap_sequences();
}

// ---------------------------------------------------------------------------------------------
// Named messages

void Component::handle(std::string name, std::function<void(const std::string&)> fn) {
  uint64_t key = message_key(name);
  handlers_.push_back(std::make_unique<Handler>(Handler{key, std::move(name), std::move(fn), {}}));
}

void Component::handle(std::string name, std::function<void()> fn) {
  uint64_t key = message_key(name);
  handlers_.push_back(std::make_unique<Handler>(Handler{key, std::move(name), {}, std::move(fn)}));
}

bool Engine::send(SceneObject& target, std::string_view name, const std::string* argument) {
  const uint64_t key = message_key(name);
  bool handled = false;
  // Components or handlers added by a handler do not receive this message; one removed by a
  // handler receives nothing more.
  for (size_t i = 0, n = target.components_.size(); i < n; ++i) {
    Component* c = target.components_[i].get();
    for (size_t k = 0, hn = c->handlers_.size(); k < hn && !c->destroyed_; ++k) {
      Component::Handler& h = *c->handlers_[k];
      if (h.key != key || h.name != name) continue;
      handled = true;
      if (argument && h.with_arg)
        h.with_arg(*argument);
      else if (h.without_arg)
        h.without_arg();
      else
        h.with_arg(std::string());
    }
  }
  if (!handled) log_error("message " + std::string(name) + " has no receiver on " + target.name());
  return handled;
}

bool Engine::send_message(SceneObject& target, std::string_view name, const std::string& argument) {
  return send(target, name, &argument);
}

bool Engine::send_message(SceneObject& target, std::string_view name) { return send(target, name, nullptr); }

}  // namespace ud
