// The wall-clock store: packing local moments, the drift against the since-boot clock, and the
// typed accessors of the preference store.
#include "services/real_time_script.h"

#include <cmath>
#include <cstdio>

#include "core/app_service.h"
#include "core/link_script.h"
#include "core/save_script.h"
#include "platform/device.h"

namespace ud {

namespace date_time {

namespace {
constexpr uint64_t kTicksMask = (uint64_t{1} << 62) - 1;
constexpr int64_t kTicksCeiling = int64_t{1} << 62;
constexpr int kKindShift = 62;
// Beyond this many milliseconds no date-time can be moved and stay valid.
constexpr double kMaxMilliseconds = 315'537'897'600'000.0;

}  // namespace

int64_t Unix_Seconds(int64_t ticks) {
  // Floor division, so that instants before 1970 land in the second they belong to.
  int64_t t = ticks - kUnixEpochTicks;
  int64_t s = t / kTicksPerSecond;
  return (t % kTicksPerSecond < 0) ? s - 1 : s;
}

int64_t Pack_Local(int64_t utc_ticks) {
  if (utc_ticks < 0) utc_ticks += kTicksCeiling;
  uint64_t bits = static_cast<uint64_t>(utc_ticks) | (uint64_t{2} << kKindShift);
  return static_cast<int64_t>(bits);  // bit 63 set: negative as text
}

std::optional<DateTime> Unpack(int64_t packed, const UtcOffsetAt& offset_at) {
  uint64_t bits = static_cast<uint64_t>(packed);
  auto kind = static_cast<unsigned>(bits >> kKindShift);
  int64_t ticks = static_cast<int64_t>(bits & kTicksMask);
  if (kind == 3) return std::nullopt;  // names no kind
  if (kind == 2) {
    // A count within a day below 2^62 stands for an instant just before 0001 that packing wrapped.
    if (ticks > kTicksCeiling - kTicksPerDay) ticks -= kTicksCeiling;
    ticks += int64_t{offset_at(Unix_Seconds(ticks))} * kTicksPerSecond;
    if (ticks < 0) ticks += kTicksPerDay;
  }
  if (ticks < 0 || ticks > kMaxTicks) return std::nullopt;
  return DateTime{ticks, static_cast<DateTimeKind>(kind)};
}

std::optional<DateTime> Add_Seconds(DateTime value, double seconds) {
  double ms = seconds * 1000.0;
  ms += ms >= 0 ? 0.5 : -0.5;
  if (!(std::fabs(ms) < kMaxMilliseconds)) return std::nullopt;  // NaN too
  int64_t ticks = value.Ticks + static_cast<int64_t>(ms) * kTicksPerMillisecond;
  if (ticks < 0 || ticks > kMaxTicks) return std::nullopt;
  return DateTime{ticks, value.Kind};
}

}  // namespace date_time

REAL_TIME_Script& REAL_TIME_Script::of(Engine& engine) {
  return app_service<REAL_TIME_Script>(engine, "REAL_TIME_Script");
}

namespace {

constexpr const char* kElapsedSuffix = "_ElapsedRealTime";

PreferenceStore& prefs(Engine& e) { return e.device().preferences(); }

// Now as ticks since 0001 in UTC.
int64_t utc_now_ticks(Device& device) {
  int64_t ns = device.wall_clock_ns();
  int64_t ticks = ns / 100;
  if (ns % 100 < 0) --ticks;
  return date_time::kUnixEpochTicks + ticks;
}

}  // namespace

DateTime REAL_TIME_Script::Now() {
  Device& device = engine().device();
  int64_t utc = utc_now_ticks(device);
  int64_t offset = device.utc_offset_s(date_time::Unix_Seconds(utc));
  return {utc + offset * date_time::kTicksPerSecond, DateTimeKind::Local};
}

int64_t REAL_TIME_Script::Packed_Now() { return date_time::Pack_Local(utc_now_ticks(engine().device())); }

std::optional<DateTime> REAL_TIME_Script::Unpack(int64_t packed) {
  Device& device = engine().device();
  return date_time::Unpack(packed, [&device](int64_t unix_s) { return device.utc_offset_s(unix_s); });
}

int64_t REAL_TIME_Script::ElapsedRealTime() { return engine().device().since_boot_ms(); }

void REAL_TIME_Script::Save_DateTime(const std::string& _Save_Name) {
  int64_t packed = Packed_Now();
  int64_t elapsed = ElapsedRealTime();
  Save_Set_Data(_Save_Name, packed);
  Save_Set_Data(_Save_Name + kElapsedSuffix, elapsed);
  Save_Data();
}

DateTime REAL_TIME_Script::Load_DateTime(const std::string& _Load_Name) {
  std::optional<int64_t> packed = Parse_LONG_Data(_Load_Name);
  if (packed && *packed == 0) return Now();
  std::optional<DateTime> stored = packed ? Unpack(*packed) : std::nullopt;
  if (!stored) {
    // Taken as nothing stored: the wait starts again rather than being over.
    if (!Link_Script::of(engine()).Serive_ON)
      log_warning("stored moment " + _Load_Name + " is not a valid date-time; now is used instead");
    return Now();
  }
  return *stored;
}

int64_t REAL_TIME_Script::Load_DateTime_Range(const std::string& _Load_Name) {
  // A developer line: it comes with every opening of the free-gold panel whose elapsed time
  // rounds a little late, so a release build keeps quiet.
  auto failed = [&](const std::string& why) {
    if (!Link_Script::of(engine()).Serive_ON) log_warning("clock drift since " + _Load_Name + " taken as 0: " + why);
    return int64_t{0};
  };
  std::optional<int64_t> packed = Parse_LONG_Data(_Load_Name);
  if (!packed) return failed("the stored moment is not a number");
  if (*packed == 0) return 0;
  std::optional<int64_t> saved_ms = Parse_LONG_Data(_Load_Name + kElapsedSuffix);
  if (!saved_ms) return failed("the stored since-boot reading is not a number");
  int64_t now_ms = ElapsedRealTime();
  // Not below now: the device restarted since (or no time passed).
  if (*saved_ms >= now_ms) return 0;
  std::optional<DateTime> saved = Unpack(*packed);
  if (!saved) return failed("the stored moment is not a valid date-time");
  int64_t passed_ms = 0;
  if (__builtin_sub_overflow(now_ms, *saved_ms, &passed_ms))
    return failed("the stored since-boot reading is out of range");
  // Single precision, as the since-boot clock's reading has always been carried.
  float passed_s = static_cast<float>(passed_ms) * 0.001f;
  std::optional<DateTime> expected = date_time::Add_Seconds(*saved, passed_s);
  if (!expected) return failed("the stored moment plus the time passed is beyond 9999");
  int64_t drift = Now().Ticks - expected->Ticks;
  if (drift < 0) {
    char behind[32];
    std::snprintf(behind, sizeof behind, "%.1f", static_cast<double>(-drift) / date_time::kTicksPerMillisecond);
    return failed("the wall clock is " + std::string(behind) +
                  " ms behind where the since-boot clock puts it (set back, or the elapsed time rounded up)");
  }
  return drift;
}

void REAL_TIME_Script::Save_Set_Data(const std::string& Key, int Value) { prefs(engine()).set_int(Key, Value); }
void REAL_TIME_Script::Save_Set_Data(const std::string& Key, float Value) { prefs(engine()).set_float(Key, Value); }
void REAL_TIME_Script::Save_Set_Data(const std::string& Key, const std::string& Value) {
  prefs(engine()).set_string(Key, Value);
}
void REAL_TIME_Script::Save_Set_Data(const std::string& Key, int64_t Value) {
  prefs(engine()).set_string(Key, std::to_string(Value));
}
int REAL_TIME_Script::Load_INT_Data(const std::string& Key) { return prefs(engine()).get_int(Key); }
float REAL_TIME_Script::Load_FLOAT_Data(const std::string& Key) { return prefs(engine()).get_float(Key); }
std::string REAL_TIME_Script::Load_STRING_Data(const std::string& Key) { return prefs(engine()).get_string(Key); }

std::optional<int64_t> REAL_TIME_Script::Parse_LONG_Data(const std::string& Key) {
  return parse_saved_long(prefs(engine()).get_string(Key));
}

int64_t REAL_TIME_Script::Load_LONG_Data(const std::string& Key) {
  std::optional<int64_t> v = Parse_LONG_Data(Key);
  if (!v) {
    log_error("saved value " + Key + " is not a whole number; read as 0");
    return 0;
  }
  return *v;
}

void REAL_TIME_Script::Save_Data() { prefs(engine()).flush(); }
void REAL_TIME_Script::DeleteKey_Data(const std::string& Key) { prefs(engine()).delete_key(Key); }
void REAL_TIME_Script::DeleteAll_Data() { prefs(engine()).delete_all(); }

}  // namespace ud
