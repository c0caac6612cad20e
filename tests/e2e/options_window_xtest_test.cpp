// The options a desktop player sets, each set with the mouse in the game's window on a virtual X
// server (XTest) and measured in what it names: the 3D pass's resolution read back from the
// frame, frames a second over five seconds from the run's journal, the white-out's brightness in
// the screenshots, and the window's fullscreen state, size and place as the X server has them,
// also after a restart.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/journal.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"
#include "support/program.h"

// Last: Xlib's macros would rename the engine's own words.
#include "support/x_driver.h"

using namespace ud;
using test::pause_for;
using test::XDriver;

namespace {

const std::vector<std::string> kEnv = {"UNDEAD_DAYS_ADS=fail", "LC_ALL=en_US.UTF-8", "WAYLAND_DISPLAY=",
                                       "SDL_VIDEODRIVER=x11"};

// The headless twin lays the screens out as the window does and tells where each button is.
class OptionsWindow : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    dir = test::make_temp_dir("ud-options-x");
    ASSERT_TRUE(std::filesystem::exists(test::program_path()));
  }
  void TearDown() override {
    GameFixture::TearDown();
    if (std::getenv("UD_E2E_KEEP"))
      std::printf("kept in %s\n", dir.c_str());
    else
      std::filesystem::remove_all(dir);
  }

  // Where the buttons are in a window of `width` x `height` pixels: the menu's, both option
  // pages' and the gun list's first entry.
  std::map<std::string, Vec2> places(int width, int height) {
    std::map<std::string, Vec2> at;
    engine.reset();
    make_engine();
    start_game();
    engine->display().width = width;
    engine->display().height = height;
    EXPECT_TRUE(run_until(GAME_STATE::MAIN_MENU));
    auto note = [&](const char* name) { at[name] = test::screen_center(*engine->find(name)); };
    note("Option_Button");
    note("Tap_To_Start_Button");
    tap_button("Option_Button");
    EXPECT_TRUE(run_until(GAME_STATE::OPTION));
    note("Option_More_Button");
    note("Option_Exit_Button");
    tap_button("Option_More_Button");
    frames(1);
    for (const char* row : {"Option_Fullscreen_Button", "Option_Frame_Cap_Button", "Option_Render_Scale_Button",
                            "Option_Reduced_Flashes_Button"})
      note(row);
    tap_button("Option_Exit_Button");
    tap_button("Tap_To_Start_Button");
    EXPECT_TRUE(run_until(GAME_STATE::GUN_SELECT));
    note("Gun_List_0");
    return at;
  }

  // A virtual X server and a mouse on it.
  void open_display(const std::string& screen = "1600x900x24") {
    server = std::make_unique<test::Xvfb>(screen);
    ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
    for (int i = 0; i < 100 && !(mouse && mouse->ok()); ++i, pause_for(0.1))
      mouse = std::make_unique<XDriver>(server->display());
    ASSERT_TRUE(mouse->ok()) << "the X server takes no connection";
  }

  // The game in a window on the server, on the test's saved data; its window found by the mouse.
  std::unique_ptr<test::Program> start_window(std::vector<std::string> args) {
    args.insert(args.end(), {"--data-dir", dir + "/data"});
    std::vector<std::string> env = kEnv;
    env.push_back("DISPLAY=" + server->display());
    auto game = std::make_unique<test::Program>(args, dir, env);
    EXPECT_TRUE(game->log_shows("window: ", 60)) << game->stderr_text();
    mouse = std::make_unique<XDriver>(server->display());
    EXPECT_TRUE(mouse->find_window("Undead Days", 30));
    pause_for(1.5);
    return game;
  }

  void click(const Vec2& at, double settle = 0.4) {
    mouse->click(at);
    pause_for(settle);
  }

  // Asks the running game for a screenshot and waits until it is written.
  void shoot(test::Program& game) {
    const int before = game.log_count("screenshot " + dir);
    game.signal(SIGUSR1);
    for (int i = 0; i < 100 && game.log_count("screenshot " + dir) == before; ++i) pause_for(0.05);
  }

  void end(test::Program& game) {
    game.signal(SIGTERM);
    ASSERT_EQ(game.wait(60), 0) << game.stderr_text();
  }

  std::string dir;
  std::unique_ptr<test::Xvfb> server;
  std::unique_ptr<XDriver> mouse;
};

TEST_F(OptionsWindow, TheRenderScaleDrawsThe3DPassAtItsShareOfTheWindowAndTheUiAtFull) {
  const auto at = places(1280, 720);
  ASSERT_NO_FATAL_FAILURE(open_display());
  const std::string shot = dir + "/shot.png", world = dir + "/world.png";
  auto game = start_window({"--screenshot", shot, "--screenshot-world", world});
  shoot(*game);
  test::Picture full = test::load_picture(world);
  EXPECT_EQ(full.w, 1280);
  EXPECT_EQ(full.h, 720);

  click(at.at("Option_Button"));
  click(at.at("Option_More_Button"));
  for (int i = 0; i < 5; ++i) click(at.at("Option_Render_Scale_Button"), 0.2);  // 100 down to 50 %
  click(at.at("Option_Exit_Button"));
  shoot(*game);
  test::Picture half = test::load_picture(world);
  test::Picture screen = test::load_picture(shot);
  EXPECT_EQ(half.w, 640);
  EXPECT_EQ(half.h, 360);
  EXPECT_GT(half.variance(), 10) << "the 3D pass drew nothing";
  EXPECT_EQ(screen.w, 1280) << "the frame itself keeps the window's size";
  EXPECT_EQ(screen.h, 720);
  ASSERT_NO_FATAL_FAILURE(end(*game));

  // Saved when the screen closed: the next start draws at half again.
  auto again = start_window({"--screenshot", shot, "--screenshot-world", world});
  shoot(*again);
  EXPECT_EQ(test::load_picture(world).w, 640);
  ASSERT_NO_FATAL_FAILURE(end(*again));
}

// Frames a second from the journal's frame times, over the five seconds after each change.
TEST_F(OptionsWindow, TheFrameCapHoldsThirtyAndSixtyFramesASecond) {
  const auto at = places(1280, 720);
  ASSERT_NO_FATAL_FAILURE(open_display());
  const std::string journal = dir + "/run.journal";
  auto game = start_window({"--record", journal});
  click(at.at("Option_Button"));
  click(at.at("Option_More_Button"));
  for (int i = 0; i < 3; ++i) click(at.at("Option_Frame_Cap_Button"), 0.2);  // 60, 120, none, 30
  click(at.at("Option_Exit_Button"));
  pause_for(5.6);
  click(at.at("Option_Button"));
  click(at.at("Option_More_Button"));
  click(at.at("Option_Frame_Cap_Button"), 0.2);  // 30 to 60
  click(at.at("Option_Exit_Button"));
  pause_for(5.6);
  ASSERT_NO_FATAL_FAILURE(end(*game));

  auto read = read_journal_file(journal);
  ASSERT_TRUE(read) << read.reason();
  const Journal& j = *read;
  // When each frame started, and when each click let go.
  std::vector<double> starts, releases;
  double now = 0;
  for (const JournalFrame& f : j.frames)
    for (const InputEvent& e : f.events) {
      if (e.kind == InputEvent::Kind::FrameTime) {
        starts.push_back(now);
        now += e.seconds;
      }
      if (e.kind == InputEvent::Kind::Touch && e.phase == TouchPhase::Ended) releases.push_back(now);
    }
  ASSERT_EQ(releases.size(), 10u);
  auto fps_after = [&](double from) {
    const double a = from + 0.3, b = a + 5;
    return static_cast<double>(std::count_if(starts.begin(), starts.end(), [&](double t) { return t >= a && t < b; })) / 5;
  };
  const double at_30 = fps_after(releases[5]), at_60 = fps_after(releases[9]);
  std::printf("frames a second: %.1f with the cap at 30, %.1f at 60\n", at_30, at_60);
  EXPECT_GT(at_30, 24) << at_30 << " frames a second with the cap at 30";
  EXPECT_LT(at_30, 33) << at_30 << " frames a second with the cap at 30";
  EXPECT_GT(at_60, 1.25 * at_30) << at_60 << " frames a second with the cap at 60, " << at_30 << " at 30";
  EXPECT_LT(at_60, 66) << at_60 << " frames a second with the cap at 60";
}

// The brightest screenshot of the flashbang's white-out, taken one after another from the throw.
TEST_F(OptionsWindow, ReducedFlashesDimTheFlashbangsWhiteOut) {
  const auto at = places(1280, 720);
  ASSERT_NO_FATAL_FAILURE(open_display());
  const std::string shot = dir + "/shot.png";
  auto brightest_flash = [&](bool reduced) {
    std::filesystem::remove_all(dir + "/data");
    auto game = start_window({"--screenshot", shot, "--seed", "3"});
    if (reduced) {
      click(at.at("Option_Button"));
      click(at.at("Option_More_Button"));
      click(at.at("Option_Reduced_Flashes_Button"));
      click(at.at("Option_Exit_Button"));
    }
    click(at.at("Tap_To_Start_Button"), 0.8);
    click(at.at("Gun_List_0"), 1.5);
    mouse->key(XK_f);
    double best = 0;
    for (int i = 0; i < 40; ++i) {
      shoot(*game);
      const test::Picture p = test::load_picture(shot);
      // The middle of the view, where no button stands.
      double sum = 0;
      int n = 0;
      for (float y = 260; y < 460; y += 10)
        for (float x = 540; x < 740; x += 10) {
          const uint32_t c = p.at({x, y});
          sum += ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255);
          n += 3;
        }
      best = std::max(best, n ? sum / n : 0);
    }
    end(*game);
    return best;
  };
  const double full = brightest_flash(false);
  const double dimmed = brightest_flash(true);
  std::printf("the white-out's brightest middle: %.0f, %.0f with reduced flashes\n", full, dimmed);
  EXPECT_GT(full, 200) << "the white-out at its brightest";
  EXPECT_LT(dimmed, 170) << "the reduced white-out at its brightest";
  EXPECT_LT(dimmed, full - 60);
}

// Moved and resized as a window manager would, the window opens there at the next start.
TEST_F(OptionsWindow, TheWindowsPlaceAndSizeAreKept) {
  ASSERT_NO_FATAL_FAILURE(open_display());
  auto game = start_window({});
  mouse->move_resize(120, 70, 1000, 600);
  pause_for(2.0);  // resting, so it is saved
  ASSERT_NO_FATAL_FAILURE(end(*game));

  game = start_window({});
  const XDriver::Geometry g = mouse->geometry();
  EXPECT_EQ(g.x, 120);
  EXPECT_EQ(g.y, 70);
  EXPECT_EQ(g.width, 1000);
  EXPECT_EQ(g.height, 600);
  ASSERT_NO_FATAL_FAILURE(end(*game));
}

// On a desktop with a window manager, the options' switch makes the window cover the screen, it
// starts so after that, and the switch brings back the window it was.
TEST_F(OptionsWindow, FullscreenCoversTheScreenAndIsKept) {
  const auto windowed = places(1280, 720);
  const auto full = places(1600, 900);
  ASSERT_NO_FATAL_FAILURE(open_display());
  test::WindowManager manager(server->display());
  ASSERT_TRUE(manager.started()) << "openbox did not start";
  ASSERT_TRUE(mouse->window_manager_runs(20)) << "no window manager on the display";
  auto game = start_window({});
  XDriver::Geometry g = mouse->geometry();
  EXPECT_EQ(g.width, 1280);
  EXPECT_EQ(g.height, 720);
  click(windowed.at("Option_Button"));
  click(windowed.at("Option_More_Button"));
  click(windowed.at("Option_Fullscreen_Button"), 1.5);
  g = mouse->geometry();
  EXPECT_EQ(g.width, 1600) << "fullscreen covers the screen";
  EXPECT_EQ(g.height, 900);
  click(full.at("Option_Exit_Button"));
  ASSERT_NO_FATAL_FAILURE(end(*game));

  game = start_window({});
  g = mouse->geometry();
  EXPECT_EQ(g.width, 1600) << "fullscreen is kept";
  EXPECT_EQ(g.height, 900);
  click(full.at("Option_Button"));
  click(full.at("Option_More_Button"));
  click(full.at("Option_Fullscreen_Button"), 1.5);
  g = mouse->geometry();
  EXPECT_EQ(g.width, 1280) << "back to the window it was";
  EXPECT_EQ(g.height, 720);
  ASSERT_NO_FATAL_FAILURE(end(*game));
}

}  // namespace
