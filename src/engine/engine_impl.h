// The engine's private state, shared by the files that implement src/platform/engine.h.
#pragma once

#include <coroutine>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace ud {

struct SequenceHandle::State {
  bool running = true;
};

struct Engine::Impl {
  explicit Impl(Engine& e, EngineConfig c);

  Engine& self;
  EngineConfig config;
  std::string assets_dir;

  // Time.
  float delta_time = 0;
  float real_delta_time = 0;
  float time_scale = 1;
  double time = 0;
  double real_time = 0;
  uint64_t frame = 0;
  DisplaySettings display;

  // Subsystems that outlive every object (objects are destroyed first: declared later).
  Random random;
  Input input;
  UI ui;
  Mixer mixer;
  std::shared_ptr<Device> device;  // made at first use; shared_ptr so Device may stay incomplete here
  Backend* backend = nullptr;
  bool quit = false;

  // Scenes: id 0 holds the objects kept alive across scene changes.
  struct SceneInfo {
    std::string name;
    bool activated = false;
  };
  std::vector<SceneInfo> scenes;
  int current_scene = 0;
  int build_scene = -1;  // where create() puts objects while a scene step runs; -1: current
  std::map<std::string, std::vector<SceneStep>, std::less<>> scene_registry;
  struct AsyncLoad {
    std::shared_ptr<SceneLoad> handle;
    std::vector<SceneStep> steps;
    size_t next_step = 0;
    int scene_id = 0;
  };
  std::unique_ptr<AsyncLoad> async_load;

  std::map<std::string, TemplateBuilder, std::less<>> templates;

  // Builds: hooks of components added inside wait until the outermost build closes.
  int build_depth = 0;
  std::vector<Component*> pending_create;

  // Timed sequences, in start order.
  struct Running {
    std::coroutine_handle<Sequence::promise_type> handle;
    Component* owner;
    std::shared_ptr<SequenceHandle::State> state;
  };
  std::vector<Running> sequences;

  // Objects in creation order (owning), top-level objects in sibling order, components in
  // creation order (null once removed).
  std::vector<SceneObject*> roots;
  std::vector<Component*> components;
  struct Delayed {
    SceneObject* object;
    double at;
  };
  std::vector<Delayed> delayed;
  bool sweep_needed = false;
  std::vector<std::unique_ptr<SceneObject>> objects;
  std::unordered_map<uint64_t, SceneObject*> by_id;
  uint64_t next_id = 1;

  // Operations used by several files.
  void refresh_live(SceneObject& o);
  void set_scene(SceneObject& o, int scene);
  void create_pending();
  void create_component(Component& c);
  void mark_destroyed(SceneObject& o);
  void stop_sequences_of(const SceneObject& o);
  void run_ticks(bool late);
  void run_sequences();
  void run_scene_load();
  void run_delayed_destroys();
  void sweep();
  void activate_scene(int scene_id);
  void replace_current_scene(int new_scene);
  std::vector<SceneObject*>& siblings_of(SceneObject& o);
};

}  // namespace ud
