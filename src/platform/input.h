// Touch input, the back key, the keyboard's and the pad's controls, the screen's size and the
// frame's real time. Everything from outside the game reaches it as one queue of input events per
// frame, which is also what a recording journals.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace ud {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

/// One finger as the game sees it in this frame.
struct Touch {
  int finger_id = 0;
  TouchPhase phase = TouchPhase::Began;
  /// Screen pixels, (0, 0) at the bottom left.
  Vec2 position;
  /// Movement since the previous frame, in pixels.
  Vec2 delta;
};

/// What a key or a pad button stands for. The window maps the device's keys and buttons to these;
/// the UI presses the buttons the scene bound to them, as a finger on them would.
enum class Control {
  Fire,
  Reload,
  Zoom,
  SwapWeapon,
  Flashbang,
  Confirm,        ///< presses the focused button, else the one bound (a popup's yes)
  FocusNext,      ///< moves the menu focus on in drawing order
  FocusPrevious,  ///< and back
  FocusUp,
  FocusDown,
  FocusLeft,
  FocusRight,
};
inline constexpr int kControlCount = 12;

/// Where an event came from, for the texts that name keys or taps.
enum class InputSource { Touch, Keyboard, Pad };

/// Something that happened on the device, in the order it happened.
struct InputEvent {
  enum class Kind {
    Touch,     ///< a finger went down, moved, or went up
    BackKey,   ///< the device's back key went down
    AppPause,  ///< the app went to the background
    AppResume,  ///< the app came back
    FrameTime,  ///< real seconds that the next frame lasts (the window's measured frame time)
    Resize,     ///< the screen took another size or density (a resized window, fullscreen)
    Control,    ///< a key or pad button that stands for a control went down or up
    Look        ///< the keys' or sticks' turn of the view changed (axes in `position`)
  };
  Kind kind = Kind::Touch;
  int finger_id = 0;
  TouchPhase phase = TouchPhase::Began;
  Vec2 position;
  /// For FrameTime: real seconds, >= 0.
  float seconds = 0;
  /// For Resize: the screen's size in pixels, 1..65536 each, and its density in dots per inch, > 0.
  int width = 0;
  int height = 0;
  float dpi = 0;
  /// For Control: which, and whether it went down (else up).
  Control control = Control::Fire;
  bool down = false;
  /// For Control and Look: the device. Look's `position` is -1..1 on each axis, x right, y up.
  InputSource source = InputSource::Touch;

  static InputEvent touch(int finger, TouchPhase phase, Vec2 position) {
    return {Kind::Touch, finger, phase, position};
  }
  static InputEvent back_key() { return {Kind::BackKey, 0, TouchPhase::Began, {}}; }
  static InputEvent frame_time(float seconds) { return {Kind::FrameTime, 0, TouchPhase::Began, {}, seconds}; }
  static InputEvent resize(int width, int height, float dpi) {
    return {Kind::Resize, 0, TouchPhase::Began, {}, 0, width, height, dpi};
  }
  static InputEvent control_event(Control c, bool down, InputSource source) {
    InputEvent e;
    e.kind = Kind::Control;
    e.control = c;
    e.down = down;
    e.source = source;
    return e;
  }
  static InputEvent look(Vec2 axes, InputSource source) {
    InputEvent e;
    e.kind = Kind::Look;
    e.position = axes;
    e.source = source;
    return e;
  }
};

/// The finger that the keys' and sticks' turn of the view moves, so that the game's drag aiming
/// turns it at the options' sensitivity; it never reaches the UI.
inline constexpr int kLookFinger = 1 << 20;
/// Screen heights a second that the look finger travels at full tilt.
inline constexpr float kLookSpeed = 0.6f;
/// Seconds the look finger stays down after the turn stops (unless a real finger lands first):
/// two short turns within a double tap's time must not read as a double tap.
inline constexpr float kLookLinger = 0.3f;

/// The player's options that steer how input turns into play (how far a drag turns the view), by
/// name, each value one word of text. A recording keeps them as it starts and a replay hands the
/// recorded ones back before its first frame, so the same events turn the view the same way.
using PlayOptions = std::map<std::string, std::string>;

/// The game's side of its play options, set once it has loaded them.
struct PlayOptionsAccess {
  /// The values the game plays with now.
  std::function<PlayOptions()> read;
  /// Plays with `recorded` from now on, a name it lacks at the value journals without it were
  /// played with; the reason when a value cannot be taken, empty when all were.
  std::function<std::string(const PlayOptions& recorded)> apply;
};

/// What a journal hooks into the queue: it sees the events a frame takes before they are applied,
/// and the ones it applied after.
class InputTap {
 public:
  virtual ~InputTap() = default;
  /// Before frame `frame` (from 1) applies `queue`: a replay puts the recorded events in place.
  virtual void before_frame(uint64_t frame, std::vector<InputEvent>& queue) = 0;
  /// After frame `frame` applied `events` (as frame_events() gives them): a recording keeps them.
  virtual void after_frame(uint64_t frame, const std::vector<InputEvent>& events) = 0;
};

/// The frame's input. Events pushed now are applied at the start of the next frame. A finger
/// shows one phase a frame: a press or release that would hide the one it had in the frame waits,
/// with every event after it, for the next frame, so a tap inside one frame is down in one frame
/// and up in the next. Every finger is here, whether or not the UI took it.
class Input {
 public:
  /// Queues an event for the next frame (from the window, a replay or a test).
  void push(const InputEvent& event) { pending_.push_back(event); }

  /// Fingers on the screen this frame, including those that went up in it.
  int touch_count() const { return static_cast<int>(touches_.size()); }
  /// Finger `i` of this frame, 0 <= i < touch_count().
  const Touch& touch(int i) const { return touches_.at(static_cast<size_t>(i)); }
  const std::vector<Touch>& touches() const { return touches_; }
  /// True in the frame in which the back key went down.
  bool back_key_down() const { return back_key_down_; }
  /// True while the control's key or pad button is held.
  bool control_held(Control c) const { return held_[static_cast<size_t>(c)]; }
  /// The keys' or sticks' turn of the view as last queued, -1..1 on each axis.
  Vec2 look() const { return look_; }
  /// Where the last touch, control or turn came from (Touch until one came).
  InputSource last_source() const { return last_source_; }
  /// The events applied in this frame, frame times first, then in order: pushed again before
  /// each frame, they replay it.
  const std::vector<InputEvent>& frame_events() const { return frame_events_; }
  /// Real seconds of this frame as the queue gave them (the sum of its frame-time events).
  float frame_seconds() const { return frame_seconds_; }
  /// Asks the pads to shake at `strength` 0..1 for `seconds` (> 0, else nothing is asked). The
  /// window passes it on to every open pad; with no pad or no window it is only counted.
  void rumble(float strength, float seconds) {
    if (!(seconds > 0)) return;
    rumble_strength_ = strength;
    rumble_seconds_ = seconds;
    ++rumbles_asked_;
  }
  /// Rumbles asked for since the engine started, whether or not a pad took them.
  uint64_t rumbles_asked() const { return rumbles_asked_; }
  /// The last rumble asked for since the previous call: false when none was.
  bool take_rumble(float& strength, float& seconds) {
    if (!(rumble_seconds_ > 0)) return false;
    strength = rumble_strength_;
    seconds = rumble_seconds_;
    rumble_seconds_ = 0;
    return true;
  }
  /// Installs the journal's tap (nullptr: none); it must outlive its installation.
  void set_tap(InputTap* tap) { tap_ = tap; }
  /// The installed tap, or nullptr.
  InputTap* tap() const { return tap_; }
  /// How a journal reads and sets the game's play options; empty functions until the game set it.
  void set_play_options(PlayOptionsAccess access) { play_options_ = std::move(access); }
  const PlayOptionsAccess& play_options() const { return play_options_; }

 private:
  friend class Engine;
  /// Applies the queued events, a new screen size to `display`: the engine calls it first thing
  /// in a frame, so that the frame's touches and layout agree on the size.
  void begin_frame(DisplaySettings& display);
  void move_look_finger(const DisplaySettings& display);

  std::vector<InputEvent> pending_;
  std::vector<InputEvent> applying_;
  std::vector<InputEvent> frame_events_;
  std::vector<Touch> touches_;
  float frame_seconds_ = 0;
  bool back_key_down_ = false;
  bool held_[kControlCount] = {};
  Vec2 look_;
  // Seconds the look finger has stood still with no turn; < 0 while no look finger is down.
  float look_idle_ = -1;
  InputSource last_source_ = InputSource::Touch;
  float rumble_strength_ = 0, rumble_seconds_ = 0;
  uint64_t rumbles_asked_ = 0;
  InputTap* tap_ = nullptr;
  PlayOptionsAccess play_options_;
};

}  // namespace ud
