// The game in its window (SDL's offscreen driver: EGL, no display needed) with a game controller
// made by SDL's virtual joystick, whose events take the path a real pad's do: the menus walked
// with the D-pad and A, day 1 cleared with the stick and the trigger alone, and the run's journal
// replayed headless to the same digest; and a blow that shakes the pad unless rumble is off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/link_script.h"
#include "engine/backend/sdl/gamepads.h"
#include "engine/backend/sdl/window.h"
#include "engine/journal.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "platform/version.h"
#include "support/aim.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"
#include "support/virtual_pad.h"

using namespace ud;

namespace {

class PadWindow : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The offscreen window never has the keyboard's focus, and SDL drops a pad's input while no
    // window of the program has it (a game in the background must not play on): this window is
    // taken as the focused one, the pad's events otherwise going SDL's whole way.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  }
  void TearDown() override {
    pad.reset();
    window.reset();
    GameFixture::TearDown();
  }
  // The window on the started game, and the pad plugged in and seen by it.
  void open_window() {
    WindowOptions o;
    o.width = 960;
    o.height = 540;
    o.sound = false;
    auto w = Window::open(*engine, o);
    ASSERT_TRUE(w) << w.reason();
    window = std::move(*w);
    pad = std::make_unique<test::VirtualPad>();
    ASSERT_TRUE(pad->ok()) << pad->error();
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(frame());
  }
  void frame() { ASSERT_TRUE(window->frame_now()); }
  void press(SDL_GameControllerButton b) {
    pad->button(b, true);
    frame();
    pad->button(b, false);
    frame();
  }
  // The D-pad walks the menu focus onto the button `name`, up or down first while it is not in
  // the target's row, across when it is (or when that way was a dead end); A presses it.
  void choose(const std::string& name) {
    SceneObject* target = engine->find(name);
    ASSERT_NE(target, nullptr) << name;
    bool across = false;
    for (int i = 0; i < 30 && engine->ui().focused() != target; ++i) {
      SceneObject* from = engine->ui().focused();
      SDL_GameControllerButton way = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
      if (from) {
        const Vec2 d = test::screen_center(*target) - test::screen_center(*from);
        if (std::fabs(d.y) < 30 || across)
          way = d.x > 0 ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT : SDL_CONTROLLER_BUTTON_DPAD_LEFT;
        else
          way = d.y > 0 ? SDL_CONTROLLER_BUTTON_DPAD_UP : SDL_CONTROLLER_BUTTON_DPAD_DOWN;
      }
      ASSERT_NO_FATAL_FAILURE(press(way));
      across = from && engine->ui().focused() == from && !across;
    }
    ASSERT_EQ(engine->ui().focused(), target) << "the D-pad never reached " << name;
    ASSERT_NO_FATAL_FAILURE(press(SDL_CONTROLLER_BUTTON_A));
  }
  // Frames until the game is in `s`, at most `seconds` of real time.
  bool frames_until(GAME_STATE s, double seconds) {
    const double until = engine->real_time() + seconds;
    while (state() != s && engine->real_time() < until) {
      frame();
      if (::testing::Test::HasFatalFailure()) return false;
    }
    return state() == s;
  }

  std::unique_ptr<Window> window;
  std::unique_ptr<test::VirtualPad> pad;
  std::vector<std::string> keys = {"User_Gold", "User_MAX_Day", "User_Score", "User_Flashbang", "Sound"};
};

TEST_F(PadWindow, DayOneClearedWithThePadAloneReplaysHeadlessToTheSameDigest) {
  const std::string path = data_dir + "/pad.journal";
  start_game();
  auto recorder = JournalRecorder::open(*engine, path, {std::string(program_version()), 1, false, 0});
  ASSERT_TRUE(recorder) << recorder.reason();
  ASSERT_NO_FATAL_FAILURE(open_window());
  ASSERT_TRUE(frames_until(GAME_STATE::MAIN_MENU, 10));
  ASSERT_NO_FATAL_FAILURE(choose("Tap_To_Start_Button"));
  ASSERT_TRUE(frames_until(GAME_STATE::GUN_SELECT, 10));
  ASSERT_NO_FATAL_FAILURE(choose("Gun_List_0"));
  ASSERT_TRUE(frames_until(GAME_STATE::GAME_PLAY, 10));

  // The stick turns toward the nearest zombie, harder the further off it is; the trigger is held
  // once the crosshair is nearly on it, and X reloads in a lull.
  const float height = static_cast<float>(engine->display().height);
  bool reload_held = false;
  int fired_by_trigger = 0;
  const double until = engine->real_time() + 240;
  while (state() == GAME_STATE::GAME_PLAY && engine->real_time() < until) {
    const auto off = test::nearest_zombie_from_crosshair(*game);
    Vec2 look;
    if (off) look = {std::clamp(off->x / height * 2.5f, -1.0f, 1.0f), std::clamp(off->y / height * 2.5f, -1.0f, 1.0f)};
    pad->right_stick(look, Gamepads::kDeadZone);
    const bool on_it = off && off->length() < 0.03f * height;
    pad->trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, on_it);
    fired_by_trigger += on_it && engine->input().control_held(Control::Fire);
    WEAPON_Script* w = game->Weapon_Script.count(game->Now_Weapon_Index) ? game->Weapon_Script.at(game->Now_Weapon_Index) : nullptr;
    const bool lull = !off && w && w->Magazine_NOW < w->Magazine_MAX;
    pad->button(SDL_CONTROLLER_BUTTON_X, lull && !reload_held);
    reload_held = lull && !reload_held;
    ASSERT_NO_FATAL_FAILURE(frame());
  }
  pad->right_stick({}, Gamepads::kDeadZone);
  pad->trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, false);
  ASSERT_TRUE(state() == GAME_STATE::GAME_CLEAR_INIT || state() == GAME_STATE::GAME_CLEAR)
      << "the day was not cleared; kills " << game->Zombie_Kill_Count << " of " << game->Zombie_Make_MAX << ", health "
      << game->Player_HP;
  EXPECT_GT(fired_by_trigger, 0) << "the trigger was never down on a zombie";
  // The result panel, then A back to the menu.
  const double panel_by = engine->real_time() + 10;
  while (!game->Result_UI_OJ->live() && engine->real_time() < panel_by) ASSERT_NO_FATAL_FAILURE(frame());
  ASSERT_TRUE(game->Result_UI_OJ->live());
  ASSERT_NO_FATAL_FAILURE(press(SDL_CONTROLLER_BUTTON_A));
  ASSERT_TRUE(frames_until(GAME_STATE::MAIN_MENU, 10));
  EXPECT_EQ(Link_Script::of(*engine).User_MAX_Day, 2);
  window.reset();
  ASSERT_TRUE((*recorder)->close());
  const uint64_t recorded = state_digest(*engine, keys);

  auto read = read_journal_file(path);
  ASSERT_TRUE(read) << read.reason();
  const Journal& journal = *read;
  int pad_events = 0, touches = 0;
  for (const JournalFrame& f : journal.frames)
    for (const InputEvent& e : f.events) {
      pad_events += (e.kind == InputEvent::Kind::Control || e.kind == InputEvent::Kind::Look) && e.source == InputSource::Pad;
      touches += e.kind == InputEvent::Kind::Touch;
    }
  EXPECT_GT(pad_events, 20);
  EXPECT_EQ(touches, 0) << "a day with the pad alone";

  data_dir = test::make_temp_dir();
  restart_game();
  JournalPlayer player(*engine, journal);
  while (!engine->quit_requested()) engine->step();
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(state(), GAME_STATE::MAIN_MENU);
  EXPECT_EQ(Link_Script::of(*engine).User_MAX_Day, 2);
  EXPECT_EQ(state_digest(*engine, keys), recorded);
}

// A zombie's blow reaches the pad in the hands as a rumble; with rumble off in the options the
// blows go on and the pad keeps still.
TEST_F(PadWindow, AZombiesBlowRumblesThePadUnlessRumbleIsOff) {
  ASSERT_NO_FATAL_FAILURE(enter_quiet_day());
  ASSERT_NO_FATAL_FAILURE(hold_view_on_sky());  // the gun would kill it first
  ASSERT_NO_FATAL_FAILURE(open_window());
  make_zombie(0, 1.5f);
  auto until_hit = [&](float below) {
    const double by = engine->real_time() + 20;
    while (game->Player_HP >= below && engine->real_time() < by) ASSERT_NO_FATAL_FAILURE(frame());
    ASSERT_LT(game->Player_HP, below) << "no blow landed";
  };
  ASSERT_NO_FATAL_FAILURE(until_hit(100));
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(frame());
  EXPECT_GE(pad->rumbles(), 1) << "the blow did not reach the pad";
  EXPECT_GT(pad->last_strength(), 0);
  const uint64_t asked = engine->input().rumbles_asked();
  EXPECT_GE(asked, 1u);

  Link_Script::of(*engine).Option_Rumble = 0;
  // Past the last rumble's end, so that SDL would start the next afresh.
  const double after = engine->real_time() + 1;
  while (engine->real_time() < after) ASSERT_NO_FATAL_FAILURE(frame());
  const int shaken = pad->rumbles();
  const float hp = game->Player_HP;
  ASSERT_NO_FATAL_FAILURE(until_hit(hp));
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(frame());
  EXPECT_EQ(pad->rumbles(), shaken);
  EXPECT_EQ(engine->input().rumbles_asked(), asked);
}

}  // namespace
