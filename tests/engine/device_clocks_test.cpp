// The Linux clocks and package query: zone offsets from the C library's database with daylight
// saving, the clocks against the system's own readings, and desktop entries coming and going.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/os/linux/device_linux.h"
#include "support/app_fixture.h"
#include "support/engine_fixture.h"
#include "support/device_doubles.h"

using namespace ud;
namespace fs = std::filesystem;

namespace {

// tz is a POSIX zone string, whose sign runs the other way: it counts hours west of Greenwich, so
// "<+0530>-5:30" is an offset of +19800 seconds.
struct OffsetCase {
  const char* tz;
  int64_t unix_s;
  int32_t offset_s;
};
// gtest finds this by the type's namespace, so it must stay beside OffsetCase; a failing case then
// prints its zone and instant.
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.tz << " at " << c.unix_s; }

class ZoneOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ZoneOffset, ComesFromTheZoneRulesAtThatInstant) {
  test::ScopedTimeZone zone(GetParam().tz);
  auto offset = system_utc_offset_s(GetParam().unix_s);
  ASSERT_TRUE(offset) << offset.reason();
  EXPECT_EQ(*offset, GetParam().offset_s);
  // The wall clock must agree with the free function.
  EXPECT_EQ(LinuxWallClock().utc_offset_s(GetParam().unix_s), GetParam().offset_s);
}

// New York's rules: summer time from the second Sunday of March, 02:00 local, to the first
// Sunday of November; in 2024 that is 10 March 07:00 UTC and 3 November 06:00 UTC.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
// The New York cases come in pairs one second apart around each change: -18000 up to the last
// second of winter time, -14400 from the next, and back in autumn. The +14 and -12 cases try the
// far ends of the range.
INSTANTIATE_TEST_SUITE_P(
    Zones, ZoneOffset,
    ::testing::Values(OffsetCase{"UTC0", 1'577'836'800, 0}, OffsetCase{"<+0530>-5:30", 1'577'836'800, 19'800},
                      OffsetCase{"<+14>-14", 1'577'836'800, 50'400}, OffsetCase{"<-12>12", 1'577'836'800, -43'200},
                      OffsetCase{kNewYork, 1'710'053'999, -18'000}, OffsetCase{kNewYork, 1'710'054'000, -14'400},
                      OffsetCase{kNewYork, 1'730'613'599, -14'400}, OffsetCase{kNewYork, 1'730'613'600, -18'000},
                      OffsetCase{"CET-1CEST,M3.5.0,M10.5.0/3", 1'719'835'200, 7'200}));

TEST(ZoneOffset, FollowsAZoneChangedWhileRunningAndRefusesInstantsBeyondTheLibrary) {
  {
    // The same instant is asked in two zones. The inner scope ends the first zone before the
    // second is set, and a remembered offset would give 0 instead of 32400.
    test::ScopedTimeZone utc("UTC0");
    EXPECT_EQ(*system_utc_offset_s(0), 0);
  }
  test::ScopedTimeZone tokyo("<+09>-9");
  EXPECT_EQ(*system_utc_offset_s(0), 9 * 3600);
  // Year 2^55 or so: tm_year no longer holds it.
  EXPECT_FALSE(system_utc_offset_s(int64_t{1} << 62));
}

TEST(Clocks, TheWallClockIsTheSystemTimeAndTheBootClockTheUptime) {
  auto system_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The two readings are taken at slightly different moments, so up to a second of difference is
  // allowed.
  EXPECT_NEAR(static_cast<double>(LinuxWallClock().now_ns()), static_cast<double>(system_ns), 1e9);

  // /proc/uptime counts from the same start, time asleep included.
  std::ifstream uptime("/proc/uptime");
  double up_s = 0;
  ASSERT_TRUE(uptime >> up_s);
  LinuxBootClock boot;
  int64_t a = boot.since_boot_ms();
  EXPECT_NEAR(static_cast<double>(a), up_s * 1000, 2000);
  // A later reading may equal the earlier one but must not be below it.
  EXPECT_GE(boot.since_boot_ms(), a);
}

class PackageQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test::make_temp_dir("ud-apps");
    user = root + "/home/applications";
    system = root + "/usr/applications";
    fs::create_directories(user);
    fs::create_directories(system);
  }
  void TearDown() override { fs::remove_all(root); }
  // The file's name carries the identifier. The unnamed stream closes at the end of the statement,
  // so the entry is complete when a query looks.
  void entry(const std::string& dir, const std::string& id) {
    std::ofstream(dir + "/" + id + ".desktop") << "[Desktop Entry]\nType=Application\nName=" << id << "\n";
  }
  std::string root, user, system;
};

TEST_F(PackageQueryTest, AnAppIsInstalledWhileADesktopEntryNamedAfterItIsInAFolder) {
  // One query object serves the whole test, made before any entry exists, so each answer has to
  // come from a fresh look at the folders.
  LinuxPackageQuery query({user, system});
  const std::string id = "com.example.night";
  // The fallback is always the opposite of the expected answer, so an error fails the check as
  // well.
  EXPECT_EQ(query.installed(id).value_or(true), false);
  entry(system, id);
  EXPECT_EQ(query.installed(id).value_or(false), true);
  fs::remove(system + "/" + id + ".desktop");
  entry(user, id);
  EXPECT_EQ(query.installed(id).value_or(false), true);
  fs::remove(user + "/" + id + ".desktop");
  EXPECT_EQ(query.installed(id).value_or(true), false);
  // A folder of that name is no entry; nor is an entry of another app.
  fs::create_directories(user + "/" + id + ".desktop");
  // The identifier is only the beginning of this name; the whole name has to match.
  entry(system, "com.example.nightfall");
  EXPECT_EQ(query.installed(id).value_or(true), false);
}

TEST_F(PackageQueryTest, ANameThatLeavesItsFolderIsRefused) {
  // From the user folder "../../escape" leads to exactly this entry. It does exist, so only a
  // check of the name itself can turn the query away.
  entry(root, "escape");
  LinuxPackageQuery query({user});
  test::LogCapture log;
  for (const char* id : {"../../escape", "a/b", "", ".hidden", "com.example.game\n", "com example"})
    EXPECT_FALSE(query.installed(id)) << id;
  EXPECT_TRUE(log.contains("is not a package identifier"));
}

TEST_F(PackageQueryTest, AFolderThatCannotBeReadIsAnErrorUnlessAnotherHasTheEntry) {
  // Root is not held back by folder permissions, so the unreadable folder could not be set up.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const std::string id = "com.example.night";
  fs::permissions(user, fs::perms::none);
  LinuxPackageQuery query({user, system});
  auto unknown = query.installed(id);
  // An error, not "not installed": the entry might be in the folder that could not be read.
  EXPECT_FALSE(unknown);
  entry(system, id);
  EXPECT_EQ(query.installed(id).value_or(false), true);
  // Given back so that TearDown can list and remove the folder.
  fs::permissions(user, fs::perms::owner_all);
}

TEST(XdgApplicationDirs, ComeFromTheDataHomeThenTheDataDirsAbsoluteOnly) {
  // Optional values tell an unset variable from an empty one, so each can be put back as it was.
  std::vector<std::pair<std::string, std::optional<std::string>>> kept;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
    const char* v = std::getenv(name);
    kept.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  setenv("HOME", "/home/player", 1);
  setenv("XDG_DATA_HOME", "/data/me", 1);
  // The relative entry is dropped, and the slash at the end of the last one is not doubled in the
  // result.
  setenv("XDG_DATA_DIRS", "/opt/share:relative/share:/usr/share/", 1);
  EXPECT_EQ(xdg_application_dirs(),
            (std::vector<std::string>{"/data/me/applications", "/opt/share/applications", "/usr/share/applications"}));
  // A relative data home counts as unset and falls back to the folder under HOME; without
  // XDG_DATA_DIRS the two standard system folders are used.
  setenv("XDG_DATA_HOME", "relative", 1);
  unsetenv("XDG_DATA_DIRS");
  EXPECT_EQ(xdg_application_dirs(),
            (std::vector<std::string>{"/home/player/.local/share/applications", "/usr/local/share/applications",
                                      "/usr/share/applications"}));
  // The environment belongs to the whole test process, so later tests would see whatever is left
  // here. The checks above are EXPECT, not ASSERT, so a failed one still reaches this loop.
  for (const auto& [name, value] : kept) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

}  // namespace
