// A game controller made with SDL's virtual joystick: its buttons, sticks and triggers set from a
// test reach the game through SDL's controller API, the path a real pad takes, and the rumbles
// the game asks of it are counted. Header only, for the tests that open SDL's window.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/math.h"

namespace ud::test {

class VirtualPad {
 public:
  /// Attaches the pad; SDL's joystick subsystem must be up (the window's pads start it). ok()
  /// says whether it is there, error() why not.
  VirtualPad() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "virtual test pad";
    d.userdata = this;
    d.Rumble = [](void* self, Uint16 low, Uint16 high) {
      auto* pad = static_cast<VirtualPad*>(self);
      // A rumble of strength 0 is SDL ending the last one, not a new one.
      if (low || high) {
        ++pad->rumbles_;
        pad->last_strength_ = std::max(low, high);
      }
      return 0;
    };
    index_ = SDL_JoystickAttachVirtualEx(&d);
    if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
    if (!joystick_) error_ = SDL_GetError();
    // The triggers' raw axes rest at the bottom of their range.
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  }
  ~VirtualPad() {
    if (joystick_) SDL_JoystickClose(joystick_);
    if (index_ >= 0 && SDL_JoystickIsVirtual(index_)) SDL_JoystickDetachVirtual(index_);
  }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool ok() const { return joystick_ != nullptr; }
  const std::string& error() const { return error_; }

  void button(SDL_GameControllerButton b, bool down) {
    if (joystick_) SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
  }
  void axis(SDL_GameControllerAxis a, Sint16 v) {
    if (joystick_) SDL_JoystickSetVirtualAxis(joystick_, a, v);
  }
  /// The right stick at `look` (-1..1 each way, y up as the view turns), from the stick's rest
  /// past its dead zone `dead_zone` so that a small `look` still turns a little.
  void right_stick(Vec2 look, float dead_zone) {
    const float length = std::min(1.0f, look.length());
    Vec2 raw;
    if (length > 0.01f) raw = look * ((dead_zone + (1 - dead_zone) * length) / look.length());
    auto to_axis = [](float v) { return static_cast<Sint16>(std::clamp(v, -1.0f, 1.0f) * 32767); };
    axis(SDL_CONTROLLER_AXIS_RIGHTX, to_axis(raw.x));
    axis(SDL_CONTROLLER_AXIS_RIGHTY, to_axis(-raw.y));  // a stick's y grows towards the player
  }
  void trigger(SDL_GameControllerAxis a, bool down) { axis(a, down ? 32767 : -32768); }

  /// Rumbles started on the pad so far, and the strength of the last (0..65535).
  int rumbles() const { return rumbles_; }
  int last_strength() const { return last_strength_; }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
  std::string error_;
  int rumbles_ = 0;
  int last_strength_ = 0;
};

}  // namespace ud::test
