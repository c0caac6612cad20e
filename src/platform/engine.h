// The engine API the game is written against: this header holds the engine itself (the frame,
// time, objects, resources, scenes, messages, subsystems) and includes the rest of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/log.h"
#include "platform/math.h"
#include "platform/random.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/scene_object.h"
#include "platform/sequence.h"

namespace ud {

class Input;
class UI;
class Mixer;
class PhysicsWorld;
class Navigation;
class Device;

/// One world: the frame, its time, the objects and their ids, resources, scenes and the
/// subsystems. Several may exist one after another or side by side; ids never mix.
class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- The frame -----------------------------------------------------------------------------
  /// Runs one frame on what the input queue holds; the frame lasts the real seconds of the
  /// frame-time events queued for it (their sum, 0 when there is none, at most kMaxFrameTime):
  /// input, scene load, physics, ticks, sequences, crowd, animation, late ticks, particles,
  /// audio, destroys, render.
  void step();
  /// Queues a frame-time event of `real_seconds` and runs the frame: the headless step.
  void step(float real_seconds);
  /// The headless driver: `frames` frames at a fixed step.
  void run_frames(int frames, float step_seconds = 1.0f / 60);
  /// Runs fixed frames until `real_seconds` of real time have passed.
  void run_seconds(float real_seconds, float step_seconds = 1.0f / 60);
  /// The longest frame in real seconds; a longer stall counts as this much.
  static constexpr float kMaxFrameTime = 1.0f / 3;

  // --- Time ----------------------------------------------------------------------------------
  /// Game seconds of this frame: real frame time × time scale.
  float delta_time() const;
  /// Real seconds of this frame (clamped).
  float real_delta_time() const;
  /// The factor from real to game time, >= 0.
  float time_scale() const;
  /// Scales game time; 0 freezes it. Negative values are taken as 0.
  void set_time_scale(float scale);
  /// Game seconds since the engine started.
  double time() const;
  /// Real seconds since the engine started.
  double real_time() const;
  /// Frames run so far; 0 before the first.
  uint64_t frame_count() const;

  /// The screen settings: the window writes the size, the game the rate and sleep settings.
  DisplaySettings& display();

  // --- Objects -------------------------------------------------------------------------------
  /// Makes an object (in the scene being built, or the current scene), under `parent` if given.
  SceneObject& create(std::string name, SceneObject* parent = nullptr);
  /// The first object with this name that is not destroyed, live or hidden, in creation order.
  SceneObject* find(std::string_view name) const;
  /// The object with this id if it still exists (destroyed ones are gone at the end of their
  /// frame), else nullptr; O(1). Ids of another engine find nothing.
  SceneObject* find_by_id(Id id) const;
  /// Every top-level object of the current and the kept-alive scenes, in order.
  std::vector<SceneObject*> roots() const;
  /// Number of live objects; O(1).
  size_t live_object_count() const;
  /// The objects whose world placement changed since this frame's physics step (moved, made or
  /// re-parented, and so everything below them), each once: each object moved itself in the
  /// order they first moved, then what lies below it, depth first; destroyed ones left out. The
  /// list starts afresh after the physics step.
  std::vector<SceneObject*> moved_objects() const;
  /// A number that grows whenever an object's world placement or layer changes: when it is the
  /// same as at an earlier read, nothing moved in between. O(1).
  uint64_t placement_version() const;
  /// A number that grows whenever an object is re-parented: while it stays the same, every
  /// object keeps the top-level object it hangs under. O(1).
  uint64_t hierarchy_version() const;

  // --- Resources -----------------------------------------------------------------------------
  /// Registers an object template under its resource path, e.g. "100_Common_Prefab/SoundManager".
  void register_template(std::string path, TemplateBuilder builder);
  /// True when a template is registered under `path`.
  bool has_template(std::string_view path) const;
  /// Builds a new object from the template at `path`; nullptr (and a log line) if none.
  SceneObject* instantiate(std::string_view path, SceneObject* parent = nullptr);
  /// Reads a text resource by path under the assets root; tries the path as given, then with
  /// ".json" and ".txt".
  Result<std::string> read_text(std::string_view path) const;
  /// Reads a resource's bytes by path under the assets root.
  Result<std::string> read_bytes(std::string_view path) const;
  /// The root folder of the resources.
  const std::string& assets_dir() const;

  /// Opens a build: hooks of components added inside run when the outermost build closes, after
  /// the builder configured them. Templates and scene steps run inside one.
  class Build {
   public:
    explicit Build(Engine& e);
    ~Build();
    Build(const Build&) = delete;
    Build& operator=(const Build&) = delete;

   private:
    Engine& engine_;
  };

  // --- Scenes --------------------------------------------------------------------------------
  /// Registers a scene under its name, built by `steps` in order (a later one replaces it).
  void register_scene(std::string name, std::vector<SceneStep> steps);
  /// Replaces the current scene at once with a freshly built one.
  Status load_scene(std::string_view name);
  /// Starts building the scene one step per frame; it replaces the current scene once built and
  /// allowed. nullptr (and a log line) when no such scene is registered.
  std::shared_ptr<SceneLoad> load_scene_async(std::string_view name);
  /// The current scene's name; empty before the first load.
  const std::string& scene_name() const;

  // --- Messages ------------------------------------------------------------------------------
  /// Calls every component of `target` that handles `name`; logs an error when none does.
  /// Allocates nothing when it is handled.
  bool send_message(SceneObject& target, std::string_view name, const std::string& argument);
  /// As above, without an argument (handlers that want one get an empty string).
  bool send_message(SceneObject& target, std::string_view name);

  // --- Subsystems ----------------------------------------------------------------------------
  /// The random source, seeded from the configuration.
  Random& random();
  /// The input queue and this frame's touches.
  Input& input();
  /// The canvas, hit testing and the pointer dispatch.
  UI& ui();
  /// The audio mixer.
  Mixer& mixer();
  /// The physics world (colliders, rigid bodies, ray casts), stepped in step 3 of the frame.
  PhysicsWorld& physics();
  /// The navigation mesh and the crowd of agents on it, advanced in step 6 of the frame.
  Navigation& navigation();
  /// The physics world, or nullptr while the engine is being made or taken down.
  PhysicsWorld* physics_if_any() const;
  /// The device services (preference stores, language, network, device id, URL opener).
  Device& device();

  /// Something the window or a test hooks into the frame (render, audio output...).
  class Backend {
   public:
    virtual ~Backend() = default;
    /// Called at the end of every frame, after the delayed destroys.
    virtual void render(Engine&) {}
  };
  /// Installs the backend (nullptr: headless, nothing drawn).
  void set_backend(Backend* backend);

  // --- State kept per engine ----------------------------------------------------------------
  /// The one T this engine keeps for whoever asks (the game's app-wide services, the loaded
  /// tables, a subsystem's caches): made on first use, with this engine when T takes one, and
  /// ended with the engine after every component. Nothing of it is shared with another engine.
  /// On the engine's own thread only.
  template <class T>
  T& state() {
    std::shared_ptr<void>& slot = state_slot(std::type_index(typeid(T)));
    if (!slot) {
      std::shared_ptr<T> made;
      if constexpr (std::is_constructible_v<T, Engine&>)
        made = std::make_shared<T>(*this);
      else
        made = std::make_shared<T>();
      // The maker may have asked for other state (the slot stays put: the map's nodes never move).
      slot = std::move(made);
    }
    return *static_cast<T*>(slot.get());
  }

  /// Requests the program to end after this frame.
  void request_quit();
  /// True once an end was requested.
  bool quit_requested() const;

  struct Impl;

 private:
  friend class SceneObject;
  friend class Component;
  friend class SequenceHandle;
  friend RefTarget ref_target(const SceneObject&);
  friend RefTarget ref_target(const Component&);
  bool send(SceneObject& target, std::string_view name, const std::string* argument);
  std::shared_ptr<void>& state_slot(std::type_index type);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ud
