// A run recorded in the window on a virtual X server, driven by real mouse events (XTest) into a
// day and around it, replays headless to the same state digest: the journal is all it takes,
// also when the window changed its size on the way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

// The window's journal as it is written, a frame at a time: what the game has taken of the test's
// input so far. The test sends its next input once the game took the last and ran the frames that
// act on it, never after a fixed pause, which a loaded machine's slow frames outran (a click on a
// screen not yet shown, an Escape read in the same poll as the end of the run and never applied).
class JournalWatch {
 public:
  explicit JournalWatch(std::string path) : path_(std::move(path)) {}
  /// Waits until the journal holds `count` lines with `text` in them and `after` frames more have
  /// run since the frame that took the last of them; false after `seconds`.
  bool wait_for(const std::string& text, int count, int after, double seconds = 30) {
    return wait(text, seconds, [&](const Read& r) { return r.matches.size() >= static_cast<size_t>(count) &&
                                                      r.frames >= r.matches[static_cast<size_t>(count) - 1] + after; });
  }
  /// Waits until the window has run `frames` frames.
  bool wait_frames(uint64_t frames, double seconds = 30) {
    return wait("", seconds, [&](const Read& r) { return r.frames >= frames; });
  }
  /// How many lines with `text` in them the journal holds now.
  int count(const std::string& text) { return static_cast<int>(read(text).matches.size()); }

 private:
  struct Read {
    uint64_t frames = 0;             // every frame of the window takes one frame-time event
    std::vector<uint64_t> matches;   // the frame of each line with the text
  };
  Read read(const std::string& text) const {
    std::ifstream in(path_, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Read r;
    size_t at = 0;
    // Whole lines only: the last may be half written.
    for (size_t end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = all.substr(at, end - at);
      const uint64_t frame = std::strtoull(line.c_str(), nullptr, 10);
      if (frame == 0) continue;  // the header
      if (line.find(" time ") != std::string::npos) r.frames = std::max(r.frames, frame);
      if (!text.empty() && line.find(text) != std::string::npos) r.matches.push_back(frame);
    }
    return r;
  }
  template <class F>
  bool wait(const std::string& text, double seconds, F done) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done(read(text))) {
      if (std::chrono::steady_clock::now() > until) return false;
      pause_for(0.02);
    }
    return true;
  }
  std::string path_;
};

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
    auto read = read_journal_file(journal);
    ASSERT_TRUE(read) << read.reason();
    j = *read;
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
  JournalWatch watch(journal);
  // The menu is up from the third frame; each screen shows within three frames of its tap.
  ASSERT_TRUE(watch.wait_frames(5)) << game.stderr_text();
  mouse->click(start);
  ASSERT_TRUE(watch.wait_for(" ended ", 1, 3)) << "the click on start never reached the game";
  mouse->click(gun);
  ASSERT_TRUE(watch.wait_for(" ended ", 2, 3)) << "the click on the gun never reached the game";
  // Aim about and tap in the street, then pause the day, and end once the pause is shown.
  mouse->drag({900, 300}, {500, 420}, 8);
  mouse->drag({400, 500}, {800, 250}, 6);
  mouse->click({700, 330});
  mouse->click({300, 200});
  mouse->key(XK_Escape);
  ASSERT_TRUE(watch.wait_for(" back", 1, 3)) << "the Escape never reached the game";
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
  JournalWatch watch(journal);
  ASSERT_TRUE(watch.wait_frames(5)) << game.stderr_text();
  mouse->click(start);
  ASSERT_TRUE(watch.wait_for(" ended ", 1, 3)) << "the click on start never reached the game";
  mouse->click(gun);
  ASSERT_TRUE(watch.wait_for(" ended ", 2, 3)) << "the click on the gun never reached the game";
  mouse->drag({900, 300}, {600, 380}, 6);
  mouse->resize(900, 1000);
  // The pause button is clicked where the new size lays it out, once the game has that size.
  ASSERT_TRUE(watch.wait_for(" resize 900 1000 ", 1, 2)) << "the new size never reached the game";
  mouse->drag({500, 400}, {700, 300}, 6);
  mouse->click(pause);
  ASSERT_TRUE(watch.wait_for(" ended ", 5, 3)) << "the click on pause never reached the game";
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
