// A run recorded in the window on a virtual X server, driven by real mouse events (XTest) into a
// day and around it, replays headless to the same state digest: the journal is all it takes,
// also when the window changed its size on the way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/journal.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"
#include "support/program.h"

// Last: Xlib's macros would rename the engine's own words.
#include "support/x_driver.h"

extern char** environ;

using namespace ud;
using test::pause_for;
using test::XDriver;

namespace {

// The program's digest line from "state digest" on; "" when there is none.
std::string digest_line(const std::string& out) {
  size_t at = out.find("state digest ");
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// The headless twin tells where the buttons are laid out, and replays the journal itself.
class JournalWindow : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    dir = test::make_temp_dir("ud-journal-x");
    std::filesystem::create_directories(dir + "/w");
    std::filesystem::create_directories(dir + "/r");
  }
  void TearDown() override {
    GameFixture::TearDown();
    // UD_E2E_KEEP=1 keeps the journal and the program's output to look at.
    if (std::getenv("UD_E2E_KEEP"))
      std::printf("journal kept in %s\n", dir.c_str());
    else
      std::filesystem::remove_all(dir);
  }
  // The journal's headless replay, which must reach the digest the window recorded.
  void expect_replay_gives(const std::string& journal, const std::vector<std::string>& env,
                           const std::string& recorded) {
    test::Program replay({"--headless", "--replay", journal, "--data-dir", dir + "/replay-data", "--state-digest"},
                         dir + "/r", env);
    ASSERT_EQ(replay.wait(120), 0) << replay.stderr_text();
    EXPECT_EQ(digest_line(replay.stdout_text()), recorded) << replay.stdout_text();
  }
  static void read_back(const std::string& journal, Journal& j) {
    std::ifstream in(journal, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    ASSERT_TRUE(read_journal(bytes, j, why)) << why;
  }
  std::string dir;
};

TEST_F(JournalWindow, ADayPlayedWithTheMouseInTheWindowReplaysHeadlessToTheSameDigest) {
  ASSERT_TRUE(std::filesystem::exists(test::program_path()));
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  const Vec2 start = test::screen_center(*engine->find("Tap_To_Start_Button"));
  tap_button("Tap_To_Start_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GUN_SELECT));
  const Vec2 gun = test::screen_center(*engine->find("Gun_List_0"));

  test::Xvfb server("1600x900x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  std::unique_ptr<XDriver> mouse;
  for (int i = 0; i < 100 && !(mouse && mouse->ok()); ++i, pause_for(0.1)) mouse = std::make_unique<XDriver>(server.display());
  ASSERT_TRUE(mouse->ok()) << "the X server takes no connection";
  const std::string journal = dir + "/window.journal";
  const std::vector<std::string> env = {"UNDEAD_DAYS_ADS=fail", "LC_ALL=en_US.UTF-8", "WAYLAND_DISPLAY="};
  std::vector<std::string> window_env = env;
  window_env.insert(window_env.end(), {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11"});
  test::Program game({"--record", journal, "--data-dir", dir + "/window-data", "--state-digest"}, dir + "/w",
                     window_env);
  ASSERT_TRUE(game.log_shows("window: ", 60)) << game.stderr_text();
  ASSERT_TRUE(mouse->find_window("Undead Days", 30));
  pause_for(1.5);
  mouse->click(start);
  pause_for(0.8);
  mouse->click(gun);
  pause_for(1.5);
  // Aim about and tap in the street, then pause the day.
  mouse->drag({900, 300}, {500, 420}, 8);
  mouse->drag({400, 500}, {800, 250}, 6);
  mouse->click({700, 330});
  mouse->click({300, 200});
  pause_for(0.5);
  mouse->key(XK_Escape);
  pause_for(0.5);
  game.signal(SIGTERM);
  ASSERT_EQ(game.wait(60), 0) << game.stderr_text();
  const std::string recorded = digest_line(game.stdout_text());
  ASSERT_NE(recorded, "") << game.stdout_text();

  ASSERT_NO_FATAL_FAILURE(expect_replay_gives(journal, env, recorded));

  // What the mouse did is in the journal: played back here, it enters the day and pauses it.
  Journal j;
  ASSERT_NO_FATAL_FAILURE(read_back(journal, j));
  EXPECT_FALSE(j.header.headless);
  EXPECT_TRUE(j.ended);
  data_dir = test::make_temp_dir();
  restart_game();
  JournalPlayer player(*engine, std::move(j));
  bool played = false;
  while (!engine->quit_requested()) {
    engine->step();
    played |= state() == GAME_STATE::GAME_PLAY;
  }
  EXPECT_TRUE(played);
  EXPECT_EQ(state(), GAME_STATE::GAME_PAUSE);
}

TEST_F(JournalWindow, AWindowResizedInTheMiddleOfADayReplaysToTheSameDigest) {
  ASSERT_TRUE(std::filesystem::exists(test::program_path()));
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  const Vec2 start = test::screen_center(*engine->find("Tap_To_Start_Button"));
  tap_button("Tap_To_Start_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GUN_SELECT));
  const Vec2 gun = test::screen_center(*engine->find("Gun_List_0"));
  tap_button("Gun_List_0");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PLAY));
  // The pause button where a narrower, taller window lays it out: away from where it was.
  const Rect before = engine->find("Option_Button")->get<UIRect>()->screen_rect();
  engine->display().width = 900;
  engine->display().height = 1000;
  const Vec2 pause = test::screen_center(*engine->find("Option_Button"));
  ASSERT_FALSE(before.contains(pause)) << "the button would be found in the old layout too";

  test::Xvfb server("1600x1200x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  std::unique_ptr<XDriver> mouse;
  for (int i = 0; i < 100 && !(mouse && mouse->ok()); ++i, pause_for(0.1)) mouse = std::make_unique<XDriver>(server.display());
  ASSERT_TRUE(mouse->ok()) << "the X server takes no connection";
  const std::string journal = dir + "/resized.journal";
  const std::vector<std::string> env = {"UNDEAD_DAYS_ADS=fail", "LC_ALL=en_US.UTF-8", "WAYLAND_DISPLAY="};
  std::vector<std::string> window_env = env;
  window_env.insert(window_env.end(), {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11"});
  test::Program game({"--record", journal, "--seed", "4", "--data-dir", dir + "/window-data", "--state-digest"},
                     dir + "/w", window_env);
  ASSERT_TRUE(game.log_shows("window: ", 60)) << game.stderr_text();
  ASSERT_TRUE(mouse->find_window("Undead Days", 30));
  pause_for(1.5);
  mouse->click(start);
  pause_for(0.8);
  mouse->click(gun);
  pause_for(1.0);
  mouse->drag({900, 300}, {600, 380}, 6);
  mouse->resize(900, 1000);
  pause_for(1.0);
  mouse->drag({500, 400}, {700, 300}, 6);
  mouse->click(pause);
  pause_for(0.8);
  game.signal(SIGTERM);
  ASSERT_EQ(game.wait(60), 0) << game.stderr_text();
  const std::string recorded = digest_line(game.stdout_text());
  ASSERT_NE(recorded, "") << game.stdout_text();

  ASSERT_NO_FATAL_FAILURE(expect_replay_gives(journal, env, recorded));

  // The journal holds the new size, and the click there paused the day.
  Journal j;
  ASSERT_NO_FATAL_FAILURE(read_back(journal, j));
  EXPECT_EQ(j.header.width, 1280);
  data_dir = test::make_temp_dir();
  restart_game();
  JournalPlayer player(*engine, std::move(j));
  while (!engine->quit_requested()) engine->step();
  EXPECT_EQ(engine->display().width, 900);
  EXPECT_EQ(engine->display().height, 1000);
  EXPECT_EQ(state(), GAME_STATE::GAME_PAUSE);
}

}  // namespace
