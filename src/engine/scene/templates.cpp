// Templates and scenes.
#include <atomic>
#include <unordered_set>

#include "engine/scene/engine_impl.h"

namespace ud {

namespace {
using Kind = SlotTable::Kind;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Templates and scenes

void Engine::register_template(std::string path, TemplateBuilder builder) {
  // A path registered again gets the new builder in place of the old.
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
  // The parent is set only once the builder has returned, so the builder runs without it.
  if (parent) o.set_parent(parent, false);
  return &o;
}

void Engine::register_scene(std::string name, std::vector<SceneStep> steps) {
  impl_->scene_registry[std::move(name)] = std::move(steps);
}

const std::string& Engine::scene_name() const { return impl_->scenes[impl_->current_scene].name; }

// The pointer leads into the registry, where registering the same name again changes the steps.
// Both loaders therefore copy them before any step runs.
const std::vector<SceneStep>* Engine::Impl::registered_scene(std::string_view name) {
  auto it = scene_registry.find(name);
  if (it != scene_registry.end()) return &it->second;
  log_error("no scene named \"" + std::string(name) + "\"");
  return nullptr;
}

void Engine::Impl::replace_current_scene(int new_scene) {
  // In creation order; objects that a hook makes meanwhile are looked at too.
  for (size_t i = 0; i < objects.size(); ++i) {
    // Only top objects are marked here. Scene 0 is passed over, so its objects outlive every scene
    // change, and so is the new scene, which an async load has already built.
    SceneObject* o = objects[i].get();
    if (o && !o->parent_ && o->scene_ != 0 && o->scene_ != new_scene && !o->destroyed_) mark_destroyed(*o);
  }
  // Switched last: hooks run by the destruction still see the old scene as current.
  current_scene = new_scene;
}

void Engine::Impl::activate_scene(int scene_id) {
  scenes[scene_id].activated = true;
  // Collected first, so that changes to the sibling links during refresh_live cannot upset the
  // walk.
  std::vector<SceneObject*> tops;
  for (SceneObject* r = roots.first; r; r = r->next_sibling_)
    if (r->scene_ == scene_id) tops.push_back(r);
  for (SceneObject* r : tops) refresh_live(*r);
}

Status Engine::load_scene(std::string_view name) {
  Impl& m = *impl_;
  const std::vector<SceneStep>* registered = m.registered_scene(name);
  // An unknown name returns before anything is touched; the current scene and a pending load stay.
  if (!registered) return Status::Error("no scene named " + std::string(name));
  auto steps = *registered;  // a step may register scenes; keep our own copy
  m.async_load.reset();
  // The id is the index of the entry pushed next: with two scenes listed, the new one is 2.
  int id = static_cast<int>(m.scenes.size());
  m.scenes.push_back({std::string(name), true});
  m.replace_current_scene(id);
  for (auto& step : steps) {
    Build build(*this);
    // Set for the length of one step only; -1 means that no scene is being built.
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
  // Starts out not activated, unlike in load_scene; activate_scene turns it on once all steps have
  // run.
  m.scenes.push_back({std::string(name), false});
  if (m.async_load) log_warning("scene load of " + m.async_load->handle->name_ + " replaced");
  m.async_load = std::move(load);
  return m.async_load->handle;
}

void Engine::Impl::run_scene_load() {
  if (!async_load) return;
  AsyncLoad& l = *async_load;
  size_t total = l.steps.size();
  // One step per call, so a load of four steps is spread over four calls.
  if (l.next_step < total) {
    Build build(self);
    build_scene = l.scene_id;
    l.steps[l.next_step++](self);
    build_scene = -1;
  }
  // Building fills the first 0.9: one step of four gives 0.225, all four 0.9, and only activation
  // gives 1. A scene without steps is at 0.9 at once.
  l.handle->progress_ = total ? 0.9f * static_cast<float>(l.next_step) / static_cast<float>(total) : 0.9f;
  // A finished build waits here, call after call, until allow_activation is set.
  if (l.next_step < total || !l.handle->allow_activation) return;
  replace_current_scene(l.scene_id);
  activate_scene(l.scene_id);
  l.handle->progress_ = 1;
  l.handle->done_ = true;
  // Drops the engine's share only; a caller holding the handle can still read that it is done.
  async_load.reset();
}

}  // namespace ud
