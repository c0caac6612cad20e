// The engine's private state, shared by the files that implement src/platform/engine.h.
#pragma once

#include <coroutine>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace ud {

// A running sequence: owned by the engine's list (in start order) and the handles, linked into
// its component's own list so that stopping a component's sequences costs only those.
struct SequenceHandle::State {
  std::coroutine_handle<Sequence::promise_type> handle;  // null once its frame is destroyed
  Component* owner = nullptr;                            // null once unlinked
  State* prev = nullptr;
  State* next = nullptr;
  uint64_t since_frame = 0;  // the frame in which it last ran; it runs again in a later one
  bool running = true;
};

// The engine's side of the slot table: slots are taken, marked dead when their target is
// destroyed, freed (their generation bumped) when it is swept, and all dropped with the engine.
class SlotWriter {
 public:
  static void open(SlotTable& t, uint32_t world) { t.world_ = world; }
  static Id acquire(SlotTable& t, void* target, SlotTable::Kind kind) {
    uint32_t index1 = t.free_;
    if (index1) {
      t.free_ = t.slots_[index1 - 1].next_free;
    } else {
      t.slots_.emplace_back();
      index1 = static_cast<uint32_t>(t.slots_.size());
    }
    SlotTable::Slot& s = t.slots_[index1 - 1];
    s.target = target;
    s.kind = kind;
    s.alive = true;
    return {index1, t.world_, s.generation};
  }
  static void kill(SlotTable& t, Id id) {
    t.slots_[id.index1 - 1].alive = false;
    ++t.kills_;
  }
  static void release(SlotTable& t, Id id) {
    SlotTable::Slot& s = t.slots_[id.index1 - 1];
    s.target = nullptr;
    s.alive = false;
    if (++s.generation == 0) s.generation = 1;
    s.next_free = t.free_;
    t.free_ = id.index1;
  }
  static void close(SlotTable& t) {
    ++t.kills_;
    t.slots_.clear();
    t.slots_.shrink_to_fit();
    t.free_ = 0;
  }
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
  // Made by the engine's constructor, once the engine they refer back to exists.
  std::unique_ptr<PhysicsWorld> physics;
  std::unique_ptr<Navigation> navigation;
  std::shared_ptr<Device> device;  // made at first use; shared_ptr so Device may stay incomplete here
  Backend* backend = nullptr;
  bool quit = false;
  // What Engine::state() made, by type; emptied after the objects when the engine ends.
  std::unordered_map<std::type_index, std::shared_ptr<void>> kept_state;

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

  // Timed sequences in start order; finished and stopped ones are dropped once per frame.
  std::vector<std::shared_ptr<SequenceHandle::State>> sequences;

  // Ids: the slot table that references share.
  std::shared_ptr<SlotTable> slots = std::make_shared<SlotTable>();

  // Objects (owning) and components in creation order. Swept ones leave a null behind, which
  // is compacted away once they are a quarter of the list: a removal costs O(1) on average.
  std::vector<std::unique_ptr<SceneObject>> objects;
  size_t dead_objects = 0;
  std::vector<Component*> components;
  size_t dead_components = 0;
  // Beside each listed component, which frame hooks its class overrides (kTicks, kLateTicks):
  // the walks read this packed list and touch only the components that have something to do.
  static constexpr uint8_t kTicks = 1, kLateTicks = 2;
  std::vector<uint8_t> component_hooks;
  static uint8_t frame_hooks(Component& c);
  Children::List roots;  // top-level objects in sibling order
  size_t live_count = 0;

  // What the end of the frame frees: objects destroyed, components removed.
  std::vector<SceneObject*> doomed;
  std::vector<Component*> removed;
  bool sweep_needed = false;
  struct Delayed {
    Id object;
    double at;
  };
  std::vector<Delayed> delayed;

  // Objects whose world placement changed in this round; swept ones leave a null.
  std::vector<SceneObject*> moved;
  // An object's place in the list says whether it is listed, with no mark to reset each round.
  bool listed_moved(const SceneObject& o) const {
    return o.moved_index_ < moved.size() && moved[o.moved_index_] == &o;
  }
  // Grows with every change of a placement or a layer.
  uint64_t placement_version = 1;
  // Grows with every re-parenting.
  uint64_t hierarchy_version = 1;

  // Operations used by several files.
  void refresh_live(SceneObject& o);
  void set_live(SceneObject& o, bool live);
  void set_scene(SceneObject& o, int scene);
  void create_pending();
  void create_component(Component& c);
  void mark_destroyed(SceneObject& o);
  void stop_sequences_of(const SceneObject& o);
  void drop_sequences_of(Component& c);
  void reap_sequences();
  static void unlink_sequence(SequenceHandle::State& s);
  void run_ticks(bool late);
  void run_sequences();
  void run_scene_load();
  void run_delayed_destroys();
  void sweep();
  void activate_scene(int scene_id);
  void replace_current_scene(int new_scene);
  const std::vector<SceneStep>* registered_scene(std::string_view name);
  void mark_moved(SceneObject& o);
  void mark_stale(SceneObject& o);
  Children::List& siblings_of(SceneObject& o) { return o.parent_ ? o.parent_->children_ : roots; }
  static void link_last(Children::List& list, SceneObject& o);
  static void link_first(Children::List& list, SceneObject& o);
  static void unlink(Children::List& list, SceneObject& o);
};

}  // namespace ud
