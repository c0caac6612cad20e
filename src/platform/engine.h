// The engine API the game is written against: scene objects and components, the frame,
// timed sequences, time, resources, scenes, named messages, randomness and logging.
#pragma once

#include <cmath>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ud {

class Engine;
class SceneObject;
class Component;
class Input;
class UI;
class Mixer;
class Device;

// ---------------------------------------------------------------------------------------------
// Logging and status

enum class LogLevel { Debug, Info, Warning, Error };

/// Writes one line to the log (stderr by default, or the sink a test installed).
void log(LogLevel level, std::string_view message);
inline void log_debug(std::string_view m) { log(LogLevel::Debug, m); }
inline void log_info(std::string_view m) { log(LogLevel::Info, m); }
inline void log_warning(std::string_view m) { log(LogLevel::Warning, m); }
inline void log_error(std::string_view m) { log(LogLevel::Error, m); }

using LogSink = std::function<void(LogLevel, std::string_view)>;
/// Replaces the log's destination; an empty sink restores stderr. Returns the previous sink.
LogSink set_log_sink(LogSink sink);

/// The outcome of an operation that can fail: ok, or a reason a person can read.
class Status {
 public:
  Status() = default;
  static Status Ok() { return {}; }
  static Status Error(std::string reason) { return Status(std::move(reason)); }
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& reason() const { return reason_; }

 private:
  explicit Status(std::string reason) : failed_(true), reason_(std::move(reason)) {}
  bool failed_ = false;
  std::string reason_;
};

/// A value, or the reason there is none.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Status error) : status_(std::move(error)) {}
  static Result Error(std::string reason) { return Result(Status::Error(std::move(reason))); }
  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Status& status() const { return status_; }
  const std::string& reason() const { return status_.reason(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T value_or(T fallback) const { return value_ ? *value_ : std::move(fallback); }

 private:
  std::optional<T> value_;
  Status status_;
};

// ---------------------------------------------------------------------------------------------
// Math: y up, z forward, left-handed; angles in degrees.

struct Vec2 {
  float x = 0, y = 0;
  Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  Vec2 operator*(float s) const { return {x * s, y * s}; }
  bool operator==(const Vec2&) const = default;
  float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { return *this = *this + o; }
  Vec3& operator-=(Vec3 o) { return *this = *this - o; }
  bool operator==(const Vec3&) const = default;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
  static float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  Vec3 normalized() const {
    float l = length();
    return l > 0 ? *this / l : Vec3{};
  }
};

/// A rotation. Identity is (0, 0, 0, 1).
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  /// Rotation by Euler angles in degrees: roll about z, then pitch about x, then yaw about y.
  static Quat euler(Vec3 degrees);
  /// Rotation of `degrees` about `axis` (need not be unit length).
  static Quat angle_axis(float degrees, Vec3 axis);
  /// The Euler angles in degrees, each in [0, 360).
  Vec3 to_euler() const;
  Quat operator*(const Quat& o) const;
  Vec3 operator*(Vec3 v) const;
  Quat inverse() const { return {-x, -y, -z, w}; }
  bool operator==(const Quat&) const = default;
};

/// A colour with channels in 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

/// Linear interpolation with t clamped to 0..1.
inline float lerp(float a, float b, float t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return a + (b - a) * t;
}
/// Rounds to the nearest integer, halves to the even neighbour (as displayed values are).
inline int round_half_even(float v) { return static_cast<int>(std::nearbyint(v)); }

// ---------------------------------------------------------------------------------------------
// Randomness: one seedable source, so a seed replays a day exactly.

class Random {
 public:
  explicit Random(uint64_t seed = 1) { this->seed(seed); }
  /// Restarts the sequence; the same seed gives the same numbers.
  void seed(uint64_t seed);
  /// Uniform integer in [a, b); returns a when b <= a.
  int range(int a, int b);
  /// Uniform number in [a, b], both ends included.
  float range(float a, float b);
  /// The next raw 64-bit draw.
  uint64_t next();

 private:
  uint64_t state_[4] = {};
};

// ---------------------------------------------------------------------------------------------
// Timed sequences: C++20 coroutines run between frame ticks.

/// co_await WaitSeconds{t}: resumes in the first frame in which t seconds of game time passed.
struct WaitSeconds {
  float seconds;
};
/// co_await WaitRealSeconds{t}: as WaitSeconds, in real (unscaled) time.
struct WaitRealSeconds {
  float seconds;
};
/// co_await NextFrame{}: resumes in the next frame.
struct NextFrame {};
/// co_await WaitUntil{pred}: resumes in the first later frame in which pred() holds.
struct WaitUntil {
  std::function<bool()> condition;
};

/// The return type of a timed sequence. Start it with Component::start.
class Sequence {
 public:
  struct promise_type {
    enum class Wait { None, Frame, GameSeconds, RealSeconds, Until };
    Wait wait = Wait::None;
    float wait_for = 0;
    float waited = 0;
    uint64_t since_frame = 0;
    std::function<bool()> until;

    Sequence get_return_object() {
      return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    std::suspend_always await_transform(WaitSeconds w) { return set(Wait::GameSeconds, w.seconds); }
    std::suspend_always await_transform(WaitRealSeconds w) {
      return set(Wait::RealSeconds, w.seconds);
    }
    std::suspend_always await_transform(NextFrame) { return set(Wait::Frame, 0); }
    std::suspend_always await_transform(WaitUntil w) {
      until = std::move(w.condition);
      return set(Wait::Until, 0);
    }

   private:
    std::suspend_always set(Wait kind, float seconds);
  };

  Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Sequence() { reset(); }
  /// Hands the coroutine over to whoever runs it.
  std::coroutine_handle<promise_type> release() { return std::exchange(handle_, {}); }

 private:
  explicit Sequence(std::coroutine_handle<promise_type> h) : handle_(h) {}
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  std::coroutine_handle<promise_type> handle_;
};

/// Names a running sequence so that it can be stopped. Copies name the same sequence.
class SequenceHandle {
 public:
  SequenceHandle() = default;
  /// Ends the sequence; it never resumes again. Safe on a finished or empty handle.
  void stop();
  /// True while the sequence has not finished and was not stopped.
  bool running() const;

 private:
  friend class Engine;
  friend class Component;
  struct State;
  explicit SequenceHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

// ---------------------------------------------------------------------------------------------
// Components

/// What touched what, for on_contact / on_trigger (delivered once physics exists).
struct Contact {
  SceneObject* other = nullptr;
  Vec3 point;
  Vec3 normal;
};

/// Behaviour attached to a scene object. The engine calls the hooks; only enabled components
/// of live objects tick.
class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  SceneObject& object() const { return *object_; }
  Engine& engine() const;
  bool enabled() const { return enabled_; }
  /// Turns ticking on or off; on_enable / on_disable follow when the object is live.
  void set_enabled(bool enabled);
  /// True when enabled and its object is live.
  bool active_and_enabled() const;

  /// Runs `sequence` now up to its first wait; it then resumes between frame ticks until it
  /// returns, is stopped, or this component's object stops being live or is destroyed.
  SequenceHandle start(Sequence sequence);
  /// Stops every sequence this component started.
  void stop_all_sequences();

  /// Registers this component as a receiver of the named message with one string argument.
  void handle(std::string name, std::function<void(const std::string&)> fn);
  /// Registers this component as a receiver of the named message without an argument.
  void handle(std::string name, std::function<void()> fn);

 protected:
  friend class Engine;
  friend class SceneObject;
  /// When the component is made (inside a build, after the whole build was configured).
  virtual void on_create() {}
  /// Each time the object becomes live while the component is enabled, the first time included.
  virtual void on_enable() {}
  /// Once, just before the component's first tick.
  virtual void on_first_tick() {}
  /// Every frame, in creation order.
  virtual void tick() {}
  /// Every frame, after every tick, the timed sequences and the animation step.
  virtual void late_tick() {}
  /// When the object stops being live or the component is disabled.
  virtual void on_disable() {}
  /// Just before the component is removed.
  virtual void on_destroy() {}
  /// Physical contact with another collider.
  virtual void on_contact(const Contact&) {}
  /// Entering a trigger volume.
  virtual void on_trigger(const Contact&) {}
  /// The app goes to the background (true) or comes back (false).
  virtual void on_app_pause(bool) {}

 private:
  struct Handler {
    std::string name;
    std::function<void(const std::string&)> with_arg;
    std::function<void()> without_arg;
  };
  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool enabled_notified_ = false;
  bool first_ticked_ = false;
  bool destroyed_ = false;
  std::vector<Handler> handlers_;
  // on_enable once the component is created, enabled and on a live object; on_disable only
  // after an on_enable. Every path that changes one of those goes through these two.
  void enable_if_due();
  void disable_if_enabled();
};

// ---------------------------------------------------------------------------------------------
// Scene objects

/// A node of the scene: name, active flag, parent and ordered children, placement, components.
/// Objects are owned by the engine; pointers stay valid until the end of the frame in which
/// the object is destroyed.
class SceneObject {
 public:
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  Engine& engine() const { return *engine_; }
  /// A number no other object of this engine ever gets; see Ref.
  uint64_t id() const { return id_; }
  const std::string& name() const { return name_; }
  /// Renames the object; finds by name see the new name at once.
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }

  /// The object's own active flag (show = true, hide = false).
  bool active_self() const { return active_; }
  /// True when the object and all its parents are active, it belongs to an activated scene and
  /// it is not destroyed.
  bool live() const { return live_; }
  /// Shows or hides the object; hooks of the objects below follow.
  void set_active(bool active);
  bool destroyed() const { return destroyed_; }

  SceneObject* parent() const { return parent_; }
  const std::vector<SceneObject*>& children() const { return children_; }
  /// Moves the object under `parent` (nullptr: to the top level), as its last child. With
  /// keep_world the world placement stays as it was; otherwise the local one does.
  void set_parent(SceneObject* parent, bool keep_world = true);
  /// Position among the parent's children (or among the top-level objects).
  int sibling_index() const;
  /// Moves the object to the first place among its siblings (drawn first, under the others).
  void set_first_sibling();
  /// Moves the object to the last place among its siblings (drawn last, over the others).
  void set_last_sibling();
  /// Finds a descendant by a path of names separated by '/', e.g. "Panel/OK_Button".
  SceneObject* find_child(std::string_view path) const;
  /// Finds the first descendant with this name at any depth (depth first, sibling order).
  SceneObject* find_descendant(std::string_view name) const;

  // Placement. Local values are relative to the parent.
  Vec3 local_position() const { return local_position_; }
  void set_local_position(Vec3 p) { local_position_ = p; }
  Quat local_rotation() const { return local_rotation_; }
  void set_local_rotation(Quat q) { local_rotation_ = q; }
  Vec3 local_scale() const { return local_scale_; }
  void set_local_scale(Vec3 s) { local_scale_ = s; }
  /// Local Euler angles in degrees, read back in [0, 360).
  Vec3 local_euler() const { return local_rotation_.to_euler(); }
  void set_local_euler(Vec3 degrees) { local_rotation_ = Quat::euler(degrees); }
  Vec3 position() const;
  void set_position(Vec3 world);
  Quat rotation() const;
  void set_rotation(Quat world);
  Vec3 euler() const { return rotation().to_euler(); }
  void set_euler(Vec3 degrees) { set_rotation(Quat::euler(degrees)); }
  /// The scale from this object's local units to world units, per axis (no shear).
  Vec3 world_scale() const;
  /// A point given in this object's local space, in world space.
  Vec3 transform_point(Vec3 local) const;
  /// A world point in this object's local space.
  Vec3 inverse_transform_point(Vec3 world) const;
  Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }
  Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }
  Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }

  /// Adds a component. Outside a build its on_create (and on_enable, when live) run at once.
  template <class T, class... Args>
  T& add(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(std::move(c));
    return ref;
  }
  /// The first component of type T (or derived from it), or nullptr.
  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  /// Every component of type T on this object.
  template <class T>
  std::vector<T*> get_all() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  /// Every component of type T on this object and below it, depth first; hidden objects are
  /// included only with include_hidden.
  template <class T>
  std::vector<T*> get_in_children(bool include_hidden = false) const {
    std::vector<T*> out;
    collect<T>(out, include_hidden);
    return out;
  }
  /// Removes one component at the end of the frame (on_disable and on_destroy run now).
  void remove(Component& component);

  /// Destroys the object and everything below it: now (at the end of this frame) or after
  /// `delay` seconds of game time.
  void destroy(float delay = 0);
  /// Keeps the object (a top-level one, or the top of its hierarchy) alive across scene changes.
  void keep_alive();

 private:
  friend class Engine;
  friend class Component;
  explicit SceneObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}
  void attach(std::unique_ptr<Component> c);
  template <class T>
  void collect(std::vector<T*>& out, bool include_hidden) const {
    if (!include_hidden && !active_) return;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto* child : children_) child->collect<T>(out, include_hidden);
  }

  Engine* engine_;
  uint64_t id_ = 0;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_ = true;
  bool live_ = false;
  bool destroyed_ = false;
  int scene_ = 0;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 local_position_;
  Quat local_rotation_;
  Vec3 local_scale_{1, 1, 1};
};

// ---------------------------------------------------------------------------------------------
// Scenes and templates

/// One step of building a scene: makes some of its objects. Steps run one per frame.
using SceneStep = std::function<void(Engine&)>;
/// Builds an object template and returns its top object.
using TemplateBuilder = std::function<SceneObject&(Engine&)>;

/// An asynchronous scene load in progress.
class SceneLoad {
 public:
  /// Steps done over steps total, scaled to 0..0.9; 0.9 while activation is held back; 1 when done.
  float progress() const { return progress_; }
  /// True once the new scene replaced the old one.
  bool done() const { return done_; }
  /// While false the load stops at 0.9 and the current scene stays.
  bool allow_activation = true;
  const std::string& scene_name() const { return name_; }

 private:
  friend class Engine;
  std::string name_;
  float progress_ = 0;
  bool done_ = false;
};

// ---------------------------------------------------------------------------------------------
// Screen and device settings that the window applies

struct DisplaySettings {
  /// Frames per second the window aims at; -1 leaves it to the platform.
  int target_frame_rate = -1;
  /// True when the screen must never dim or sleep while the game runs.
  bool never_sleep = false;
  /// Screen size in pixels.
  int width = 1280;
  int height = 720;
  /// Screen density in dots per inch.
  float dpi = 160;
};

/// How an engine is made.
struct EngineConfig {
  /// Root folder of the resources; empty means the repository's assets/.
  std::string assets_dir;
  /// Folder of the preference store; empty means $XDG_DATA_HOME/undead-days/.
  std::string data_dir;
  uint64_t seed = 1;
};

// ---------------------------------------------------------------------------------------------
// The engine

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// The engine of this process (the most recently made one that still exists).
  static Engine& current();
  static bool exists();

  // --- The frame -----------------------------------------------------------------------------
  /// Runs one frame of `real_seconds` (clamped to at most 1/3 s): input, physics, ticks,
  /// sequences, animation, late ticks, delayed destroys, render.
  void step(float real_seconds);
  /// The headless driver: `frames` frames at a fixed step.
  void run_frames(int frames, float step_seconds = 1.0f / 60);
  /// Runs fixed frames until `real_seconds` of real time have passed.
  void run_seconds(float real_seconds, float step_seconds = 1.0f / 60);
  static constexpr float kMaxFrameTime = 1.0f / 3;

  // --- Time ----------------------------------------------------------------------------------
  /// Game seconds of this frame: real frame time × time scale.
  float delta_time() const;
  /// Real seconds of this frame (clamped).
  float real_delta_time() const;
  float time_scale() const;
  /// Scales game time; 0 freezes it. Negative values are taken as 0.
  void set_time_scale(float scale);
  /// Game seconds since the engine started.
  double time() const;
  /// Real seconds since the engine started.
  double real_time() const;
  /// Frames run so far; 0 before the first.
  uint64_t frame_count() const;

  DisplaySettings& display();

  // --- Objects -------------------------------------------------------------------------------
  /// Makes an object (in the scene being built, or the current scene), under `parent` if given.
  SceneObject& create(std::string name, SceneObject* parent = nullptr);
  /// The first object with this name that is not destroyed, live or hidden, in creation order.
  SceneObject* find(std::string_view name) const;
  /// The object with this id if it still exists (destroyed ones are gone at the end of their
  /// frame), else nullptr.
  SceneObject* find_by_id(uint64_t id) const;
  /// Every top-level object of the current and the kept-alive scenes, in order.
  std::vector<SceneObject*> roots() const;
  /// Number of live objects.
  size_t live_object_count() const;

  // --- Resources -----------------------------------------------------------------------------
  /// Registers an object template under its resource path, e.g. "100_Common_Prefab/SoundManager".
  void register_template(std::string path, TemplateBuilder builder);
  bool has_template(std::string_view path) const;
  /// Builds a new object from the template at `path`; nullptr (and a log line) if none.
  SceneObject* instantiate(std::string_view path, SceneObject* parent = nullptr);
  /// Reads a text resource by path under the assets root; tries the path as given, then with
  /// ".json" and ".txt".
  Result<std::string> read_text(std::string_view path) const;
  /// Reads a resource's bytes by path under the assets root.
  Result<std::string> read_bytes(std::string_view path) const;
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
  void register_scene(std::string name, std::vector<SceneStep> steps);
  /// Replaces the current scene at once with a freshly built one.
  Status load_scene(std::string_view name);
  /// Starts building the scene one step per frame; it replaces the current scene once built and
  /// allowed. nullptr (and a log line) when no such scene is registered.
  std::shared_ptr<SceneLoad> load_scene_async(std::string_view name);
  const std::string& scene_name() const;

  // --- Messages ------------------------------------------------------------------------------
  /// Calls every component of `target` that handles `name`; logs an error when none does.
  bool send_message(SceneObject& target, std::string_view name, const std::string& argument);
  bool send_message(SceneObject& target, std::string_view name);

  // --- Subsystems ----------------------------------------------------------------------------
  Random& random();
  Input& input();
  UI& ui();
  Mixer& mixer();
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

  /// Requests the program to end after this frame.
  void request_quit();
  bool quit_requested() const;

  struct Impl;

 private:
  friend class SceneObject;
  friend class Component;
  friend class SequenceHandle;
  bool deliver(SceneObject& target, std::string_view name, const std::string* argument);
  std::unique_ptr<Impl> impl_;
};

/// A reference that knows when its object is gone: get() gives nullptr once the object was
/// destroyed (from the end of that frame on; destroyed() tells at once). For a component,
/// valid while its object lives and the component was not removed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* target) { reset(target); }
  void reset(T* target = nullptr) {
    target_ = target;
    id_ = target ? object_of(*target).id() : 0;
  }
  T* get() const {
    if (!target_ || !Engine::exists()) return nullptr;
    SceneObject* o = Engine::current().find_by_id(id_);
    return o && !o->destroyed() ? target_ : nullptr;
  }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  static SceneObject& object_of(T& t) {
    if constexpr (std::is_base_of_v<SceneObject, T>)
      return t;
    else
      return t.object();
  }
  T* target_ = nullptr;
  uint64_t id_ = 0;
};

}  // namespace ud
