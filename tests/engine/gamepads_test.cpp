// Pads through SDL's controller API, driven by SDL's virtual joystick (the same path a real pad's
// events take): hot-plugging, buttons and triggers as controls, sticks as the view's turn.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "engine/backend/sdl/gamepads.h"

using namespace ud;

namespace {

class VirtualPad : public ::testing::Test {
 protected:
  void SetUp() override {
    pads = std::make_unique<Gamepads>();
    ASSERT_TRUE(pads->ok()) << SDL_GetError();
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "test pad";
    index = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(index, 0) << SDL_GetError();
    // Pumped once to see the pad arrive; the joystick is opened to set its state.
    pump();
    ASSERT_EQ(pads->count(), 1);
    joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    // The triggers' raw axes run from -32768 (at rest) to 32767.
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    got.clear();
  }
  void TearDown() override {
    if (joystick) SDL_JoystickClose(joystick);
    if (index >= 0 && SDL_JoystickIsVirtual(index)) SDL_JoystickDetachVirtual(index);
    pump();
    pads.reset();
  }
  void pump() {
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) pads->handle(e, got);
  }
  void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
    pump();
  }
  void axis(SDL_GameControllerAxis a, Sint16 v) {
    SDL_JoystickSetVirtualAxis(joystick, a, v);
    pump();
  }
  std::unique_ptr<Gamepads> pads;
  int index = -1;
  SDL_Joystick* joystick = nullptr;
  std::vector<InputEvent> got;
};

bool is_control(const InputEvent& e, Control c, bool down) {
  return e.kind == InputEvent::Kind::Control && e.control == c && e.down == down && e.source == InputSource::Pad;
}

TEST_F(VirtualPad, ButtonsAndTriggersAreTheControlsAndStartOrBGoBack) {
  struct Case {
    SDL_GameControllerButton button;
    Control control;
  };
  const Case cases[] = {{SDL_CONTROLLER_BUTTON_X, Control::Reload},
                        {SDL_CONTROLLER_BUTTON_Y, Control::SwapWeapon},
                        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, Control::Flashbang},
                        {SDL_CONTROLLER_BUTTON_A, Control::Confirm},
                        {SDL_CONTROLLER_BUTTON_DPAD_UP, Control::FocusUp},
                        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Control::FocusRight}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.button));
    got.clear();
    button(c.button, true);
    button(c.button, false);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(is_control(got[0], c.control, true));
    EXPECT_TRUE(is_control(got[1], c.control, false));
  }
  for (SDL_GameControllerButton b : {SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_B}) {
    got.clear();
    button(b, true);
    button(b, false);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, InputEvent::Kind::BackKey);
  }
  // A trigger is down past half way and up again only below its lower mark: no chatter.
  got.clear();
  axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 6600);    // 0.6
  axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -6500);   // 0.4: still down
  axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -26000);  // 0.1
  axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(is_control(got[0], Control::Fire, true));
  EXPECT_TRUE(is_control(got[1], Control::Fire, false));
  EXPECT_TRUE(is_control(got[2], Control::Zoom, true));
}

TEST_F(VirtualPad, SticksTurnPastTheDeadZoneAndAnUnpluggedPadLetsGo) {
  axis(SDL_CONTROLLER_AXIS_RIGHTX, 3000);  // inside the dead zone
  EXPECT_TRUE(got.empty());
  axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, InputEvent::Kind::Look);
  EXPECT_NEAR(got[0].position.x, 1, 1e-4f);
  axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768);  // pushed away: look up
  ASSERT_EQ(got.size(), 2u);
  EXPECT_GT(got[1].position.y, 0.5f);
  EXPECT_LE(got[1].position.length(), 1.0001f);
  axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
  axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
  EXPECT_EQ(got.back().position, (Vec2{}));
  // The left stick turns too.
  axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  EXPECT_NEAR(got.back().position.x, -1, 1e-4f);

  // Unplugged while holding the fire trigger and the stick: both let go.
  axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  got.clear();
  SDL_JoystickClose(joystick);
  joystick = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  pump();
  EXPECT_EQ(pads->count(), 0);
  // SDL may reset the pad's axes before it says the pad went; either way each is let go once.
  int fire_ups = 0, stops = 0;
  for (const InputEvent& e : got) {
    fire_ups += is_control(e, Control::Fire, false);
    stops += e.kind == InputEvent::Kind::Look && e.position == Vec2{};
  }
  EXPECT_EQ(fire_ups, 1);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(got.size(), 2u);
  // Plugged in again, it is a pad again.
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  index = SDL_JoystickAttachVirtualEx(&d);
  pump();
  EXPECT_EQ(pads->count(), 1);
}

}  // namespace
