// Game controllers through SDL's controller API (its mapping database names the buttons the same
// on every pad): hot-plugged pads opened and closed, their buttons, triggers and sticks turned
// into the engine's control and look events, and rumble.
#pragma once

#include <SDL.h>

#include <map>
#include <vector>

#include "platform/input.h"

namespace ud {

class Gamepads {
 public:
  /// The stick's dead zone as a fraction of its travel; the rest is stretched to 0..1.
  static constexpr float kDeadZone = 0.2f;
  /// A trigger is down past this fraction and up again below kTriggerUp.
  static constexpr float kTriggerDown = 0.5f;
  static constexpr float kTriggerUp = 0.3f;

  /// Starts SDL's controller subsystem; `ok()` says whether it did.
  Gamepads();
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;
  bool ok() const { return ok_; }

  /// Turns one SDL event into input events appended to `out`; false when it was not a pad's.
  bool handle(const SDL_Event& e, std::vector<InputEvent>& out);
  /// Shakes every open pad at `strength` 0..1 for `seconds`.
  void rumble(float strength, float seconds);
  /// Pads open now.
  int count() const { return static_cast<int>(pads_.size()); }

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    bool held[kControlCount] = {};
    Vec2 left, right;
  };
  void set(Pad& pad, Control c, bool down, std::vector<InputEvent>& out);
  void send_look(std::vector<InputEvent>& out);
  void close(SDL_JoystickID id, std::vector<InputEvent>& out);

  bool ok_ = false;
  std::map<SDL_JoystickID, Pad> pads_;
  Vec2 look_sent_;
};

}  // namespace ud
