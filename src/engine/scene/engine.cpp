// The scene: time, the engine's parts and ids. Objects, the hierarchy, templates, sequences and
// messages have files of their own beside this one; the frame that steps them is in frame/.
#include <atomic>
#include <unordered_set>

#include "engine/scene/engine_impl.h"

namespace ud {

namespace {
using Kind = SlotTable::Kind;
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

}  // namespace ud
