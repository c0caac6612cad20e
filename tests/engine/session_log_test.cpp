// The session's log file under the state folder: every line goes to it as well as where it went
// before, and a few sessions' files are kept like the journals.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/session_journal.h"
#include "support/app_fixture.h"

namespace fs = std::filesystem;

namespace ud {
namespace {

// Binary mode leaves line ends as they are in the file. A file that cannot be opened gives an
// empty string.
std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> logs_in(const std::string& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir + "/logs", ec)) out.push_back(e.path());
  // Directory order is unspecified. The file names carry the time, so sorting by name puts the
  // oldest first.
  std::sort(out.begin(), out.end());
  return out;
}

class SessionLogs : public ::testing::Test {
 protected:
  void SetUp() override { dir = test::make_temp_dir("ud-logs"); }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir;
};

TEST_F(SessionLogs, EveryLineGoesToTheFileAndWhereItWentBefore) {
  std::vector<std::string> seen;
  // set_log_sink hands back the sink it replaces. This one writes into a local, so the old sink
  // has to be put back before seen goes away.
  LogSink before = set_log_sink([&](LogLevel, std::string_view line) { seen.emplace_back(line); });
  log_info("before the session");
  std::string path;
  {
    auto log = SessionLog::start(dir, "undead-days test, seed 4");
    ASSERT_TRUE(log) << log.reason();
    // Copied out because the log object ends with this block, while the file is read after it.
    path = (*log)->path();
    log_warning("the ads client failed: no fill");
    log_error("models/level.glb: no Player_Point");
  }
  log_info("after the session");
  set_log_sink(std::move(before));

  // The sink gets the bare text, without the opening line given to start; in the file the warning
  // and the error have their level in front.
  EXPECT_EQ(seen, (std::vector<std::string>{"before the session", "the ads client failed: no fill",
                                            "models/level.glb: no Player_Point", "after the session"}));
  const std::string text = text_of(path);
  EXPECT_EQ(text.rfind("undead-days test, seed 4\n", 0), 0u) << text;
  EXPECT_NE(text.find("[warning] the ads client failed: no fill\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[error] models/level.glb: no Player_Point\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("before the session"), std::string::npos) << text;
  EXPECT_EQ(text.find("after the session"), std::string::npos) << text;
}

TEST_F(SessionLogs, TheNewestAreKeptAndOneARunningGameHoldsIsLeftToIt) {
  auto running = SessionLog::start(dir);
  ASSERT_TRUE(running) << running.reason();
  const std::string held = (*running)->path();
  std::vector<std::string> made;
  for (size_t i = 0; i < kKeptSessionLogs + 3; ++i) {
    // The names tell the millisecond apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    auto log = SessionLog::start(dir);
    ASSERT_TRUE(log) << log.reason();
    made.push_back((*log)->path());
  }
  // The held log takes one of the kept places, which leaves kKeptSessionLogs - 1 for the newest
  // closed ones. With a limit of 5, for example, 8 are made, the first 4 go and the last 4 stay
  // beside the held one.
  std::vector<std::string> expected(made.end() - static_cast<long>(kKeptSessionLogs - 1), made.end());
  expected.insert(expected.begin(), held);
  std::vector<std::string> kept;
  for (const fs::path& p : logs_in(dir)) kept.push_back(p.string());
  EXPECT_EQ(kept, expected);
}

TEST_F(SessionLogs, AFolderThatCannotBeMadeIsAReasonNotACrash) {
  // A plain file stands where the state folder should be, so no logs folder can be made under it.
  std::ofstream(dir + "/file") << "x";
  auto log = SessionLog::start(dir + "/file");
  ASSERT_FALSE(log);
  EXPECT_NE(log.reason().find("cannot make the log folder"), std::string::npos) << log.reason();
}

}  // namespace
}  // namespace ud
