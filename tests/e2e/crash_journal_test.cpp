// A game killed in the middle of a day leaves its session journal under XDG_STATE_HOME: the
// next start names it in one line (once), and it replays to the state the killed game had
// reached at its last journalled frame, which a fresh run of the same seed stopped at that
// frame confirms.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/app_fixture.h"
#include "support/program.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int code;
  std::string out, err;
};

class CrashJournal : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(ud::test::program_path())) << ud::test::program_path() << " is not built";
    dir = ud::test::make_temp_dir("ud-crash");
    state = dir + "/state";
  }
  void TearDown() override { fs::remove_all(dir); }

  Outcome run(const std::vector<std::string>& args) {
    ud::test::Program p(args, dir, {"UNDEAD_DAYS_ADS=fail", "XDG_STATE_HOME=" + state});
    EXPECT_TRUE(p.started());
    int code = p.wait(180);
    return {code, p.stdout_text(), p.stderr_text()};
  }
  std::vector<fs::path> journals() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(state + "/undead-days/journals", ec)) out.push_back(e.path());
    return out;
  }
  static std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The frame number that starts the journal's last line.
  static std::string last_frame_of(const std::string& text) {
    const size_t start = text.rfind('\n', text.size() - 2) + 1;
    return text.substr(start, text.find(' ', start) - start);
  }
  static std::string digest_line(const std::string& out) {
    const size_t at = out.find("state digest ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
  }

  std::string dir, state;
};

TEST_P(CrashJournal, AKilledDayReplaysToTheFramesItHadPlayed) {
  const int sig = GetParam();
  {
    // Under the address sanitizer the SIGSEGV sent here would end in its report and an abort:
    // the game must die of the signal itself, as it does for a player.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(asan && *asan ? std::string(asan) + ":" : "") + "handle_segv=0";
    ud::test::Program game({"--headless", "--autoplay", "--days", "100", "--seed", "31", "--data-dir", dir + "/a"},
                           dir, {"UNDEAD_DAYS_ADS=fail", "XDG_STATE_HOME=" + state, "ASAN_OPTIONS=" + asan_options});
    ASSERT_TRUE(game.started());
    // Well into the first day: the journal holds a few hundred frames.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until &&
           (journals().size() != 1 || fs::file_size(journals()[0]) < 20000))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(journals().size(), 1u);
    game.signal(sig);
    EXPECT_EQ(game.wait(30), 128 + sig) << game.stderr_text();
  }
  const fs::path left = journals().at(0);
  const std::string text = text_of(left);
  ASSERT_EQ(text.find("\nend "), std::string::npos) << "a killed game wrote an end line";
  const std::string frame = last_frame_of(text);
  ASSERT_GT(std::stoull(frame), 100u) << text.substr(text.size() - 200);

  // The next start says where it is, in one line; the start after it has nothing to say.
  Outcome next = run({"--headless", "--frames", "2", "--data-dir", dir + "/b"});
  ASSERT_EQ(next.code, 0) << next.err;
  const std::string notice = "the last session did not end cleanly; its journal is " + left.string();
  EXPECT_NE(next.err.find(notice), std::string::npos) << next.err;
  Outcome after = run({"--headless", "--frames", "2", "--data-dir", dir + "/c"});
  ASSERT_EQ(after.code, 0) << after.err;
  EXPECT_EQ(after.err.find("did not end cleanly"), std::string::npos) << after.err;

  Outcome replayed = run({"--headless", "--replay", left.string(), "--state-digest", "--data-dir", dir + "/d"});
  ASSERT_EQ(replayed.code, 0) << replayed.err;
  Outcome fresh = run({"--headless", "--autoplay", "--days", "100", "--seed", "31", "--frames", frame, "--state-digest",
                   "--data-dir", dir + "/e"});
  ASSERT_EQ(fresh.code, 0) << fresh.err;
  EXPECT_NE(digest_line(fresh.out).find(" after frame " + frame), std::string::npos) << fresh.out;
  EXPECT_EQ(digest_line(replayed.out), digest_line(fresh.out));
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashJournal, ::testing::Values(SIGSEGV, SIGKILL),
                         [](const auto& info) { return info.param == SIGSEGV ? "Segv" : "Kill"; });

}  // namespace
