// Pad buttons stand for the same controls as the keys; the sticks turn the view.
#include "engine/backend/sdl/gamepads.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "platform/log.h"

namespace ud {

namespace {

// Turns SDL controller events into engine input events, and rumble requests into motor commands.
// `handle` finds the pad by its joystick instance id, updates the state kept for it and appends to
// `out` what changed. Buttons and triggers go through `set`, which drops repeats; stick motion
// goes through `send_look`, which weighs the sticks of all open pads and remembers the last view
// it sent. `close` releases what a pad still held before forgetting it.
std::optional<Control> button_control(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_X: return Control::Reload;
    case SDL_CONTROLLER_BUTTON_Y: return Control::SwapWeapon;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Control::Flashbang;
    case SDL_CONTROLLER_BUTTON_A: return Control::Confirm;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Control::FocusUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Control::FocusDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Control::FocusLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Control::FocusRight;
    default: return std::nullopt;
  }
}

// Sint16 reaches one further below zero than above: -32768 / 32767 is just under -1, hence the
// clamp.
float axis(Sint16 v) { return std::max(-1.0f, static_cast<float>(v) / 32767.0f); }

// The stick past its dead zone, stretched so that just past it is just above 0.
Vec2 stick(Vec2 raw) {
  const float length = raw.length();
  if (length <= Gamepads::kDeadZone) return {};
  // At length 0.6 the stretched length is (0.6 - 0.2) / 0.8 = 0.5, so k is 0.5 / 0.6 and the
  // direction is kept. A corner push can be longer than 1 and is capped. Length 0 has already
  // returned, so nothing divides by it.
  const float k = std::min(1.0f, (length - Gamepads::kDeadZone) / (1 - Gamepads::kDeadZone)) / length;
  return raw * k;
}

}  // namespace

Gamepads::Gamepads() {
  ok_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!ok_) log_warning(std::string("gamepads: none can be used: ") + SDL_GetError());
}

Gamepads::~Gamepads() {
  // Controllers are closed while the subsystem that owns them still runs.
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
  pads_.clear();
  if (ok_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepads::set(Pad& pad, Control c, bool down, std::vector<InputEvent>& out) {
  bool& held = pad.held[static_cast<size_t>(c)];
  if (held == down) return;
  held = down;
  out.push_back(InputEvent::control_event(c, down, InputSource::Pad));
}

void Gamepads::send_look(std::vector<InputEvent>& out) {
  // Either stick turns the view; with both pushed, the one pushed further.
  Vec2 look;
  // On a tie the strict comparison keeps the earlier candidate: the right stick before the left,
  // the lower id before the higher.
  for (auto& [id, pad] : pads_)
    for (Vec2 s : {stick(pad.right), stick(pad.left)})
      if (s.length() > look.length()) look = s;
  // Stick y grows downwards; the view's grows up.
  look.y = -look.y;
  // Small wobbles are not worth a journal line each.
  if ((look - look_sent_).length() < 0.02f && !(look == Vec2{} && look_sent_ != Vec2{})) return;
  // The comparison is with the last view sent, not the last one seen, so slow drift adds up and is
  // sent in the end. A return to exact rest is sent however small the step, or the view would go
  // on turning.
  look_sent_ = look;
  out.push_back(InputEvent::look(look, InputSource::Pad));
}

void Gamepads::close(SDL_JoystickID id, std::vector<InputEvent>& out) {
  auto it = pads_.find(id);
  if (it == pads_.end()) return;
  // What the pad held when it went is let go, so no fire button stays down.
  for (int c = 0; c < kControlCount; ++c) set(it->second, static_cast<Control>(c), false, out);
  SDL_GameControllerClose(it->second.controller);
  // Gone before `send_look` walks the pads, so a stick pushed at the moment of unplugging stops
  // counting.
  pads_.erase(it);
  send_look(out);
}

bool Gamepads::handle(const SDL_Event& e, std::vector<InputEvent>& out) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // Here `which` is a device index; in the removal, button and axis events it is the instance
      // id that keys `pads_`.
      SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
      if (!c) {
        log_warning(std::string("gamepads: cannot open a pad: ") + SDL_GetError());
        return true;
      }
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
      if (pads_.count(id)) {
        SDL_GameControllerClose(c);  // opened twice: SDL counts the opens
        return true;
      }
      pads_[id].controller = c;
      const char* name = SDL_GameControllerName(c);
      log_info(std::string("gamepads: ") + (name ? name : "a pad") + " connected");
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      close(e.cdevice.which, out);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto it = pads_.find(e.cbutton.which);
      if (it == pads_.end()) return true;
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_START || e.cbutton.button == SDL_CONTROLLER_BUTTON_B) {
        // Back is a single event on the press and is not kept in `held`, so `close` has nothing to
        // release for it.
        if (down) out.push_back(InputEvent::back_key());
        return true;
      }
      if (auto c = button_control(e.cbutton.button)) set(it->second, *c, down, out);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      auto it = pads_.find(e.caxis.which);
      if (it == pads_.end()) return true;
      Pad& pad = it->second;
      const float v = axis(e.caxis.value);
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: {
          const Control c = e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT ? Control::Fire : Control::Zoom;
          // The gap between the thresholds stops flicker: raw 16384 (just over 0.5) presses, 0.4
          // changes nothing, 9830 (just under 0.3) releases.
          const bool held = pad.held[static_cast<size_t>(c)];
          if (!held && v >= kTriggerDown) set(pad, c, true, out);
          if (held && v < kTriggerUp) set(pad, c, false, out);
          return true;
        }
        // Each axis arrives in its own event, so raw values are stored and the dead zone is
        // applied later to the whole vector.
        case SDL_CONTROLLER_AXIS_LEFTX: pad.left.x = v; break;
        case SDL_CONTROLLER_AXIS_LEFTY: pad.left.y = v; break;
        case SDL_CONTROLLER_AXIS_RIGHTX: pad.right.x = v; break;
        case SDL_CONTROLLER_AXIS_RIGHTY: pad.right.y = v; break;
        default: return true;
      }
      send_look(out);
      return true;
    }
    default:
      return false;
  }
}

void Gamepads::rumble(float strength, float seconds) {
  const float s = std::clamp(strength, 0.0f, 1.0f);
  const Uint16 power = static_cast<Uint16>(s * 65535.0f);
  // Clamped before the cast, since a negative float has no valid unsigned value; 0.25 s gives 250
  // ms.
  const Uint32 ms = static_cast<Uint32>(std::clamp(seconds, 0.0f, 10.0f) * 1000.0f);
  for (auto& [id, pad] : pads_) SDL_GameControllerRumble(pad.controller, power, power, ms);
}

}  // namespace ud
