// Node animation: sampling a model's clips onto its node objects, the state animator (named
// states played by id, with hooks on enter and update) and the clip animator (a model's clips
// played by name, with timed events), both advanced by the animation step every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/model.h"

namespace ud {

// ---------------------------------------------------------------------------------------------
// Clip sampling, shared by the animators

/// The value of a Translation or Scale channel at `seconds` into its clip: held before the first
/// key and after the last, straight lines between LINEAR keys, the earlier key between STEP keys.
/// A channel without keys gives (0, 0, 0).
Vec3 sample_vector(const AnimationChannel& channel, float seconds);
/// The value of a Rotation channel at `seconds`, as sample_vector, LINEAR keys blended by slerp
/// (the shorter way). A channel without keys gives the identity.
Quat sample_rotation(const AnimationChannel& channel, float seconds);

/// The scene object of every node of `model` below `root` (the model's top object, as
/// instantiate_model made it), by index in model.nodes: found by the path of node names from
/// the model's root, else by the node's name at any depth; nullptr where there is none.
std::vector<SceneObject*> find_model_nodes(const Model& model, const SceneObject& root);

/// One clip bound to the node objects it moves: binding looks the nodes up once, posing is then
/// a key search and a blend per channel.
class ClipPose {
 public:
  /// Binds the channels of `clip` to `nodes` (from find_model_nodes of the clip's model). Channels
  /// whose node has no object, or whose keys and values disagree in number, are left out;
  /// returns how many were (channels without keys are skipped silently). The clip must outlive
  /// the binding.
  int bind(const AnimationClip& clip, const std::vector<SceneObject*>& nodes);
  /// Sets the local position, rotation or scale of each bound node to the clip's value at
  /// `seconds` (held outside 0..length). Nodes destroyed since the binding are skipped.
  void apply(float seconds) const;
  /// The bound clip, or nullptr before bind.
  const AnimationClip* clip() const { return clip_; }
  /// Number of channels bound.
  size_t channel_count() const { return channels_.size(); }

 private:
  struct Bound {
    const AnimationChannel* channel;
    // The node as last looked up through its reference, good while the engine destroyed
    // nothing since: in a crowd, each look-up is a cache miss per bone.
    mutable SceneObject* node;
  };
  const AnimationClip* clip_ = nullptr;
  std::vector<Bound> channels_;
  std::vector<Ref<SceneObject>> nodes_;  // channels_[i]'s node is nodes_[i]
  mutable uint64_t seen_kills_ = 0;
};

// ---------------------------------------------------------------------------------------------
// What the animation step advances

/// Base of the state and clip animators: while live and enabled it is on its engine's list,
/// which animate() walks in the order they became live.
class Animator : public Component {
 public:
  /// Leaves the animation step's list if it is still on it.
  ~Animator() override;
  /// One animation step of `dt` game seconds (>= 0; 0 while time is frozen).
  virtual void advance(float dt) = 0;

 protected:
  /// Joins the animation step's list when live and enabled, and leaves it otherwise.
  void on_enable() override;
  /// See on_enable.
  void on_disable() override;
  /// See on_enable.
  void on_destroy() override;

 private:
  friend struct AnimatorRegistry;
  void register_self();
  void unregister_self();

  Engine* registered_ = nullptr;
  size_t registry_slot_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The state animator

class StateAnimator;

/// What a state hook is told about its state.
struct StateInfo {
  /// The state's id (StateAnimator::string_to_hash of its name).
  int id = 0;
  /// Game seconds since the state was entered (0 on enter).
  float time = 0;
  /// Clip time over clip length: 0 at the start, 1 at the end of the first pass; it keeps
  /// growing, so for a looping state the whole part counts the passes done. 1 for a clip of
  /// length 0.
  float normalized_time = 0;
  /// Seconds one pass takes at the state's speed.
  float length = 0;
  /// Game seconds this step advanced the state; 0 on enter and while time is frozen.
  float delta_time = 0;
  float speed = 1;
  bool loop = false;
};

/// Behaviour attached to states of one animator, which owns it. Derive from it and override
/// what is needed; both are called from the animation step.
class StateHook {
 public:
  /// A hook is made by StateAnimator::add_hook, which keeps it.
  StateHook() = default;
  StateHook(const StateHook&) = delete;
  StateHook& operator=(const StateHook&) = delete;
  /// Goes with its animator.
  virtual ~StateHook() = default;
  /// Once each time its state is played (a restart included), in the next animation step,
  /// before that step's update; info.time is 0.
  virtual void on_state_enter(StateAnimator&, const StateInfo&) {}
  /// In every animation step while its state plays (also while time is frozen), after the
  /// pose was set.
  virtual void on_state_update(StateAnimator&, const StateInfo&) {}
};

/// How a state plays.
struct StateSettings {
  /// The clip of the model it plays; empty: the clip named as the state.
  std::string clip = {};
  /// Starts over at the end; otherwise it holds its last pose.
  bool loop = false;
  /// Clip seconds per game second, >= 0 (negative is taken as 0).
  float speed = 1;
};

/// Plays one state at a time from a model's clips on the node objects below its own object.
/// States are added by name and played by id (string_to_hash of the name, the same for every
/// animator). Nothing plays until the first play.
class StateAnimator : public Animator {
 public:
  /// Uses `model`'s clips; nullptr takes the model of a ModelInstance on the same object.
  explicit StateAnimator(std::shared_ptr<const Model> model = nullptr) : model_(std::move(model)) {}

  /// The id of a state name: stable across animators, runs and builds (32-bit FNV-1a).
  static constexpr int string_to_hash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return static_cast<int>(h);
  }

  /// Adds a state playing the clip settings.clip (or `name`) and returns its id. A missing clip
  /// is logged and the state plays no pose; its hooks still run. A name already added (or one
  /// whose id is taken) is logged and changes nothing.
  int add_state(std::string name, StateSettings settings = {});
  /// True when a state with this id was added.
  bool has_state(int id) const { return find(id) != nullptr; }

  /// Plays the state from its start at once, restarting it if it is already playing; its enter
  /// hooks run in the next animation step. An unknown id keeps the current state playing and is
  /// logged once per id.
  void play(int id);
  /// play(string_to_hash(name)).
  void play(std::string_view name) { play(string_to_hash(name)); }

  /// The id of the state playing, 0 before the first play.
  int current_state() const { return current_ ? current_->id : 0; }
  /// The current state as its hooks see it (all zero before the first play).
  StateInfo current_info() const;
  /// Game seconds since the current state was played.
  float state_time() const { return static_cast<float>(time_); }
  /// See StateInfo::normalized_time; 0 before the first play.
  float normalized_time() const { return current_info().normalized_time; }
  /// Seconds one pass of the state takes at its speed; 0 for an unknown id, a clipless state or
  /// speed 0.
  float state_length(int id) const;
  /// True when the state loops; false for an unknown id.
  bool state_loops(int id) const;
  /// The state's speed; 0 for an unknown id.
  float state_speed(int id) const;
  /// Changes a state's speed (>= 0; negative is taken as 0); an unknown id changes nothing.
  void set_state_speed(int id, float speed);

  /// Attaches a new hook of type T (made from args) to the named state and returns it; the
  /// animator owns it. A state not (yet) added is logged and the hook is never called.
  template <class T, class... Args>
  T& add_hook(std::string_view state, Args&&... args) {
    auto h = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *h;
    attach_hook(state, std::move(h));
    return ref;
  }
  /// Every hook of type T (or derived from it) on any state, in the order they were added.
  template <class T>
  std::vector<T*> hooks() const {
    std::vector<T*> out;
    for (auto& h : hooks_)
      if (auto* t = dynamic_cast<T*>(h.get())) out.push_back(t);
    return out;
  }

  /// One animation step of `dt` game seconds (>= 0): runs pending enter hooks, moves the state's
  /// time on, poses the nodes when the clip time changed, runs the update hooks. animate()
  /// calls it for every live, enabled animator.
  void advance(float dt) override;

 private:
  struct State {
    std::string name;
    int id = 0;
    StateSettings settings;
    const AnimationClip* clip = nullptr;
    // The clip's length, which AnimationClip works out over all its channels each time.
    float length = 0;
    ClipPose pose;
    std::vector<StateHook*> hooks;
  };
  const State* find(int id) const;
  State* find(int id);
  const Model* model();
  void attach_hook(std::string_view state, std::unique_ptr<StateHook> hook);
  void bind_nodes();
  float clip_time(const State& s, double time) const;
  StateInfo info(const State& s, float delta) const;

  std::shared_ptr<const Model> model_;
  // Each state is a separate allocation so that hooks and the current state keep their address.
  std::vector<std::unique_ptr<State>> states_;
  std::vector<std::unique_ptr<StateHook>> hooks_;
  std::vector<int> unknown_logged_;
  State* current_ = nullptr;
  double time_ = 0;
  // Clip seconds played: time × speed, summed step by step so a speed change does not jump.
  double clip_seconds_ = 0;
  bool entered_ = false;
  bool nodes_bound_ = false;
  // Counts plays, so a hook that plays another state ends the step for the old one.
  uint64_t plays_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The clip animator

/// What a clip does at its end.
enum class ClipWrap {
  Once,  ///< stops playing, holding its last pose
  Loop   ///< starts over
};

/// Plays the clips of a model by name, one at a time, on the node objects below its own object.
/// Every clip of the model is there from the start, at speed 1, playing once, without events.
/// Clip events send a named message with one string argument to this animator's object (to
/// Sound_Event, Particle_Event and the like) when the clip's time passes theirs.
class ClipAnimator : public Animator {
 public:
  /// Uses `model`'s clips; nullptr takes the model of a ModelInstance on the same object at
  /// first use.
  explicit ClipAnimator(std::shared_ptr<const Model> model = nullptr) : model_(std::move(model)) {}

  /// True when the model has a clip of this name.
  bool has_clip(std::string_view clip) const { return find(clip) != nullptr; }
  /// Clip seconds one pass of the clip lasts at speed 1 (its last key time); 0 for an unknown
  /// clip.
  float length(std::string_view clip) const;
  /// The clip's speed: clip seconds per game second; 0 for an unknown clip.
  float speed(std::string_view clip) const;
  /// Sets the clip's speed (>= 0, negative is taken as 0), also while it plays, without a jump;
  /// 0 holds it where it is, still playing. An unknown clip is logged and changes nothing.
  void set_speed(std::string_view clip, float speed);
  /// The clip's wrap mode; Once for an unknown clip.
  ClipWrap wrap(std::string_view clip) const;
  /// Sets the clip's wrap mode; an unknown clip is logged and changes nothing.
  void set_wrap(std::string_view clip, ClipWrap wrap);
  /// Adds an event at `seconds` of the clip's time (0 to its length; outside that it is logged
  /// and moved to the nearer end) that sends `message` with `argument` to this object once per
  /// pass: one at 0 in the first step after a play (and at each new pass), one at the length in
  /// the step that reaches it. Events of one clip go in time order, those at the same time in
  /// the order added. An unknown clip is logged and gets nothing.
  void add_event(std::string_view clip, float seconds, std::string message, std::string argument = {});

  /// Plays the clip from its start, stopping the clip playing (or restarting this one); the
  /// pose and its events start in the next animation step. An unknown clip is logged, changes
  /// nothing and gives false.
  bool play(std::string_view clip);
  /// Stops whichever clip plays; the nodes keep their pose.
  void stop();
  /// Stops the clip if it is the one playing.
  void stop(std::string_view clip);
  /// True while a clip plays: a Once clip until the step in which it reaches its end, a Loop
  /// clip until stopped or another is played.
  bool is_playing() const { return current_ != nullptr; }
  /// True while this clip plays.
  bool is_playing(std::string_view clip) const;
  /// The name of the clip playing; empty when none plays.
  std::string_view current_clip() const;
  /// Clip seconds into the current pass of the clip (0 to its length); 0 unless it plays.
  float time(std::string_view clip) const;
  /// Clip seconds played over the clip's length: it keeps growing, so for a Loop clip the whole
  /// part counts the passes done; 0 unless it plays (1 for a playing clip of length 0).
  float normalized_time(std::string_view clip) const;

  /// One animation step of `dt` game seconds (>= 0): moves the clip playing on, poses the nodes
  /// and sends the events passed, in time order, every pass of a long step included. An event
  /// handler that plays or stops a clip, or disables this animator, ends the step's events.
  void advance(float dt) override;

 private:
  struct Event {
    float seconds;
    std::string message;
    std::string argument;
  };
  struct Clip {
    const AnimationClip* clip = nullptr;
    float length = 0;
    float speed = 1;
    ClipWrap wrap = ClipWrap::Once;
    std::vector<Event> events;
    ClipPose pose;
  };

  void load() const;
  const Clip* find(std::string_view name) const;
  Clip* find(std::string_view name);
  Clip* find_or_log(std::string_view name);
  void bind_nodes();
  // Sends the events of `c` whose time on the played-seconds line lies in (from, to], or
  // [from, to] when `from_start`; false when a handler ended the step.
  bool send_events(const Clip& c, double from, double to, bool from_start);

  // The clips come from the model at first use, so the model may be put on the object after
  // the animator.
  mutable std::shared_ptr<const Model> model_;
  mutable std::vector<Clip> clips_;
  mutable bool loaded_ = false;
  std::vector<std::string> unknown_logged_;
  bool nodes_bound_ = false;
  Clip* current_ = nullptr;
  // Clip seconds played since the play: time × speed summed step by step.
  double played_ = 0;
  bool started_ = false;
  // Counts plays and stops, so a handler that plays or stops ends the step's events.
  uint64_t changes_ = 0;
};

/// The animation step of the frame: advances every live, enabled animator of `engine` by
/// `dt` game seconds (the frame's delta_time; 0 while time is frozen), in the order they became
/// live. No allocation and no search by name per frame.
void animate(Engine& engine, float dt);

}  // namespace ud
