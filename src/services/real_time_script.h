// The wall-clock store: named moments of the device's clock kept in the preference store beside
// the since-boot clock, so that the clock set forward since a moment can be measured.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/engine.h"

namespace ud {

/// What a date-time's ticks count in.
enum class DateTimeKind : uint8_t { Unspecified = 0, Utc = 1, Local = 2 };

/// A date and time: 100-nanosecond ticks since 0001-01-01 00:00:00 and what they count in.
/// Local ones are read as the local clock shows them, so comparing and subtracting them
/// compares clock readings.
struct DateTime {
  int64_t Ticks = 0;
  DateTimeKind Kind = DateTimeKind::Unspecified;
};

namespace date_time {
inline constexpr int64_t kTicksPerMillisecond = 10'000;
inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
inline constexpr int64_t kTicksPerHour = 60 * kTicksPerMinute;
inline constexpr int64_t kTicksPerDay = 24 * kTicksPerHour;
/// The last tick of 9999-12-31; valid counts run from 0 to this.
inline constexpr int64_t kMaxTicks = 3'155'378'975'999'999'999;
/// 1970-01-01 00:00:00.
inline constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;

/// The local zone's offset from UTC in seconds at an instant given in seconds since 1970 UTC.
using UtcOffsetAt = std::function<int32_t(int64_t unix_s)>;

/// The second since 1970-01-01 00:00:00 UTC that `ticks` (since 0001 in UTC) fall in.
int64_t Unix_Seconds(int64_t ticks);
/// The packed form of the local moment at the instant `utc_ticks` (ticks since 0001 in UTC):
/// kind Local in bits 62-63 above the UTC tick count, the count wrapped into 62 bits.
int64_t Pack_Local(int64_t utc_ticks);
/// A packed date-time unpacked, a Local one into the local clock reading of `offset_at` at its
/// instant; nothing when it is invalid data (a count outside 0..kMaxTicks, or kind bits 3).
std::optional<DateTime> Unpack(int64_t packed, const UtcOffsetAt& offset_at);
/// `value` moved on by `seconds`, rounded to the nearest millisecond; nothing when that leaves
/// the valid counts.
std::optional<DateTime> Add_Seconds(DateTime value, double seconds);
}  // namespace date_time

class REAL_TIME_Script : public Component {
 public:
  /// The store of `engine`; made on first use on a new object "REAL_TIME_Script" that survives
  /// scene changes.
  static REAL_TIME_Script& of(Engine& engine);

  /// Stores the local moment now under `_Save_Name` with the since-boot clock beside it, and
  /// writes the store to storage.
  void Save_DateTime(const std::string& _Save_Name);
  /// The moment stored under the name; the local moment now when none is stored, or (with a
  /// developer warning, written while Serive_ON is false) when what is stored is not a valid
  /// packed date-time.
  DateTime Load_DateTime(const std::string& _Load_Name);
  /// How far the wall clock now runs ahead of where the since-boot clock puts it since the moment
  /// stored under the name, in ticks; 0 when nothing is stored, after a device restart, and
  /// (with a developer warning, written while Serive_ON is false) when the clock was set back or
  /// the stored data is not valid.
  int64_t Load_DateTime_Range(const std::string& _Load_Name);
  /// The since-boot clock in milliseconds.
  int64_t ElapsedRealTime();

  /// The local moment now, as the device's clock and time zone show it.
  DateTime Now();
  /// The packed form of the local moment now.
  int64_t Packed_Now();
  /// Unpacks with the device's time zone; nothing for invalid data.
  std::optional<DateTime> Unpack(int64_t packed);

  void Save_Set_Data(const std::string& Key, int Value);
  void Save_Set_Data(const std::string& Key, float Value);
  void Save_Set_Data(const std::string& Key, const std::string& Value);
  /// Stored as its decimal text.
  void Save_Set_Data(const std::string& Key, int64_t Value);
  int Load_INT_Data(const std::string& Key);
  float Load_FLOAT_Data(const std::string& Key);
  std::string Load_STRING_Data(const std::string& Key);
  /// The decimal text under the key; 0 when absent or empty, and 0 with an error line when it is
  /// not a 64-bit whole number.
  int64_t Load_LONG_Data(const std::string& Key);
  void Save_Data();
  void DeleteKey_Data(const std::string& Key);
  void DeleteAll_Data();

 private:
  /// The decimal text under the key: 0 when absent or empty, nothing when not a whole number.
  std::optional<int64_t> Parse_LONG_Data(const std::string& Key);

};

}  // namespace ud
