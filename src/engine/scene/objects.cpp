// Objects' life cycle and ids, their components and builds.
#include <algorithm>
#include <atomic>
#include <functional>
#include <unordered_set>

#include "engine/scene/engine_impl.h"

namespace ud {

namespace {
using Kind = SlotTable::Kind;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Objects

void Engine::Impl::link_last(Children::List& list, SceneObject& o) {
  // The object must be in no list at this point: its old links are overwritten, not followed.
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

// The list must be the one that holds the object, because its ends and count are what change. At
// either end the list's own pointer takes the place of the missing neighbour's link.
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
  // The index in objects doubles as creation order; sweep frees by it, sorts by it and rewrites it
  // when gaps close.
  o.order_ = m.objects.size() - 1;
  o.id_ = SlotWriter::acquire(*m.slots, &o, Kind::Object);
  // A destroyed parent is ignored and the object becomes a root, since anything linked below that
  // parent would be left behind when it is freed.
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

// Returns the first match in creation order, inactive objects included, as long as their scene is
// activated. Entries can be null between a sweep and the closing of gaps.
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
  // Needed because a listed object may also lie below another. If child B was listed before its
  // parent A, the result is B, then A, and B is skipped on A's walk.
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

// An object is live when it is active, not destroyed and below a live parent, or at the top of an
// activated scene. An unchanged result ends the walk: under a parent being switched off, a child
// already inactive has nothing below it to tell.
void Engine::Impl::refresh_live(SceneObject& o) {
  bool parent_live = o.parent_ ? o.parent_->live_ : scenes[o.scene_].activated;
  bool live = o.active_ && !o.destroyed_ && parent_live;
  if (live == o.live_) return;
  // Set before the hooks run, because enable_if_due reads it and a hook that leads back here must
  // find the new state.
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

// Marks the whole subtree first and only then runs the disable hooks, so a hook sees everything
// below as destroyed. Ids stop resolving as live now, while the memory stays until sweep.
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
  // Due ids are gathered before any is acted on: marking runs hooks, and a hook may add to the
  // delayed list while it would still be being compacted.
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
  // Walked by index because a hook that destroys more objects grows this vector, which would
  // invalidate iterators.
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
    // The loop over doomed objects forgets all their components, removed ones included; doing it
    // here too would release the id and count the gap twice.
    if (o.destroyed_) continue;  // goes with its object below
    forget_component(*c);
    auto it = std::find_if(o.components_.begin(), o.components_.end(),
                           [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    o.components_.erase(it);
  }
  removed.clear();
  for (SceneObject* o : doomed) {
    for (auto& c : o->components_) forget_component(*c);
    // Unlinking touches the parent's list and both neighbours, which may be doomed too, so every
    // object is unlinked before the next loop frees the first.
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
  // With 100 entries, 25 gaps are left alone (100 is not over 100) and 26 close them. Survivors
  // keep their relative order, so order_ still sorts by creation.
  if (dead_objects * 4 > objects.size()) {
    size_t w = 0;
    for (auto& o : objects)
      if (o) {
        o->order_ = w;
        // Before the first gap an entry is moved onto itself, which unique_ptr survives because it
        // releases before it resets.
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
  // component_hooks runs parallel to components: order_ indexes both, so they must grow, clear and
  // compact together.
  m.component_hooks.push_back(Engine::Impl::frame_hooks(*raw));
  if (m.build_depth > 0)
    m.pending_create.push_back(raw);
  else
    m.create_component(*raw);
}

void Engine::Impl::create_component(Component& c) {
  if (c.destroyed_ || c.object_->destroyed_) return;
  // Set before the hook, since enable_if_due ignores a component not yet created, even when
  // on_create itself switches it on.
  c.created_ = true;
  c.on_create();
  c.enable_if_due();
}

void Engine::Impl::create_pending() {
  // Every creation hook first, then the enable hooks, so that on_enable may rely on the
  // whole build having been created.
  std::vector<Component*> batch;
  // The batch is taken out first, so components attached by a hook inside a new build go to an
  // empty list and do not disturb this loop.
  batch.swap(pending_create);
  for (Component* c : batch) {
    if (c->destroyed_ || c->object_->destroyed_ || c->created_) continue;
    c->created_ = true;
    c->on_create();
  }
  for (Component* c : batch) c->enable_if_due();
}

// Builds nest by count: with two open, closing the inner one leaves depth 1 and creates nothing;
// closing the outer one creates everything pending.
Engine::Build::Build(Engine& e) : engine_(e) { ++e.impl_->build_depth; }
Engine::Build::~Build() {
  if (--engine_.impl_->build_depth == 0) engine_.impl_->create_pending();
}

Engine& Component::engine() const { return object_->engine(); }

// Can be called whenever a condition may have become true. The flag goes up before the hook, so
// on_enable is not entered twice without an on_disable between.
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

// Does not ask whether the component was created, so during a build it can be true before
// on_enable has run.
bool Component::active_and_enabled() const { return enabled_ && !destroyed_ && object_->live_; }

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (enabled)
    enable_if_due();
  else
    disable_if_enabled();
}

// Hooks run at once here, on_disable before on_destroy, whereas a destroyed object's components
// get on_destroy in sweep. Clearing created_ keeps sweep from calling it again; the component
// itself is freed there.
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

}  // namespace ud
