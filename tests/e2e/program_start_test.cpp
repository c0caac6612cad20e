// The program's own lines about its command line, its assets folder and its data folder, read
// from the real program run headless: one clear line for what stops it, and no claim that
// data is saved where it is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "platform/version.h"
#include "support/program.h"

using namespace ud;
namespace fs = std::filesystem;

namespace {

// Starts the built program as a child process, lets it play headless for a tenth of a second and
// judges it by its exit code and by the separate lines of its two output streams. Each test has
// its own temporary folder, which holds the data folder, any linked copy of the assets and the log
// files, and which goes away with the test. Runs within one test can share a data folder, so a
// later run sees what an earlier one left there, and some tests rely on that order.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(test::program_path())) << test::program_path() << " is not built";
    dir = test::make_temp_dir("ud-start");
  }
  void TearDown() override {
    // A folder that is immutable or has mode 0500 would not let its entries be deleted, so both
    // are undone before the removal. The flag goes first, because chmod is refused on an immutable
    // folder. The comma keeps both calls under the one condition.
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_directory()) test::set_immutable(e.path().string(), false), chmod(e.path().c_str(), 0700);
    fs::remove_all(dir);
  }
  // Runs the program headless for a moment with `args` added; waits for its end.
  struct Run {
    int code;
    std::vector<std::string> out, err;
  };
  Run run(std::vector<std::string> args) {
    // Put in front, so that the caller's arguments stay last and an option without its value
    // really ends the command line.
    args.insert(args.begin(), {"--headless", "--seconds", "0.1"});
    test::Program p(args, dir);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(p.started());
    int code = p.wait(60);
    return {code, lines_of(p.stdout_text()), lines_of(p.stderr_text())};
  }
  // A copy of the game's assets as links, without the files under `left_out`.
  std::string assets_without(const std::string& left_out) {
    const fs::path from = fs::path(UD_SOURCE_DIR) / "assets", to = fs::path(dir) / "assets";
    for (const auto& e : fs::recursive_directory_iterator(from)) {
      const std::string rel = fs::relative(e.path(), from).string();
      // The test is on the start of the relative path, so "sounds/click" drops sounds/click.wav
      // while "sounds/" drops the whole folder. An empty string would match every path, hence the
      // guard. Folders are skipped here and made only as parents of a linked file, so a left-out
      // folder is absent, not empty.
      if (!e.is_regular_file() || (!left_out.empty() && rel.rfind(left_out, 0) == 0)) continue;
      fs::create_directories((to / rel).parent_path());
      fs::create_symlink(e.path(), to / rel);
    }
    return to.string();
  }

  std::string dir;
};

TEST_F(ProgramStart, AWrongOrMissingValueIsRefusedInOneLine) {
  std::ofstream(dir + "/plain") << "x";
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // The values cover what a number parser may let through: infinity, not-a-number, 1e9999 beyond a
  // double's range, integers too long for 64 bits, a negative seed and no value at all. The last
  // case gives --data-dir twice, and the second one has to be examined.
  for (const Case& c : std::vector<Case>{
           {{"--seconds", "inf"}, "--seconds wants a number of seconds"},
           {{"--seconds", "1e9999"}, "--seconds wants a number of seconds"},
           {{"--seconds", "nan"}, "--seconds wants a number of seconds"},
           {{"--seconds"}, "--seconds wants a number of seconds"},
           {{"--at", "inf"}, "--at wants a number of seconds"},
           {{"--at-frame", "99999999999999999999999"}, "--at-frame wants a frame number"},
           {{"--seed", "99999999999999999999999"}, "--seed wants a whole number"},
           {{"--seed", "-5"}, "--seed wants a whole number"},
           {{"--data-dir"}, "--data-dir wants a folder"},
           {{"--data-dir", dir + "/plain"}, "is a file, not a folder"},
       }) {
    std::vector<std::string> args = c.args;
    // The bad value last, so that a missing one really ends the line.
    args.insert(args.begin(), {"--data-dir", dir + "/data"});
    Run r = run(args);
    const std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    // A refused command line ends with 2, unusable assets with 1.
    EXPECT_EQ(r.code, 2) << what;
    ASSERT_EQ(r.err.size(), 1u) << what;
    EXPECT_NE(r.err[0].find(c.says), std::string::npos) << what << ": " << r.err[0];
    EXPECT_TRUE(r.out.empty()) << what << ": the game started";
  }
}

TEST_F(ProgramStart, AnAssetsFolderWithoutWhatTheGameNeedsStopsItInOneLine) {
  struct Case {
    // A path prefix for assets_without; empty leaves out nothing.
    std::string left_out;
    std::vector<std::string> named;
  };
  for (const Case& c : std::vector<Case>{
           {"", {}},
           {"111_LanguageFile/en/", {"111_LanguageFile/en/TextData"}},
           {"sounds/", {"sounds/"}},
           {"sounds/click", {"sounds/click.wav"}},
           {"110_DataFile/encry", {"110_DataFile/encry_Weapon"}},
           {"config/", {"config/game_settings.json"}},
       }) {
    // The previous case's links must go first: making a link that already exists throws, and files
    // meant to be missing would still be there.
    fs::remove_all(dir + "/assets");
    Run r = run({"--data-dir", dir + "/data", "--assets-dir", assets_without(c.left_out)});
    // The control case: a complete tree of links runs, so the other cases fail for their missing
    // files and not for being links.
    if (c.named.empty()) {
      EXPECT_EQ(r.code, 0) << "a full copy runs";
      continue;
    }
    EXPECT_EQ(r.code, 1) << c.left_out;
    ASSERT_EQ(r.err.size(), 1u) << c.left_out;
    for (const std::string& n : c.named) EXPECT_NE(r.err[0].find(n), std::string::npos) << r.err[0];
    EXPECT_TRUE(r.out.empty()) << c.left_out << ": the game started";
  }
  // With nothing there at all, one line still has to name every missing part, not just the first.
  fs::create_directory(dir + "/empty");
  Run r = run({"--data-dir", dir + "/data", "--assets-dir", dir + "/empty"});
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.err.size(), 1u);
  for (const char* n : {"encry_Weapon", "weapon_models", "111_LanguageFile/en/TextData", "game_settings", "sounds/"})
    EXPECT_NE(r.err[0].find(n), std::string::npos) << r.err[0];
}

TEST_F(ProgramStart, AFolderThatCannotBeWrittenIsAPermissionProblemAndNothingClaimsASave) {
  const std::string data = dir + "/locked-up";
  fs::create_directory(data);
  // The immutable flag stops root too, whom mode bits do not. Where it cannot be set, an ordinary
  // user gets a read-only folder instead, and root has to skip.
  if (!test::set_immutable(data, true)) {
    if (geteuid() == 0) GTEST_SKIP() << "this file system has no immutable flag and root ignores modes";
    ASSERT_EQ(chmod(data.c_str(), 0500), 0);
  }
  Run r = run({"--data-dir", data});
  ASSERT_EQ(r.code, 0);
  ASSERT_GE(r.out.size(), 2u);
  EXPECT_EQ(r.out.front().find("saved data in"), std::string::npos) << r.out.front();
  EXPECT_NE(r.out.front().find("cannot be written"), std::string::npos) << r.out.front();
  EXPECT_NE(r.out.back().find("NOT saved"), std::string::npos) << r.out.back();
  std::string log;
  for (const auto& l : r.err) log += l + "\n";
  // The log must give the real cause, not the missing file that follows from it.
  EXPECT_NE(log.find("permission"), std::string::npos) << log;
  EXPECT_EQ(log.find("No such file"), std::string::npos) << log;
}

TEST_F(ProgramStart, SavedDataHeldByAnotherProcessIsNeitherReadNorWrittenOver) {
  const std::string data = dir + "/data";
  // This first run creates the store and its User_Gold row. An UPDATE that matches no row also
  // returns SQLITE_OK, so only the last check proves that the value was set.
  ASSERT_EQ(run({"--data-dir", data}).code, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data + "/prefs.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE prefs SET value = 54321 WHERE key = 'User_Gold'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The UPDATE above is already committed, so the later ROLLBACK only releases the lock.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  Run held = run({"--data-dir", data});
  // Released before the assertions, so that a failing one cannot leave the database locked and
  // open.
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_EQ(held.code, 0);
  ASSERT_GE(held.out.size(), 2u);
  EXPECT_NE(held.out.front().find("gold 0, saved data not read"), std::string::npos) << held.out.front();
  EXPECT_NE(held.out.back().find("NOT saved"), std::string::npos) << held.out.back();
  ASSERT_EQ(held.err.size(), 1u);
  EXPECT_NE(held.err[0].find("cannot be read"), std::string::npos) << held.err[0];

  // Finding 54,321 again shows that the shut-out run, which played with gold 0, did not write its
  // own value over it.
  Run later = run({"--data-dir", data});
  ASSERT_GE(later.out.size(), 1u);
  EXPECT_NE(later.out.front().find("gold 54,321, saved data in"), std::string::npos) << later.out.front();
}

TEST_F(ProgramStart, ADamagedStoreIsKeptAsideWithOneLogLineThatTheSessionsLogFileKeepsToo) {
  const std::string data = dir + "/data";
  fs::create_directory(data);
  // Plain x bytes lack SQLite's file header, so this cannot be opened as a database.
  std::ofstream(data + "/prefs.db") << std::string(4096, 'x');
  Run r = run({"--data-dir", data, "--seed", "9"});
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.err.size(), 1u);
  EXPECT_NE(r.err[0].find("prefs.db.corrupt-"), std::string::npos) << r.err[0];
  std::vector<fs::path> logs;
  for (const auto& e : fs::directory_iterator(dir + "/xdg-state/undead-days/logs")) logs.push_back(e.path());
  // The folder is new for this test and the program ran once, so exactly one log is expected.
  ASSERT_EQ(logs.size(), 1u);
  std::ifstream in(logs[0]);
  std::stringstream text;
  text << in.rdbuf();
  const std::vector<std::string> file = lines_of(text.str());
  ASSERT_EQ(file.size(), 2u) << text.str();
  EXPECT_EQ(file[0], "undead-days " + std::string(program_version()) + ", seed 9");
  // The same line, after the seconds since the start.
  EXPECT_NE(file[1].find(r.err[0]), std::string::npos) << file[1];
  // After the damaged file is set aside, the session must still save normally.
  ASSERT_GE(r.out.size(), 2u);
  EXPECT_NE(r.out.front().find("saved data in"), std::string::npos) << r.out.front();
  EXPECT_EQ(r.out.back().find("NOT saved"), std::string::npos) << r.out.back();
}

}  // namespace
