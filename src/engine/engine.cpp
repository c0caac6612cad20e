// The engine: the frame in its order, time, objects' life cycle, builds, scenes, templates,
// timed sequences and named messages.
#include <algorithm>
#include <cstdio>

#include "engine/engine_impl.h"

namespace ud {

namespace {
// The engine built last. Timed sequences reach it through Engine::current() to stamp the frame in
// which a wait begins.
Engine* g_current = nullptr;
}  // namespace

// Scene ids are positions in `scenes`, so the order of the two pushes matters: 0 holds what
// keep_alive() moves there and survives scene changes, 1 is the unnamed scene in use until the
// first load.
Engine::Impl::Impl(Engine& e, EngineConfig c) : self(e), config(std::move(c)) {
  assets_dir = config.assets_dir.empty() ? std::string(UD_SOURCE_ASSETS_DIR) : config.assets_dir;
  random.seed(config.seed);
  scenes.push_back({"DontDestroyOnLoad", true});
  scenes.push_back({"", true});
  current_scene = 1;
}

Engine::Engine(EngineConfig config) : impl_(std::make_unique<Impl>(*this, std::move(config))) {
  g_current = this;
}

Engine::~Engine() {
  // Coroutine frames first (they may hold references into components), then the objects,
  // each component told once, as at the end of the app.
  for (auto& r : impl_->sequences) r.handle.destroy();
  // The frames are already destroyed; clearing the list keeps the on_destroy hooks below from
  // reaching their dead handles through stop_all_sequences().
  impl_->sequences.clear();
  // Walked by index with the size read again each time, because a hook may attach a component and
  // make the vector grow.
  for (size_t i = 0; i < impl_->components.size(); ++i) {
    Component* c = impl_->components[i];
    if (c && c->created_) {
      // The flags change before the hook, so a remove() of the same component from inside it
      // returns at once instead of calling on_destroy again.
      c->created_ = false;
      c->destroyed_ = true;
      c->on_destroy();
    }
  }
  // components and roots hold plain pointers into what `objects` owns, so they are emptied before
  // the owners go.
  impl_->components.clear();
  impl_->roots.clear();
  impl_->objects.clear();
  // Cleared after the hooks, which may still call Engine::current(). An older engine that goes
  // leaves a newer one's pointer alone.
  if (g_current == this) g_current = nullptr;
}

Engine& Engine::current() {
  if (!g_current) {
    std::fputs("fatal: no engine exists\n", stderr);
    std::abort();
  }
  return *g_current;
}

bool Engine::exists() { return g_current != nullptr; }

// ---------------------------------------------------------------------------------------------
// The frame. Its order is written here and nowhere else.

void Engine::step(float real_seconds) {
  Impl& m = *impl_;
  // A negative time counts as 0 and a long stall is cut to kMaxFrameTime. real_time sums the
  // clamped values too, so it can fall behind a wall clock. With 0.02 s and a time scale of 0.5,
  // time moves by 0.01 and real_time by 0.02.
  float real = std::clamp(real_seconds, 0.0f, kMaxFrameTime);
  m.frame++;
  m.real_delta_time = real;
  m.delta_time = real * m.time_scale;
  m.time += m.delta_time;
  m.real_time += real;

  // 1. Input: the queued events become this frame's touches; the UI gets its presses.
  m.input.begin_frame();
  m.ui.dispatch(m.input.frame_events());
  for (const InputEvent& e : m.input.frame_events()) {
    if (e.kind != InputEvent::Kind::AppPause && e.kind != InputEvent::Kind::AppResume) continue;
    bool paused = e.kind == InputEvent::Kind::AppPause;
    // The count is taken before the walk, so a component added by an on_app_pause hook does not
    // get this event.
    for (size_t i = 0, n = m.components.size(); i < n; ++i)
      if (Component* c = m.components[i]; c && c->created_ && c->active_and_enabled())
        c->on_app_pause(paused);
  }
  // 2. A scene being loaded builds one more step.
  m.run_scene_load();
  // 3. Physics in fixed steps with their contacts: not part of the engine yet.
  // 4. Frame ticks in creation order.
  m.run_ticks(false);
  // 5. Timed sequences resume.
  m.run_sequences();
  // 6. The animation step: not part of the engine yet.
  // 7. Late ticks.
  m.run_ticks(true);
  // 8. Audio voices advance by real time.
  m.mixer.advance(real);
  // 9. Delayed destroys, then everything destroyed in this frame goes.
  m.run_delayed_destroys();
  // Objects destroyed earlier in the frame stay in memory up to here, so pointers to them held by
  // hooks and ticks remain valid until this point. The backend then draws without them.
  m.sweep();
  // 10. Render.
  if (m.backend) m.backend->render(*this);
}

// Quit is checked between frames: a frame that requests it still runs to its end.
void Engine::run_frames(int frames, float step_seconds) {
  for (int i = 0; i < frames && !impl_->quit; ++i) step(step_seconds);
}

void Engine::run_seconds(float real_seconds, float step_seconds) {
  // The small slack prevents an extra frame from rounding: fifty unclamped steps of 0.02f add up
  // to about 0.99999998, which would otherwise fall short of 1 second. step_seconds must be
  // positive, or real_time stands still and just a quit ends the loop.
  double end = impl_->real_time + real_seconds - 1e-6;
  while (impl_->real_time < end && !impl_->quit) step(step_seconds);
}

void Engine::Impl::run_ticks(bool late) {
  // Components added during the walk are appended and wait for the next frame.
  for (size_t i = 0, n = components.size(); i < n; ++i) {
    // Destroyed and removed components keep their place in the list until sweep(), so each one is
    // checked again when its turn comes.
    Component* c = components[i];
    if (!c || !c->created_ || c->destroyed_ || !c->enabled_ || !c->object_->live_) continue;
    if (late) {
      // A component that became live after this frame's tick pass has had no first tick, so its
      // late ticks begin in the next frame.
      if (c->first_ticked_) c->late_tick();
      continue;
    }
    if (!c->first_ticked_) {
      // Set before the hook, so the first tick happens once even if the hook disables the
      // component. It may also destroy it, hence the second check before tick().
      c->first_ticked_ = true;
      c->on_first_tick();
      if (!c->active_and_enabled() || c->destroyed_) continue;
    }
    c->tick();
  }
}

float Engine::delta_time() const { return impl_->delta_time; }
float Engine::real_delta_time() const { return impl_->real_delta_time; }
float Engine::time_scale() const { return impl_->time_scale; }
// Negative values and NaN become 0. At 0, game time stands still, which holds GameSeconds waits
// and delayed destroys, while RealSeconds waits and audio go on.
void Engine::set_time_scale(float s) { impl_->time_scale = s > 0 ? s : 0; }
double Engine::time() const { return impl_->time; }
double Engine::real_time() const { return impl_->real_time; }
uint64_t Engine::frame_count() const { return impl_->frame; }
DisplaySettings& Engine::display() { return impl_->display; }
Random& Engine::random() { return impl_->random; }
Input& Engine::input() { return impl_->input; }
UI& Engine::ui() { return impl_->ui; }
Mixer& Engine::mixer() { return impl_->mixer; }
// The engine does not own the backend: it must outlive the last step() that uses it, or be
// replaced by nullptr first, which turns rendering off.
void Engine::set_backend(Backend* b) { impl_->backend = b; }
void Engine::request_quit() { impl_->quit = true; }
bool Engine::quit_requested() const { return impl_->quit; }

// ---------------------------------------------------------------------------------------------
// Objects

SceneObject& Engine::create(std::string name, SceneObject* parent) {
  Impl& m = *impl_;
  // Held by unique_ptr, so the object's address stays the same when the vector grows; by_id, roots
  // and children_ rely on that.
  m.objects.push_back(std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name))));
  SceneObject& o = *m.objects.back();
  o.id_ = m.next_id++;
  m.by_id[o.id_] = &o;
  // A parent already destroyed is ignored and the object becomes a root. A child takes its
  // parent's scene; a root takes the scene whose build step is running, or else the current one.
  if (parent && !parent->destroyed_) {
    o.parent_ = parent;
    o.scene_ = parent->scene_;
    parent->children_.push_back(&o);
  } else {
    o.scene_ = m.build_scene >= 0 ? m.build_scene : m.current_scene;
    m.roots.push_back(&o);
  }
  m.refresh_live(o);
  return o;
}

// Searches in creation order and returns the first match. Inactive objects are found too, but
// those of a scene still loading are not.
SceneObject* Engine::find(std::string_view name) const {
  for (auto& o : impl_->objects)
    if (!o->destroyed_ && o->name_ == name && impl_->scenes[o->scene_].activated) return o.get();
  return nullptr;
}

// A destroyed object can still be found here until sweep() takes its id out.
SceneObject* Engine::find_by_id(uint64_t id) const {
  auto it = impl_->by_id.find(id);
  return it == impl_->by_id.end() ? nullptr : it->second;
}

std::vector<SceneObject*> Engine::roots() const {
  std::vector<SceneObject*> out;
  for (SceneObject* r : impl_->roots)
    if (!r->destroyed_) out.push_back(r);
  return out;
}

size_t Engine::live_object_count() const {
  size_t n = 0;
  for (auto& o : impl_->objects) n += o->live_ ? 1 : 0;
  return n;
}

void Engine::Impl::refresh_live(SceneObject& o) {
  // An object is live when it is active, not destroyed and under a live parent; a root depends on
  // its scene being activated instead. A child with active_ set is therefore not live under an
  // inactive parent.
  bool parent_live = o.parent_ ? o.parent_->live_ : scenes[o.scene_].activated;
  bool live = o.active_ && !o.destroyed_ && parent_live;
  // The children depend on this object's live_ alone, so when it has not changed there is nothing
  // to pass down.
  if (live == o.live_) {
    return;
  }
  // Stored before the hooks run: enable_if_due() reads it, and a hook that calls set_active() must
  // compare against the new state.
  o.live_ = live;
  if (live) {
    for (size_t i = 0; i < o.components_.size(); ++i) o.components_[i]->enable_if_due();
  } else {
    // Sequences are stopped, not paused: they do not continue when the object becomes live again.
    stop_sequences_of(o);
    for (size_t i = 0; i < o.components_.size(); ++i) o.components_[i]->disable_if_enabled();
    ui.forget(&o);
  }
  // A hook may have changed the object again; the children follow what it is now.
  for (size_t i = 0; i < o.children_.size(); ++i) refresh_live(*o.children_[i]);
}

void Engine::Impl::set_scene(SceneObject& o, int scene) {
  o.scene_ = scene;
  for (SceneObject* c : o.children_) set_scene(*c, scene);
}

std::vector<SceneObject*>& Engine::Impl::siblings_of(SceneObject& o) {
  return o.parent_ ? o.parent_->children_ : roots;
}

void Engine::Impl::mark_destroyed(SceneObject& o) {
  if (o.destroyed_) return;
  sweep_needed = true;
  // The whole subtree is marked before refresh_live() runs any on_disable, so a hook that looks at
  // a relative sees it as destroyed already. on_destroy and the freeing wait for sweep().
  auto mark = [](auto& self, SceneObject& x) -> void {
    x.destroyed_ = true;
    for (SceneObject* c : x.children_) self(self, *c);
  };
  mark(mark, o);
  refresh_live(o);
}

void Engine::Impl::run_delayed_destroys() {
  if (delayed.empty()) return;
  // Due entries are copied out first, because mark_destroyed() runs hooks that may call destroy()
  // with a delay and so add to `delayed` during the walk.
  std::vector<Delayed> due;
  std::erase_if(delayed, [&](const Delayed& d) {
    if (d.at > time + 1e-9) return false;
    due.push_back(d);
    return true;
  });
  for (auto& d : due) mark_destroyed(*d.object);
}

void Engine::Impl::sweep() {
  if (!sweep_needed) return;
  // Cleared before the hooks, so a destroy made inside one asks for another sweep in the next
  // frame.
  sweep_needed = false;
  // on_destroy for everything going, in creation order, before anything is freed.
  for (size_t i = 0; i < objects.size(); ++i) {
    SceneObject& o = *objects[i];
    for (size_t k = 0; k < o.components_.size(); ++k) {
      Component* c = o.components_[k].get();
      bool going = o.destroyed_ || c->destroyed_;
      if (going && c->created_) {
        c->created_ = false;  // on_destroy runs once
        c->destroyed_ = true;
        c->on_destroy();
      }
    }
  }
  // Sequences of removed components go with them.
  for (auto& r : sequences)
    if (r.owner && (r.owner->destroyed_ || r.owner->object_->destroyed_)) r.state->running = false;
  // Coroutine frames may refer to components, so they are destroyed while those components still
  // exist.
  std::erase_if(sequences, [](Running& r) {
    if (r.state->running) return false;
    r.handle.destroy();
    return true;
  });
  // From here the plain pointers in components, delayed and pending_create are dropped before
  // their owners are freed below.
  for (auto& c : components)
    if (c && (c->destroyed_ || c->object_->destroyed_)) c = nullptr;
  std::erase(components, nullptr);
  std::erase_if(delayed, [](const Delayed& d) { return d.object->destroyed_; });
  std::erase(pending_create, nullptr);
  std::erase_if(pending_create, [](Component* c) { return c->destroyed_ || c->object_->destroyed_; });
  for (auto& o : objects) {
    if (o->destroyed_) {
      // The parent may be going as well, but it is still allocated: objects are freed together in
      // the last statement.
      auto& sib = o->parent_ ? o->parent_->children_ : roots;
      std::erase(sib, o.get());
      ui.forget(o.get());
      by_id.erase(o->id_);
    } else {
      std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->destroyed_; });
    }
  }
  std::erase_if(objects, [](const std::unique_ptr<SceneObject>& o) { return o->destroyed_; });
}

// ---------------------------------------------------------------------------------------------
// Components and builds

void SceneObject::attach(std::unique_ptr<Component> c) {
  // The object owns the component while the engine's list only points to it. Adding to the end of
  // that list gives the creation order the ticks follow. During a build on_create is put off, so
  // the hooks do not see a half-built tree.
  Engine::Impl& m = *engine_->impl_;
  Component* raw = c.get();
  raw->object_ = this;
  components_.push_back(std::move(c));
  m.components.push_back(raw);
  if (m.build_depth > 0)
    m.pending_create.push_back(raw);
  else
    m.create_component(*raw);
}

void Engine::Impl::create_component(Component& c) {
  if (c.destroyed_ || c.object_->destroyed_) return;
  // Set before on_create, so that a remove() from inside the hook is followed by on_destroy.
  // enable_if_due() then sees destroyed_ and does nothing.
  c.created_ = true;
  c.on_create();
  c.enable_if_due();
}

void Engine::Impl::create_pending() {
  // Every creation hook first, then the enable hooks, so that on_enable may rely on the
  // whole build having been created.
  std::vector<Component*> batch;
  // The swap leaves pending_create empty, so a Build opened inside a hook collects and creates its
  // own components without touching the batch being walked.
  batch.swap(pending_create);
  for (Component* c : batch) {
    if (c->destroyed_ || c->object_->destroyed_ || c->created_) continue;
    c->created_ = true;
    c->on_create();
  }
  for (Component* c : batch) c->enable_if_due();
}

// Builds nest and just the outermost one creates. For an instantiate() inside a scene step the
// depth goes 1, 2, 1 with no hooks, then 0, when the components of both are created together.
Engine::Build::Build(Engine& e) : engine_(e) { ++e.impl_->build_depth; }
Engine::Build::~Build() {
  if (--engine_.impl_->build_depth == 0) engine_.impl_->create_pending();
}

Engine& Component::engine() const { return object_->engine(); }

void Component::enable_if_due() {
  // enabled_notified_ pairs the hooks: on_enable is not repeated until on_disable has run. It is
  // set before the call, so a hook that gets back here does not run twice.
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

// On a component not yet created, or on an object that is not live, enabling just stores the flag;
// on_enable follows when the other conditions are met.
void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (enabled)
    enable_if_due();
  else
    disable_if_enabled();
}

// Unlike destroying the object, this runs on_destroy at once, after on_disable and the stopping of
// its sequences. The memory stays until sweep(), so a component may remove itself from its own
// tick.
void SceneObject::remove(Component& c) {
  if (c.destroyed_ || c.object_ != this) return;
  c.disable_if_enabled();
  c.stop_all_sequences();
  c.destroyed_ = true;
  if (c.created_) {
    c.created_ = false;
    c.on_destroy();
  }
  engine_->impl_->sweep_needed = true;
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
  // Walks up from the new parent. A cycle would make the recursion in set_scene() and
  // refresh_live() endless, so the request is refused before anything changes.
  for (SceneObject* p = parent; p; p = p->parent_) {
    if (p == this) {
      log_error("set_parent: " + name_ + " cannot go under its own descendant " + parent->name_);
      return;
    }
  }
  // The world placement is read while the old parent is still linked, because it is computed
  // through the parent chain.
  Vec3 pos = position();
  Quat rot = rotation();
  Vec3 scale = world_scale();
  // siblings_of() goes by parent_, so the object must leave its old list before parent_ changes.
  std::erase(m.siblings_of(*this), this);
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(this);
    m.set_scene(*this, parent->scene_);
  } else {
    m.roots.push_back(this);
  }
  if (keep_world) {
    set_position(pos);
    set_rotation(rot);
    // The local scale is the world scale divided by the parent's: 2 under a parent of 4 becomes
    // 0.5. On an axis where the parent's scale is 0 the world value is kept, which avoids the
    // division.
    Vec3 ps = parent ? parent->world_scale() : Vec3{1, 1, 1};
    local_scale_ = {ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                    ps.z != 0 ? scale.z / ps.z : scale.z};
  }
  // The new parent or scene may differ in being live, so enable or disable hooks can run before
  // this call returns.
  m.refresh_live(*this);
}

int SceneObject::sibling_index() const {
  auto& sib = parent_ ? parent_->children_ : engine_->impl_->roots;
  auto it = std::find(sib.begin(), sib.end(), this);
  return static_cast<int>(it - sib.begin());
}

void SceneObject::set_first_sibling() {
  auto& sib = engine_->impl_->siblings_of(*this);
  std::erase(sib, this);
  sib.insert(sib.begin(), this);
}

void SceneObject::set_last_sibling() {
  auto& sib = engine_->impl_->siblings_of(*this);
  std::erase(sib, this);
  sib.push_back(this);
}

SceneObject* SceneObject::find_child(std::string_view path) const {
  const SceneObject* at = this;
  // Each round takes one name: "a/b" finds child a, then b below it. The first child with a
  // matching name is followed and later ones of that name are not tried. Inactive children count;
  // an empty path gives nullptr.
  while (!path.empty() && at) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const SceneObject* next = nullptr;
    for (SceneObject* c : at->children_)
      if (!c->destroyed_ && c->name_ == part) {
        next = c;
        break;
      }
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<SceneObject*>(at == this ? nullptr : at);
}

// Goes depth first: a match deep under the first child comes before a match that is the second
// child itself.
SceneObject* SceneObject::find_descendant(std::string_view name) const {
  for (SceneObject* c : children_) {
    if (c->destroyed_) continue;
    if (c->name_ == name) return c;
    if (SceneObject* d = c->find_descendant(name)) return d;
  }
  return nullptr;
}

void SceneObject::destroy(float delay) {
  Engine::Impl& m = *engine_->impl_;
  if (destroyed_) return;
  // The delay is in game time: at time 10 a delay of 2 takes effect in the first frame whose time
  // reaches 12, and the object stays as it is until then.
  if (delay > 0)
    m.delayed.push_back({this, m.time + delay});
  else
    m.mark_destroyed(*this);
}

void SceneObject::keep_alive() {
  // Scenes are replaced by their roots, so the whole tree moves to scene 0, not just this object
  // and what is below it.
  SceneObject* top = this;
  while (top->parent_) top = top->parent_;
  engine_->impl_->set_scene(*top, 0);
}

// ---------------------------------------------------------------------------------------------
// Placement

Vec3 SceneObject::world_scale() const {
  return parent_ ? Vec3::scale(parent_->world_scale(), local_scale_) : local_scale_;
}
Quat SceneObject::rotation() const {
  return parent_ ? parent_->rotation() * local_rotation_ : local_rotation_;
}
void SceneObject::set_rotation(Quat world) {
  // The world rotation is parent * local, so the local one is the parent's inverse * world, in
  // that order since quaternion products do not commute.
  local_rotation_ = parent_ ? parent_->rotation().inverse() * world : world;
}
Vec3 SceneObject::position() const {
  return parent_ ? parent_->transform_point(local_position_) : local_position_;
}
void SceneObject::set_position(Vec3 world) {
  local_position_ = parent_ ? parent_->inverse_transform_point(world) : world;
}
Vec3 SceneObject::transform_point(Vec3 p) const {
  // Scale, then rotation, then translation, then the same through each parent. With scale 2, no
  // rotation and position (1, 0, 0), the point (3, 0, 0) becomes (7, 0, 0).
  Vec3 v = local_position_ + local_rotation_ * Vec3::scale(local_scale_, p);
  return parent_ ? parent_->transform_point(v) : v;
}
Vec3 SceneObject::inverse_transform_point(Vec3 world) const {
  // Undoes transform_point() in reverse, from the outermost parent inwards: 7 - 1 = 6, then 6 / 2
  // = 3. An axis with scale 0 cannot be undone and keeps its undivided value.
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
  // Must stand before the builder call: it holds back the creation hooks until this function
  // returns, or longer inside another build, so on_create already finds the object under its
  // parent.
  Build build(*this);
  SceneObject& o = it->second(*this);
  // With keep_world false the placement set by the builder is read as local to the new parent.
  if (parent) o.set_parent(parent, false);
  return &o;
}

void Engine::register_scene(std::string name, std::vector<SceneStep> steps) {
  impl_->scene_registry[std::move(name)] = std::move(steps);
}

const std::string& Engine::scene_name() const { return impl_->scenes[impl_->current_scene].name; }

void Engine::Impl::replace_current_scene(int new_scene) {
  // Roots are enough, since mark_destroyed() takes their children along. This also clears what an
  // abandoned background load had built, as its scene is neither 0 nor the new one.
  for (auto& o : objects)
    if (!o->parent_ && o->scene_ != 0 && o->scene_ != new_scene && !o->destroyed_) mark_destroyed(*o);
  current_scene = new_scene;
}

void Engine::Impl::activate_scene(int scene_id) {
  scenes[scene_id].activated = true;
  // The roots are copied first, because hooks run by refresh_live() may create or move roots and
  // change the list.
  std::vector<SceneObject*> tops;
  for (SceneObject* r : roots)
    if (r->scene_ == scene_id) tops.push_back(r);
  for (SceneObject* r : tops) refresh_live(*r);
}

Status Engine::load_scene(std::string_view name) {
  Impl& m = *impl_;
  auto it = m.scene_registry.find(name);
  if (it == m.scene_registry.end()) {
    log_error("no scene named \"" + std::string(name) + "\"");
    return Status::Error("no scene named " + std::string(name));
  }
  m.async_load.reset();
  int id = static_cast<int>(m.scenes.size());
  // Entered as activated, so the objects become live as the steps create them, unlike in a
  // background load.
  m.scenes.push_back({std::string(name), true});
  m.replace_current_scene(id);
  auto steps = it->second;  // a step may register scenes; keep our own copy
  for (auto& step : steps) {
    // One build for each step: unless an outer build is open, a step's components are created
    // before the next step runs, so later steps may rely on them.
    Build build(*this);
    m.build_scene = id;
    step(*this);
    m.build_scene = -1;
  }
  return Status::Ok();
}

std::shared_ptr<SceneLoad> Engine::load_scene_async(std::string_view name) {
  Impl& m = *impl_;
  auto it = m.scene_registry.find(name);
  if (it == m.scene_registry.end()) {
    log_error("no scene named \"" + std::string(name) + "\"");
    return nullptr;
  }
  auto load = std::make_unique<Impl::AsyncLoad>();
  load->handle = std::make_shared<SceneLoad>();
  load->handle->name_ = std::string(name);
  load->steps = it->second;
  load->scene_id = static_cast<int>(m.scenes.size());
  // Not activated yet: its components get on_create as the steps are built, but stay without
  // on_enable and ticks until activate_scene().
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
  // Building covers the first 0.9: three steps give 0.3, 0.6 and 0.9. The value then stays there
  // until allow_activation is set; a scene without steps gets there at once.
  l.handle->progress_ = total ? 0.9f * static_cast<float>(l.next_step) / static_cast<float>(total) : 0.9f;
  if (l.next_step < total || !l.handle->allow_activation) return;
  // The old scene goes first, so its on_disable hooks run before the on_enable hooks of the new
  // one.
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
  // Returning from here ends the coroutine instead of passing the exception to whoever resumed it,
  // so one failing sequence does not stop the frame.
  log_error("a timed sequence ended with an exception");
}

std::suspend_always Sequence::promise_type::set(Wait kind, float seconds) {
  wait = kind;
  wait_for = seconds;
  waited = 0;
  // run_sequences() compares this with the current frame, so a wait is first looked at in a later
  // frame than the one it began in.
  since_frame = Engine::exists() ? Engine::current().frame_count() : 0;
  return {};
}

SequenceHandle Component::start(Sequence sequence) {
  // From here the raw coroutine handle has to be destroyed by hand: below when the start is
  // refused, otherwise by the engine once the sequence is listed.
  auto handle = sequence.release();
  if (!handle) return {};
  Engine::Impl& m = *engine().impl_;
  if (!object_->live_ || destroyed_) {
    log_warning("sequence not started: " + object_->name_ + " is not live");
    handle.destroy();
    return {};
  }
  auto state = std::make_shared<SequenceHandle::State>();
  // Listed before its first part runs, so a stop_all_sequences() made inside that part reaches
  // this sequence too.
  m.sequences.push_back({handle, this, state});
  handle.resume();  // up to the first wait
  if (handle.done()) state->running = false;
  return SequenceHandle(state);
}

void Component::stop_all_sequences() {
  // This just lowers the flag. The coroutine frame is destroyed later from the engine's list,
  // which lets a running sequence stop itself or disable its own object.
  for (auto& r : engine().impl_->sequences)
    if (r.owner == this) r.state->running = false;
}

void Engine::Impl::stop_sequences_of(const SceneObject& o) {
  for (auto& r : sequences)
    if (r.owner && r.owner->object_ == &o) r.state->running = false;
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
    if (!sequences[i].state->running) continue;
    // The handle, and below the state, are copied out because resume() may start other sequences,
    // and the vector may then move its entries.
    auto h = sequences[i].handle;
    auto& p = h.promise();
    if (p.since_frame >= frame) continue;
    bool go = false;
    switch (p.wait) {
      case Wait::None:
      case Wait::Frame: go = true; break;
      case Wait::GameSeconds:
        // A wait of 1 s begun in frame 10 with frames of 0.25 s collects 0.25 in frame 11 and
        // resumes in frame 14.
        p.waited += delta_time;
        go = p.waited >= p.wait_for - kWaitSlack;
        break;
      case Wait::RealSeconds:
        p.waited += real_delta_time;
        go = p.waited >= p.wait_for - kWaitSlack;
        break;
      // The condition is called once a frame until it holds; an empty one lets the sequence go on.
      case Wait::Until: go = !p.until || p.until(); break;
    }
    if (!go) continue;
    p.wait = Wait::None;
    auto state = sequences[i].state;
    h.resume();
    if (h.done()) state->running = false;
  }
  // Frames are destroyed after the walk, when none of them is being resumed and the indices are no
  // longer needed.
  std::erase_if(sequences, [](Running& r) {
    if (r.state->running) return false;
    r.handle.destroy();
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// Named messages

void Component::handle(std::string name, std::function<void(const std::string&)> fn) {
  // A handler fills one of two slots, with_arg here and without_arg in the overload below;
  // deliver() chooses the call by which one is set.
  handlers_.push_back({std::move(name), std::move(fn), {}});
}

void Component::handle(std::string name, std::function<void()> fn) {
  handlers_.push_back({std::move(name), {}, std::move(fn)});
}

bool Engine::deliver(SceneObject& target, std::string_view name, const std::string* argument) {
  bool handled = false;
  // Components or handlers added by a handler do not receive this message.
  auto components = target.get_all<Component>();
  for (Component* c : components) {
    // Copied, because a handler may register more handlers and so move the vector while it is
    // being walked.
    auto handlers = c->handlers_;
    for (auto& h : handlers) {
      if (h.name != name) continue;
      handled = true;
      // A handler without a parameter also accepts a message that has an argument, which is
      // dropped. One with a parameter gets an empty string when the message has none. Each handler
      // of that name runs, on all the components.
      if (argument && h.with_arg)
        h.with_arg(*argument);
      else if (h.without_arg)
        h.without_arg();
      else
        h.with_arg(std::string());
    }
  }
  return handled;
}

bool Engine::send_message(SceneObject& target, std::string_view name, const std::string& argument) {
  if (deliver(target, name, &argument)) return true;
  log_error("message " + std::string(name) + " has no receiver on " + target.name());
  return false;
}

bool Engine::send_message(SceneObject& target, std::string_view name) {
  // The null pointer tells deliver() that no argument was given, which differs from sending an
  // empty string.
  if (deliver(target, name, nullptr)) return true;
  log_error("message " + std::string(name) + " has no receiver on " + target.name());
  return false;
}

}  // namespace ud
