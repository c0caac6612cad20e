// A day played with the keyboard alone in the game's window on a virtual X server, the keys
// pressed by a second X client through XTest as a player's would be: Enter and Tab through the
// menus, the arrows turning the view onto each zombie, Space firing into the sky, R reloading,
// Escape pausing and going back; day 1 cleared, and the run's journal replayed headless to the
// same digest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "combat/gamecamera_script.h"
#include "core/link_script.h"
#include "engine/backend/sdl/window.h"
#include "engine/journal.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "platform/version.h"
#include "support/aim.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"
#include "support/program.h"

// Last: Xlib's macros would rename the engine's own words.
#include "support/x_driver.h"

using namespace ud;
using test::XDriver;

namespace {

class KeyboardDay : public test::GameFixture {
 protected:
  void TearDown() override {
    release_all();
    window.reset();
    keys.reset();
    server.reset();
    GameFixture::TearDown();
  }
  void frame() { ASSERT_TRUE(window->frame_now()); }
  // Frames while `go_on` holds, at most `seconds` of the game's real time.
  template <class F>
  void frames_while(F go_on, double seconds) {
    const double until = engine->real_time() + seconds;
    while (go_on() && engine->real_time() < until) ASSERT_NO_FATAL_FAILURE(frame());
  }
  bool frames_until(GAME_STATE s, double seconds) {
    frames_while([&] { return state() != s; }, seconds);
    return state() == s;
  }
  // A key held down, or let go, once: the keyboard's own state is what the game hears.
  void hold(KeySym k, bool down) {
    bool& held = held_[k];
    if (held == down) return;
    held = down;
    keys->key_down(k, down);
  }
  void tap(KeySym k) {
    hold(k, true);
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(frame());
    hold(k, false);
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(frame());
  }
  void release_all() {
    if (!keys) return;
    for (auto& [k, down] : held_)
      if (down) keys->key_down(k, false);
    held_.clear();
  }

  std::unique_ptr<test::Xvfb> server;
  std::unique_ptr<XDriver> keys;
  std::unique_ptr<ud::Window> window;
  std::map<KeySym, bool> held_;
};

TEST_F(KeyboardDay, DayOneClearedWithTheKeysAloneReplaysHeadlessToTheSameDigest) {
  const std::string path = data_dir + "/keys.journal";
  start_game();
  auto recorder = JournalRecorder::open(*engine, path, {std::string(program_version()), 1, false, 0});
  ASSERT_TRUE(recorder) << recorder.reason();

  server = std::make_unique<test::Xvfb>("1280x720x24");
  ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
  for (int i = 0; i < 100 && !(keys && keys->ok()); ++i, test::pause_for(0.1))
    keys = std::make_unique<XDriver>(server->display());
  ASSERT_TRUE(keys->ok()) << "the X server takes no connection";
  setenv("DISPLAY", server->display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  WindowOptions o;
  o.width = 960;
  o.height = 540;
  o.sound = false;
  auto w = ud::Window::open(*engine, o);
  ASSERT_TRUE(w) << w.reason();
  window = std::move(*w);
  ASSERT_NO_FATAL_FAILURE(frame());
  ASSERT_TRUE(keys->find_window("Undead Days", 10));
  // With no window manager the keyboard goes to the window under the pointer.
  keys->move({480, 270});
  ASSERT_TRUE(frames_until(GAME_STATE::MAIN_MENU, 10));

  // Enter starts (the menu's one way on); Tab walks the gun list's focus to the first gun.
  ASSERT_NO_FATAL_FAILURE(tap(XK_Return));
  ASSERT_TRUE(frames_until(GAME_STATE::GUN_SELECT, 10));
  SceneObject* gun = engine->find("Gun_List_0");
  for (int i = 0; i < 30 && engine->ui().focused() != gun; ++i) ASSERT_NO_FATAL_FAILURE(tap(XK_Tab));
  ASSERT_EQ(engine->ui().focused(), gun) << "Tab never reached the first gun";
  ASSERT_NO_FATAL_FAILURE(tap(XK_Return));
  ASSERT_TRUE(frames_until(GAME_STATE::GAME_PLAY, 10));

  // Up into the sky, where Space fires (the gun fires by itself only on a zombie), then R.
  WEAPON_Script& gun_model = *game->Weapon_Script.at(game->Now_Weapon_Index);
  SceneObject* eye = game->Camera_Script->Camera_Transform;
  auto on_sky = [&] { return !engine->physics().ray_cast(eye->position(), eye->forward()); };
  hold(XK_Up, true);
  frames_while([&] { return !on_sky(); }, 5);
  frames_while([] { return true; }, 0.3);
  hold(XK_Up, false);
  ASSERT_NO_FATAL_FAILURE(frames_while([] { return true; }, 0.4));
  ASSERT_TRUE(on_sky()) << "the view never reached the sky";
  const int loaded = gun_model.Magazine_NOW;
  hold(XK_space, true);
  frames_while([&] { return gun_model.Magazine_NOW > loaded - 3; }, 5);
  hold(XK_space, false);
  EXPECT_LE(gun_model.Magazine_NOW, loaded - 3) << "Space did not fire";
  // R once the last shot's cycle is over: a gun mid-shot does not reload.
  frames_while([&] { return game->Shooting_State != SHOOTING_STATE::IDLE; }, 3);
  ASSERT_NO_FATAL_FAILURE(tap(XK_r));
  frames_while([&] { return gun_model.Magazine_NOW < gun_model.Magazine_MAX; }, 5);
  EXPECT_EQ(gun_model.Magazine_NOW, gun_model.Magazine_MAX) << "R did not reload";

  // The arrows steer onto the nearest zombie: held while it is well off the crosshair, let go
  // once it is close, so the turn does not swing past it; the gun fires by itself on it.
  const float height = static_cast<float>(engine->display().height);
  auto steer = [&](float off, KeySym less, KeySym more) {
    if (std::fabs(off) > 0.05f * height) {
      hold(off > 0 ? more : less, true);
      hold(off > 0 ? less : more, false);
    } else if (std::fabs(off) < 0.015f * height) {
      hold(less, false);
      hold(more, false);
    }
  };
  bool paused_once = false;
  const double until = engine->real_time() + 240;
  while (state() == GAME_STATE::GAME_PLAY && engine->real_time() < until) {
    const auto off = test::nearest_zombie_from_crosshair(*game);
    steer(off ? off->x : 0, XK_Left, XK_Right);
    steer(off ? off->y : 0, XK_Down, XK_Up);
    // One pause halfway, by Escape, and back by Escape.
    if (!paused_once && game->Zombie_Kill_Count >= game->Zombie_Make_MAX / 2) {
      paused_once = true;
      release_all();
      ASSERT_NO_FATAL_FAILURE(tap(XK_Escape));
      ASSERT_TRUE(frames_until(GAME_STATE::GAME_PAUSE, 5));
      ASSERT_NO_FATAL_FAILURE(tap(XK_Escape));
      ASSERT_TRUE(frames_until(GAME_STATE::GAME_PLAY, 5));
    }
    ASSERT_NO_FATAL_FAILURE(frame());
  }
  release_all();
  ASSERT_TRUE(state() == GAME_STATE::GAME_CLEAR_INIT || state() == GAME_STATE::GAME_CLEAR)
      << "the day was not cleared; kills " << game->Zombie_Kill_Count << " of " << game->Zombie_Make_MAX << ", health "
      << game->Player_HP;
  EXPECT_TRUE(paused_once);
  frames_while([&] { return !game->Result_UI_OJ->live(); }, 10);
  ASSERT_TRUE(game->Result_UI_OJ->live());
  ASSERT_NO_FATAL_FAILURE(tap(XK_Return));
  ASSERT_TRUE(frames_until(GAME_STATE::MAIN_MENU, 10));
  EXPECT_EQ(Link_Script::of(*engine).User_MAX_Day, 2);
  window.reset();
  ASSERT_TRUE((*recorder)->close());
  const std::vector<std::string> saved = {"User_Gold", "User_MAX_Day", "User_Score", "User_Flashbang", "Sound"};
  const uint64_t recorded = state_digest(*engine, saved);

  auto read = read_journal_file(path);
  ASSERT_TRUE(read) << read.reason();
  const Journal& journal = *read;
  int key_events = 0, touches = 0, backs = 0;
  for (const JournalFrame& f : journal.frames)
    for (const InputEvent& e : f.events) {
      key_events += (e.kind == InputEvent::Kind::Control || e.kind == InputEvent::Kind::Look) &&
                    e.source == InputSource::Keyboard;
      touches += e.kind == InputEvent::Kind::Touch;
      backs += e.kind == InputEvent::Kind::BackKey;
    }
  EXPECT_GT(key_events, 20);
  EXPECT_EQ(backs, 2);
  EXPECT_EQ(touches, 0) << "a day with the keys alone";

  data_dir = test::make_temp_dir();
  restart_game();
  JournalPlayer player(*engine, journal);
  while (!engine->quit_requested()) engine->step();
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(state(), GAME_STATE::MAIN_MENU);
  EXPECT_EQ(Link_Script::of(*engine).User_MAX_Day, 2);
  EXPECT_EQ(state_digest(*engine, saved), recorded);
}

}  // namespace
