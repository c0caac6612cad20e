// The program as cmake --install lays it out: it finds its resources beside itself, then under
// XDG_DATA_DIRS, --assets-dir winning over both, and it writes nothing into the installed tree,
// only its store under XDG_DATA_HOME and its journal under XDG_STATE_HOME.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "support/program.h"

namespace fs = std::filesystem;

namespace {

// Every file under `root`, as paths relative to it.
std::vector<std::string> files_under(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) out.push_back(fs::relative(e.path(), root).string());
  // Directory iteration comes in no fixed order; sorted, two listings of the same tree compare
  // equal.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(InstalledLayout, FindsItsResourcesAndWritesOnlyUnderTheXdgFolders) {
  const std::string dir = ud::test::make_temp_dir("ud-installed");
  const fs::path prefix = fs::path(dir) / "prefix";
  std::string out;
  // A real install into a temporary prefix, asserted because each later step runs or moves what it
  // put there.
  ASSERT_EQ(ud::test::run_command({"cmake", "--install", UD_BINARY_DIR, "--prefix", prefix.string()}, out), 0) << out;
  const std::string game = (prefix / "bin/undead-days").string();
  ASSERT_TRUE(fs::exists(prefix / "share/undead-days/config/game_settings.json"));
  // Taken before the first run, so the comparison at the end shows whatever the runs added or
  // removed.
  const std::vector<std::string> installed = files_under(prefix);

  struct Case {
    const char* what;
    std::vector<std::string> extra_args;
    std::string data_dirs;
    bool move_share;  // the resources only under XDG_DATA_DIRS
    bool hide_sounds;  // a refusal names the folder the program took
    int code;
    // Text the run's output must contain. The three failing cases share exit code 1, so this is
    // what tells their reasons apart.
    std::string says;
  };
  // In the third case the folder with the resources stands second in XDG_DATA_DIRS, behind a
  // relative entry the search has to get past.
  const Case cases[] = {
      {"beside the program", {"--autoplay"}, "/nonexistent", false, false, 0, "Day 1 "},
      {"beside the program, damaged", {}, "", false, true, 1,
       "the assets folder " + (prefix / "share/undead-days").string() + " lacks"},
      {"under XDG_DATA_DIRS", {}, "relative/path:" + dir + "/elsewhere", true, false, 0, "ran headless"},
      {"under XDG_DATA_DIRS, damaged", {}, dir + "/elsewhere", true, true, 1,
       "the assets folder " + dir + "/elsewhere/undead-days lacks"},
      {"--assets-dir wins", {"--assets-dir", dir + "/none"}, "", false, false, 1,
       "there is no assets folder at " + dir + "/none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.move_share) {
      fs::create_directories(fs::path(dir) / "elsewhere");
      fs::rename(prefix / "share/undead-days", fs::path(dir) / "elsewhere/undead-days");
    }
    // Follows the move just made, so that sounds is hidden in the folder the program is expected
    // to take.
    const fs::path share = c.move_share ? fs::path(dir) / "elsewhere/undead-days" : prefix / "share/undead-days";
    if (c.hide_sounds) fs::rename(share / "sounds", fs::path(dir) / "sounds");
    // The case's index, by pointer difference because c refers into the array: home-0 to home-4.
    // With a home of its own, no case passes on a store or journal an earlier one left.
    const std::string home = dir + "/home-" + std::to_string(&c - cases);
    std::string log;
    std::vector<std::string> args = {"env", "HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                                     "XDG_STATE_HOME=" + home + "/state", "XDG_DATA_DIRS=" + c.data_dirs,
                                     "SDL_AUDIODRIVER=dummy", "UNDEAD_DAYS_ADS=fail", game, "--headless"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    EXPECT_EQ(ud::test::run_command(args, log), c.code) << log;
    EXPECT_NE(log.find(c.says), std::string::npos) << log;
    if (c.code == 0) {
      EXPECT_TRUE(fs::exists(home + "/data/undead-days/prefs.db")) << log;
      EXPECT_FALSE(files_under(home + "/state/undead-days/journals").empty()) << log;
    }
    // Undone in reverse order: share still names the moved folder, so sounds has to return before
    // that folder does. The checks above are EXPECTs, so a failed case still gets here and leaves
    // the tree whole for the next.
    if (c.hide_sounds) fs::rename(fs::path(dir) / "sounds", share / "sounds");
    if (c.move_share) fs::rename(fs::path(dir) / "elsewhere/undead-days", prefix / "share/undead-days");
  }
  EXPECT_EQ(files_under(prefix), installed) << "the game wrote into its installed files";
  fs::remove_all(dir);
}

}  // namespace
