// The wall-clock store: the packed form of local moments in several zones, the drift against the
// since-boot clock when the clock is set, the device restarts or daylight saving changes, and
// stored data that is not a valid moment.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <optional>

#include "services/real_time_script.h"
#include "support/app_fixture.h"
#include "support/engine_fixture.h"

using namespace ud;
namespace dt = ud::date_time;

namespace {

constexpr int64_t kMinute = 60'000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kTicksPerMs = dt::kTicksPerMillisecond;
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

// Ticks since 0001 of a calendar date and time.
int64_t ticks_of(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
  using namespace std::chrono;
  int64_t days = sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count();
  return dt::kUnixEpochTicks + ((days * 24 + h) * 60 + mi) * 60 * dt::kTicksPerSecond + int64_t{s} * dt::kTicksPerSecond;
}
int64_t unix_ns(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return (ticks_of(y, m, d, h, mi, s) - dt::kUnixEpochTicks) * 100;
}

class WallClockStore : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    start_context().Serive_ON = false;  // the developer warnings are part of what is checked
  }
  REAL_TIME_Script& store() { return REAL_TIME_Script::of(*engine); }

 public:
  // For the steps of the cases.
  using AppFixture::boot_clock;
  using AppFixture::pass_time;
  using AppFixture::wall_clock;
};

// ---------------------------------------------------------------------------------------------
// The packed form

TEST_F(WallClockStore, TheFirstMomentOf2020IsStoredAsTheSameTextInEveryZone) {
  wall_clock.set_ns(unix_ns(2020, 1, 1));
  wall_clock.use_system_zone();
  boot_clock.set_ms(123'456);
  for (const char* tz : {"UTC0", "<+0530>-5:30", kNewYork, "<+14>-14", "<-12>12"}) {
    test::ScopedTimeZone zone(tz);
    store().Save_DateTime("Moment");
    EXPECT_EQ(store().Load_STRING_Data("Moment"), "-8586237700854775808") << tz;
    EXPECT_EQ(store().Load_STRING_Data("Moment_ElapsedRealTime"), "123456") << tz;
  }
}

struct UnpackCase {
  const char* tz;
  int64_t saved_ns;
  int64_t local_ticks;  // the local clock reading it unpacks to
};
void PrintTo(const UnpackCase& c, std::ostream* os) { *os << c.tz << " " << c.saved_ns; }

class Unpacking : public WallClockStore, public ::testing::WithParamInterface<UnpackCase> {};

// Saved, then read back by a new process: the local clock reading at that instant.
TEST_P(Unpacking, GivesTheLocalReadingAtTheStoredInstant) {
  const UnpackCase& c = GetParam();
  test::ScopedTimeZone zone(c.tz);
  wall_clock.use_system_zone();
  wall_clock.set_ns(c.saved_ns);
  store().Save_DateTime("Moment");
  std::string text = store().Load_STRING_Data("Moment");
  EXPECT_EQ(text, std::to_string(dt::Pack_Local(c.saved_ns / 100 + dt::kUnixEpochTicks)));
  EXPECT_EQ(text[0], '-');
  pass_time(5 * kMinute);
  restart();
  DateTime back = store().Load_DateTime("Moment");
  EXPECT_EQ(back.Kind, DateTimeKind::Local);
  EXPECT_EQ(back.Ticks, c.local_ticks) << (back.Ticks - c.local_ticks) / dt::kTicksPerSecond << " s off";
}

INSTANTIATE_TEST_SUITE_P(
    Zones, Unpacking,
    ::testing::Values(
        UnpackCase{"UTC0", unix_ns(2020, 1, 1), ticks_of(2020, 1, 1)},
        UnpackCase{"<+0530>-5:30", unix_ns(2020, 1, 1), ticks_of(2020, 1, 1, 5, 30)},
        UnpackCase{"<-12>12", unix_ns(2020, 1, 1), ticks_of(2019, 12, 31, 12)},
        // New York springs forward at 02:00 local: one second apart, an hour and a second apart
        // on the clock.
        UnpackCase{kNewYork, unix_ns(2024, 3, 10, 6, 59, 59), ticks_of(2024, 3, 10, 1, 59, 59)},
        UnpackCase{kNewYork, unix_ns(2024, 3, 10, 7), ticks_of(2024, 3, 10, 3)},
        // ... and falls back at 02:00 summer time: two instants an hour apart read 01:30.
        UnpackCase{kNewYork, unix_ns(2024, 11, 3, 5, 30), ticks_of(2024, 11, 3, 1, 30)},
        UnpackCase{kNewYork, unix_ns(2024, 11, 3, 6, 30), ticks_of(2024, 11, 3, 1, 30)}));

TEST(PackedDateTime, UnpacksEachKindAndRefusesWhatIsNoDate) {
  auto utc = [](int64_t) { return 0; };
  auto east14 = [](int64_t) { return 14 * 3600; };
  constexpr int64_t kLocal = INT64_MIN;  // kind 2
  // Kinds 0 and 1 keep their count.
  EXPECT_EQ(dt::Unpack(12345, utc)->Ticks, 12345);
  EXPECT_EQ(dt::Unpack(12345, utc)->Kind, DateTimeKind::Unspecified);
  EXPECT_EQ(dt::Unpack((int64_t{1} << 62) | dt::kMaxTicks, utc)->Kind, DateTimeKind::Utc);
  // A local count wrapped below 0001 (a zone east of UTC on the first day) comes back.
  int64_t wrapped = dt::Pack_Local(-5 * dt::kTicksPerHour);
  EXPECT_EQ(dt::Unpack(wrapped, east14)->Ticks, 9 * dt::kTicksPerHour);
  // A local reading that would fall before 0001 moves on by a day.
  EXPECT_EQ(dt::Unpack(kLocal + dt::kTicksPerHour, [](int64_t) { return -3 * 3600; })->Ticks,
            22 * dt::kTicksPerHour);
  for (int64_t invalid : {dt::kMaxTicks + 1, (int64_t{1} << 62) | (dt::kMaxTicks + 1), kLocal + dt::kMaxTicks + 1,
                          int64_t{-1} /* kind bits 3 */, INT64_MAX})
    EXPECT_FALSE(dt::Unpack(invalid, utc)) << invalid;
  EXPECT_FALSE(dt::Unpack(kLocal + dt::kMaxTicks, east14));  // the local reading passes 9999
  EXPECT_FALSE(dt::Add_Seconds({dt::kMaxTicks - 5000, DateTimeKind::Local}, 0.001));
  EXPECT_EQ(dt::Add_Seconds({0, DateTimeKind::Local}, 1.0006)->Ticks, 1001 * kTicksPerMs);
}

// ---------------------------------------------------------------------------------------------
// The drift

struct DriftCase {
  const char* what;
  const char* tz;
  int64_t saved_ns;
  std::function<void(WallClockStore&)> after_saving;
  int64_t drift_ticks;
  int64_t give_or_take_ticks;
  std::optional<bool> warning;  // nullopt: either way
};

TEST_F(WallClockStore, TheDriftIsHowFarTheClockWasSetAheadOfTheSinceBootClock) {
  auto ms = [](int64_t n) { return n * kTicksPerMs; };
  const int64_t june = test::FakeWallClock::kDefaultStart;
  const std::vector<DriftCase> cases = {
      {"the clock set 3 hours ahead after 10 real minutes", "UTC0", june,
       [](WallClockStore& f) {
         f.pass_time(10 * kMinute);
         f.wall_clock.advance_ms(3 * kHour);
       },
       108'000'000'000, ms(5), false},
      {"no change of the clock", "UTC0", june, [](WallClockStore& f) { f.pass_time(10 * kMinute); }, 0, ms(5),
       std::nullopt},
      {"three days of no change: single precision puts the expected time 16 ms late", "UTC0", june,
       [](WallClockStore& f) { f.pass_time(72 * kHour); }, 0, 0, true},
      {"the clock set back an hour", "UTC0", june,
       [](WallClockStore& f) {
         f.pass_time(10 * kMinute);
         f.wall_clock.advance_ms(-kHour);
       },
       0, 0, true},
      {"a device restart, then the clock set ahead", "UTC0", june,
       [](WallClockStore& f) {
         f.pass_time(10 * kMinute);
         f.boot_clock.set_ms(2 * kMinute);
         f.wall_clock.advance_ms(3 * kHour);
       },
       0, 0, false},
      // Saved an hour after start-up; 30 more minutes up, 2 hours off, then up for 2 hours.
      {"a restart, then up longer than at saving: the earlier run and the time off count", "UTC0", june,
       [](WallClockStore& f) {
         f.pass_time(30 * kMinute);
         f.wall_clock.advance_ms(2 * kHour);
         f.boot_clock.set_ms(0);
         f.pass_time(2 * kHour);
       },
       ms(210 * kMinute), ms(5), false},
      {"summer time starting in between counts as the clock set ahead", kNewYork, unix_ns(2024, 3, 10, 6, 30),
       [](WallClockStore& f) { f.pass_time(kHour); }, ms(kHour), ms(5), false},
      {"summer time ending in between counts as the clock set back", kNewYork, unix_ns(2024, 11, 3, 5, 30),
       [](WallClockStore& f) { f.pass_time(kHour); }, 0, 0, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const DriftCase& c = cases[i];
    SCOPED_TRACE(c.what);
    test::ScopedTimeZone zone(c.tz);
    wall_clock = test::FakeWallClock(c.saved_ns);
    wall_clock.use_system_zone();
    boot_clock = test::FakeBootClock(kHour);
    const std::string key = "Moment_" + std::to_string(i);
    store().Save_DateTime(key);
    c.after_saving(*this);
    test::LogCapture log;
    int64_t drift = store().Load_DateTime_Range(key);
    EXPECT_NEAR(static_cast<double>(drift), static_cast<double>(c.drift_ticks), static_cast<double>(c.give_or_take_ticks));
    EXPECT_GE(drift, 0);
    if (c.warning) {
      EXPECT_EQ(log.count(LogLevel::Warning, "clock drift since " + key) > 0, *c.warning) << log.all();
    }
  }
}

TEST_F(WallClockStore, NothingStoredIsNoDriftAndNow) {
  test::LogCapture log;
  EXPECT_EQ(store().Load_DateTime_Range("Never_Saved"), 0);
  DateTime now = store().Load_DateTime("Never_Saved");
  EXPECT_EQ(now.Ticks, test::FakeWallClock::kDefaultStart / 100 + dt::kUnixEpochTicks);
  EXPECT_EQ(now.Kind, DateTimeKind::Local);
  EXPECT_EQ(log.count(LogLevel::Warning, ""), 0) << log.all();
}

// What a damaged or edited store may hold under the moment's two keys: never a crash, no drift,
// and now in place of the moment, each with a warning.
TEST_F(WallClockStore, StoredTextThatIsNoValidMomentGivesNoDriftAndNow) {
  const int64_t now_ticks = test::FakeWallClock::kDefaultStart / 100 + dt::kUnixEpochTicks;
  const std::vector<std::pair<std::string, std::string>> stored = {
      {"not a number", "3600000"},
      {"-8586237700854775808x", "3600000"},
      {" -8586237700854775808", "3600000"},
      {"99999999999999999999", "3600000"},
      {"-1", "3600000"},                   // kind bits 3
      {"3155378976000000000", "3600000"},  // a count past 9999
      {"-8586237700854775808", "one hour"},
      {"-8586237700854775808", "-9223372036854775808"},  // the time passed overflows
  };
  boot_clock.set_ms(2 * kHour);
  for (const auto& [moment, boot] : stored) {
    SCOPED_TRACE(moment + " / " + boot);
    store().Save_Set_Data("Moment", moment);
    store().Save_Set_Data("Moment_ElapsedRealTime", boot);
    test::LogCapture log;
    EXPECT_EQ(store().Load_DateTime_Range("Moment"), 0);
    EXPECT_EQ(log.count(LogLevel::Warning, "clock drift since Moment taken as 0"), 1) << log.all();
    if (boot == "3600000") {
      EXPECT_EQ(store().Load_DateTime("Moment").Ticks, now_ticks);
      EXPECT_EQ(log.count(LogLevel::Warning, "stored moment Moment is not a valid date-time"), 1) << log.all();
    }
  }
}

TEST_F(WallClockStore, AReleaseBuildWritesNoDeveloperWarning) {
  Link_Script::of(*engine).Serive_ON = true;
  store().Save_DateTime("Moment");
  wall_clock.advance_ms(-kHour);
  pass_time(kMinute);
  test::LogCapture log;
  EXPECT_EQ(store().Load_DateTime_Range("Moment"), 0);
  store().Save_Set_Data("Moment", std::string("not a number"));
  store().Load_DateTime("Moment");
  EXPECT_EQ(log.count(LogLevel::Warning, ""), 0) << log.all();
}

TEST_F(WallClockStore, LongValuesAreStoredAsDecimalText) {
  for (int64_t v : {int64_t{0}, int64_t{-1}, INT64_MIN, INT64_MAX}) {
    store().Save_Set_Data("Long", v);
    EXPECT_EQ(store().Load_STRING_Data("Long"), std::to_string(v));
    EXPECT_EQ(store().Load_LONG_Data("Long"), v);
  }
  store().Save_Set_Data("Long", std::string("12 apples"));
  test::LogCapture log;
  EXPECT_EQ(store().Load_LONG_Data("Long"), 0);
  EXPECT_TRUE(log.contains("Long is not a whole number"));
  EXPECT_EQ(store().Load_LONG_Data("Absent"), 0);
}

}  // namespace
