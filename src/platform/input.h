// Touch input and the back key. Everything that the player does reaches the game as one queue of
// input events per frame, which is also what a recording journals.
#pragma once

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

/// Something that happened on the device, in the order it happened.
struct InputEvent {
  enum class Kind {
    Touch,     ///< a finger went down, moved, or went up
    BackKey,   ///< the device's back key went down
    AppPause,  ///< the app went to the background
    AppResume  ///< the app came back
  };
  Kind kind = Kind::Touch;
  int finger_id = 0;
  TouchPhase phase = TouchPhase::Began;
  Vec2 position;

  static InputEvent touch(int finger, TouchPhase phase, Vec2 position) {
    return {Kind::Touch, finger, phase, position};
  }
  static InputEvent back_key() { return {Kind::BackKey, 0, TouchPhase::Began, {}}; }
};

/// The frame's input. Events pushed now are applied at the start of the next frame.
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
  /// The events applied in this frame, in order.
  const std::vector<InputEvent>& frame_events() const { return frame_events_; }

 private:
  friend class Engine;
  /// Applies the queued events: the engine calls it first thing in a frame.
  void begin_frame();

  std::vector<InputEvent> pending_;
  std::vector<InputEvent> frame_events_;
  std::vector<Touch> touches_;
  std::vector<int> ended_last_frame_;
  bool back_key_down_ = false;
};

}  // namespace ud
