// The program's window as a player first sees it, through SDL's offscreen driver on a fresh data
// folder: a picture that is not blank, with the visible buttons drawn where the layout puts them;
// and a screenshot on a signal while it runs, as a driving test takes them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stb_image.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"
#include "ui/button_script.h"

extern char** environ;

using namespace ud;

namespace {

const std::string kProgram = std::string(UD_BINARY_DIR) + "/undead-days";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program, started without a shell, its output in files, with no display and no sound card.
class Program {
 public:
  Program(const std::vector<std::string>& args, const std::string& dir) : out_(dir + "/stdout"), err_(dir + "/stderr") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("SDL_VIDEODRIVER=", 0) != 0 && v.rfind("SDL_AUDIODRIVER=", 0) != 0) env.push_back(v);
    }
    env.push_back("SDL_VIDEODRIVER=offscreen");
    env.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> argv{const_cast<char*>(kProgram.c_str())}, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, kProgram.c_str(), &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // The exit status, or -1 when it did not end within the time.
  int wait(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  // Waits until the program's log holds `text`.
  bool log_shows(const std::string& text, double seconds) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (stderr_text().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void signal(int sig) const { kill(pid_, sig); }
  std::string stderr_text() const { return read_file(err_); }
  std::string stdout_text() const { return read_file(out_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  // y up, like screen points.
  uint32_t at(Vec2 p) const {
    int x = std::clamp(static_cast<int>(p.x), 0, w - 1), y = std::clamp(h - 1 - static_cast<int>(p.y), 0, h - 1);
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    return (uint32_t{px[i]} << 16) | (uint32_t{px[i + 1]} << 8) | px[i + 2];
  }
};

Picture load(const std::string& path) {
  Picture p;
  int n = 0;
  unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
  if (!data) return p;
  p.px.assign(data, data + static_cast<size_t>(p.w) * static_cast<size_t>(p.h) * 3);
  stbi_image_free(data);
  return p;
}

int channel_gap(uint32_t a, uint32_t b) {
  int gap = 0;
  for (int shift : {0, 8, 16})
    gap = std::max(gap, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
  return gap;
}

class Screenshot : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram << " is not built (target undead-days)";
    dir = test::make_temp_dir("ud-e2e");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    GameFixture::TearDown();
  }
  std::string dir;
};

TEST_F(Screenshot, TheFirstScreenIsDrawnWithItsButtons) {
  const std::string shot = dir + "/first.png";
  Program game({"--screenshot", shot, "--at", "1.5", "--data-dir", dir + "/data"}, dir);
  ASSERT_TRUE(game.started());
  ASSERT_EQ(game.wait(60), 0) << game.stderr_text();
  EXPECT_NE(game.stderr_text().find("screenshot " + shot + ": 1280x720, frame "), std::string::npos)
      << game.stderr_text();

  Picture p = load(shot);
  ASSERT_EQ(p.w, 1280) << "no picture at " << shot;
  ASSERT_EQ(p.h, 720);
  // Not blank: the brightness varies across the picture.
  double sum = 0, sum2 = 0;
  std::map<uint32_t, int> counts;
  for (size_t i = 0; i < p.px.size(); i += 3) {
    double v = 0.299 * p.px[i] + 0.587 * p.px[i + 1] + 0.114 * p.px[i + 2];
    sum += v;
    sum2 += v * v;
    ++counts[(uint32_t{p.px[i]} << 16) | (uint32_t{p.px[i + 1]} << 8) | p.px[i + 2]];
  }
  const double n = static_cast<double>(p.px.size() / 3);
  const double variance = sum2 / n - (sum / n) * (sum / n);
  EXPECT_GT(variance, 100) << "the picture is (nearly) one colour";
  uint32_t background = 0;
  int most = 0;
  for (auto& [c, k] : counts)
    if (k > most) most = k, background = c;

  // The same scene headless at the same time tells where its visible buttons are.
  start_game();
  engine->run_seconds(1.5f);
  int checked = 0;
  for (SceneObject* root : engine->roots())
    for (Button_Script* b : root->get_in_children<Button_Script>()) {
      SceneObject& o = b->object();
      const Image* look = o.get<Image>();
      const UIRect* r = o.get<UIRect>();
      if (!o.live() || !look || look->color.a < 0.5f || !r) continue;
      const Vec2 centre = r->screen_rect().center();
      UIRect* top = engine->ui().hit_test(centre);
      if (!top || &top->object() != &o) continue;  // covered by something else
      ++checked;
      EXPECT_GT(channel_gap(p.at(centre), background), 12)
          << o.name() << " at (" << centre.x << ", " << centre.y << ") looks like the background";
    }
  EXPECT_GT(checked, 0) << "no visible button on the first screen";
}

TEST_F(Screenshot, ASignalTakesAScreenshotWhileTheGameRuns) {
  const std::string shot = dir + "/signal.png";
  Program game({"--screenshot", shot, "--seconds", "30", "--data-dir", dir + "/data"}, dir);
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.log_shows("window: ", 30)) << game.stderr_text();
  EXPECT_FALSE(std::filesystem::exists(shot)) << "no picture before it is asked for";
  game.signal(SIGUSR1);
  ASSERT_TRUE(game.log_shows("screenshot " + shot + ": 1280x720, frame ", 30)) << game.stderr_text();
  EXPECT_EQ(load(shot).w, 1280);
  EXPECT_EQ(game.wait(0.5), -1) << "the game goes on after the picture";
  game.signal(SIGTERM);
  EXPECT_NE(game.wait(30), -1);
}

}  // namespace
