// Turns the queued input events into this frame's real time, touches, back-key state, held
// controls, the look finger and the screen size.
#include <algorithm>

#include "platform/input.h"

namespace ud {

namespace {
bool is_up(const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }
}  // namespace

void Input::begin_frame(DisplaySettings& display) {
  // Fingers that went up last frame are gone; the others stand still until they move.
  std::erase_if(touches_, is_up);
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.delta = {};
  }
  back_key_down_ = false;
  frame_events_.clear();
  frame_seconds_ = 0;
  // Two buffers that trade places keep their capacity: no allocation in a steady frame.
  std::vector<InputEvent>& events = applying_;
  events.clear();
  events.swap(pending_);
  // The frame's time is taken first: it belongs to this frame even when a tap sends the
  // events after it on to the next one.
  for (const InputEvent& e : events)
    if (e.kind == InputEvent::Kind::FrameTime) {
      frame_seconds_ += e.seconds > 0 ? e.seconds : 0;
      frame_events_.push_back(e);
    }
  std::erase_if(events, [](const InputEvent& e) { return e.kind == InputEvent::Kind::FrameTime; });
  for (size_t i = 0; i < events.size(); ++i) {
    const InputEvent& e = events[i];
    if (e.kind != InputEvent::Kind::Touch) {
      if (e.kind == InputEvent::Kind::BackKey) back_key_down_ = true;
      if (e.kind == InputEvent::Kind::Control) {
        held_[static_cast<size_t>(e.control)] = e.down;
        last_source_ = e.source;
      }
      if (e.kind == InputEvent::Kind::Look) {
        look_ = {std::clamp(e.position.x, -1.0f, 1.0f), std::clamp(e.position.y, -1.0f, 1.0f)};
        if (look_ != Vec2{}) last_source_ = e.source;
      }
      if (e.kind == InputEvent::Kind::Resize) {
        display.width = std::max(1, e.width);
        display.height = std::max(1, e.height);
        if (e.dpi > 0) display.dpi = e.dpi;
      }
      frame_events_.push_back(e);
      continue;
    }
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [&](const Touch& t) { return t.finger_id == e.finger_id; });
    const bool up = e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled;
    // A finger shows one phase a frame, so a press or release that would hide the one it had
    // in this frame waits, with everything after it, for the next frame: a tap inside one frame
    // is seen down, then up, and a second tap in the same frame comes after the first's release.
    if (it != touches_.end() && ((e.phase == TouchPhase::Began && is_up(*it)) || (up && it->phase == TouchPhase::Began))) {
      for (size_t k = i; k < events.size(); ++k) pending_.push_back(events[k]);
      break;
    }
    last_source_ = InputSource::Touch;
    if (e.phase == TouchPhase::Began) {
      if (it != touches_.end()) touches_.erase(it);  // its release was never seen
      touches_.push_back({e.finger_id, TouchPhase::Began, e.position, {}});
      frame_events_.push_back(e);
      continue;
    }
    if (it == touches_.end() || is_up(*it)) continue;  // a finger that is not down
    it->delta = it->delta + (e.position - it->position);
    it->position = e.position;
    if (e.phase == TouchPhase::Moved || e.phase == TouchPhase::Stationary) {
      if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
    } else {
      it->phase = e.phase;
    }
    frame_events_.push_back(e);
  }
  move_look_finger(display);
}

void Input::move_look_finger(const DisplaySettings& display) {
  auto finger = std::find_if(touches_.begin(), touches_.end(), [](const Touch& t) { return t.finger_id == kLookFinger; });
  const bool turning = look_ != Vec2{};
  if (finger == touches_.end()) {
    if (!turning) return;
    // Down where the crosshair is; it moves from the next frame on, as a finger would.
    const Vec2 centre{static_cast<float>(display.width) / 2, static_cast<float>(display.height) / 2};
    touches_.push_back({kLookFinger, TouchPhase::Began, centre, {}});
    look_idle_ = 0;
    return;
  }
  if (!turning) {
    look_idle_ += frame_seconds_;
    // A real finger landing is a new drag: the idle look finger makes way rather than hold the
    // game's one tracked finger for the rest of its linger. It is ahead of the new finger in
    // the list, so the game sees it lift before the new one lands.
    const bool landed = std::any_of(touches_.begin(), touches_.end(), [](const Touch& t) {
      return t.phase == TouchPhase::Began && t.finger_id != kLookFinger;
    });
    if (landed || look_idle_ >= kLookLinger) {
      finger->phase = TouchPhase::Ended;
      look_idle_ = -1;
    }
    return;
  }
  look_idle_ = 0;
  const float pixels = kLookSpeed * static_cast<float>(display.height) * frame_seconds_;
  finger->delta = look_ * pixels;
  finger->position = finger->position + finger->delta;
  if (finger->phase != TouchPhase::Began) finger->phase = TouchPhase::Moved;
}

}  // namespace ud
