// The engine put together: its making and ending, and the frame in its order. It sits above
// the subsystems it steps, so that none of them reaches up into the frame.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "engine/scene/engine_impl.h"
#include "platform/animation.h"
#include "platform/camera.h"

namespace ud {

namespace {
// Serials of the engines of this process, so that no id of one engine names anything in another.
std::atomic<uint32_t> g_next_world{1};

// Where the resources are when none is given: a program run from the folder it was built in
// reads the source tree's; an installed one those beside it (../share/undead-days), then the
// first "undead-days" folder of XDG_DATA_DIRS.
std::string default_assets_dir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::string built = fs::weakly_canonical(UD_BUILD_DIR, ec).string() + "/";
    if (exe.string().starts_with(built)) return UD_SOURCE_ASSETS_DIR;
    const fs::path beside = (exe.parent_path() / ".." / "share" / "undead-days").lexically_normal();
    if (fs::is_directory(beside, ec)) return beside.string();
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    // The XDG rules ignore relative entries.
    if (dir.starts_with('/'))
      if (fs::path p = fs::path(dir) / "undead-days"; fs::is_directory(p, ec)) return p.string();
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  return UD_SOURCE_ASSETS_DIR;
}
}  // namespace

Engine::Impl::Impl(Engine& e, EngineConfig c) : self(e), config(std::move(c)) {
  assets_dir = config.assets_dir.empty() ? default_assets_dir() : config.assets_dir;
  random.seed(config.seed);
  scenes.push_back({"DontDestroyOnLoad", true});
  scenes.push_back({"", true});
  current_scene = 1;
  uint32_t world = g_next_world.fetch_add(1);
  if (world == 0) world = g_next_world.fetch_add(1);  // 0 is no engine's
  SlotWriter::open(*slots, world);
}

Engine::Engine(EngineConfig config) : impl_(std::make_unique<Impl>(*this, std::move(config))) {
  impl_->physics = std::make_unique<PhysicsWorld>(*this);
  impl_->navigation = std::make_unique<Navigation>(*this);
}

Engine::~Engine() {
  Impl& m = *impl_;
  // Coroutine frames first (they may hold references into components), then the objects,
  // each component told once, as at the end of the app.
  for (auto& s : m.sequences) {
    if (s->handle) s->handle.destroy();
    s->handle = {};
    s->running = false;
    Impl::unlink_sequence(*s);  // a component's list must not outlive what it lists
  }
  m.sequences.clear();
  for (size_t i = 0; i < m.components.size(); ++i) {
    Component* c = m.components[i];
    if (c && c->created_) {
      c->created_ = false;
      c->destroyed_ = true;
      c->on_destroy();
    }
  }
  // Every reference goes empty before anything is freed.
  SlotWriter::close(*m.slots);
  m.components.clear();
  m.component_hooks.clear();
  m.roots = {};
  m.objects.clear();
  m.kept_state.clear();
}


// ---------------------------------------------------------------------------------------------
// The frame. Its order is written here and nowhere else.

void Engine::step(float real_seconds) {
  impl_->input.push(InputEvent::frame_time(real_seconds));
  step();
}

void Engine::step() {
  Impl& m = *impl_;
  // 1. Input: the queued events become this frame's real time, its touches, the screen's
  //    size and the UI's presses; pause and resume reach every active component. A journal's
  //    tap sees the queue here: a replay swaps in the recorded events, a recording keeps what
  //    was applied.
  InputTap* tap = m.input.tap();
  if (tap) tap->before_frame(m.frame + 1, m.input.pending_);
  m.input.begin_frame(m.display);
  float real = std::clamp(m.input.frame_seconds(), 0.0f, kMaxFrameTime);
  m.frame++;
  if (tap) tap->after_frame(m.frame, m.input.frame_events());
  m.real_delta_time = real;
  m.delta_time = real * m.time_scale;
  m.time += m.delta_time;
  m.real_time += real;
  m.ui.dispatch(m.input.frame_events());
  for (const InputEvent& e : m.input.frame_events()) {
    if (e.kind != InputEvent::Kind::AppPause && e.kind != InputEvent::Kind::AppResume) continue;
    bool paused = e.kind == InputEvent::Kind::AppPause;
    for (size_t i = 0, n = m.components.size(); i < n; ++i)
      if (Component* c = m.components[i]; c && c->created_ && c->active_and_enabled())
        c->on_app_pause(paused);
  }
  // 2. A scene being loaded builds one more step.
  m.run_scene_load();
  // 3. Physics in fixed steps of game time, its contacts buffered and handed out in a fixed
  //    order; the moved list starts afresh after it.
  m.physics->step(m.delta_time);
  m.moved.clear();
  // 4. Frame ticks in creation order.
  m.run_ticks(false);
  // 5. Timed sequences resume.
  m.run_sequences();
  // 6. The navigation crowd advances by game time.
  m.navigation->update(m.delta_time);
  // 7. The animation step: state and clip animators pose their nodes, run their hooks and
  //    send their clip events.
  animate(*this, m.delta_time);
  // 8. Late ticks.
  m.run_ticks(true);
  // 9. Particle effects emit, move and age in fixed steps of game time, from where the frame
  //    left their objects.
  advance_particles(*this, m.delta_time);
  // 10. Audio voices advance by real time.
  m.mixer.advance(real);
  // 11. Delayed destroys, then everything destroyed in this frame goes.
  m.run_delayed_destroys();
  m.sweep();
  // 12. Render.
  if (m.backend) m.backend->render(*this);
}

void Engine::run_frames(int frames, float step_seconds) {
  for (int i = 0; i < frames && !impl_->quit; ++i) step(step_seconds);
}

void Engine::run_seconds(float real_seconds, float step_seconds) {
  double end = impl_->real_time + real_seconds - 1e-6;
  while (impl_->real_time < end && !impl_->quit) step(step_seconds);
}

void Engine::Impl::run_ticks(bool late) {
  // Components added during the walk are appended and wait for the next frame.
  const uint8_t wanted = late ? kLateTicks : kTicks;
  for (size_t i = 0, n = components.size(); i < n; ++i) {
    if (!(component_hooks[i] & wanted)) continue;
    Component* c = components[i];
    if (!c || !c->created_ || c->destroyed_ || !c->enabled_ || !c->object_->live_) continue;
    if (late) {
      if (c->first_ticked_) c->late_tick();
      continue;
    }
    if (!c->first_ticked_) {
      c->first_ticked_ = true;
      c->on_first_tick();
      if (!c->active_and_enabled() || c->destroyed_) continue;
    }
    c->tick();
  }
}

}  // namespace ud
