// The Linux clocks: the wall clock with the C library's time-zone database, and the since-boot
// clock that the player cannot set.
#include <time.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/os/linux/device_linux.h"

namespace ud {

Result<int32_t> system_utc_offset_s(int64_t unix_s) {
  if (unix_s < std::numeric_limits<time_t>::min() || unix_s > std::numeric_limits<time_t>::max())
    return Result<int32_t>::Error("instant " + std::to_string(unix_s) + " s is beyond time_t");
  // localtime_r reads TZ only once; tzset here follows a zone changed while the game runs.
  tzset();
  time_t t = static_cast<time_t>(unix_s);
  tm local{};
  if (!localtime_r(&t, &local))
    return Result<int32_t>::Error("no local time for instant " + std::to_string(unix_s) + " s: " +
                                  std::strerror(errno));
  return static_cast<int32_t>(local.tm_gmtoff);
}

int64_t LinuxWallClock::now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);  // cannot fail with this clock id and a valid pointer
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int32_t LinuxWallClock::utc_offset_s(int64_t unix_s) {
  auto offset = system_utc_offset_s(unix_s);
  if (offset) return *offset;
  if (!failure_logged_) log_error("time zone: " + offset.reason() + "; taken as UTC");
  failure_logged_ = true;
  return 0;
}

int64_t LinuxBootClock::since_boot_ms() {
  timespec ts{};
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) {
    if (!failure_logged_)
      log_error(std::string("no since-boot clock (CLOCK_BOOTTIME): ") + std::strerror(errno) +
                "; it reads 0");
    failure_logged_ = true;
    return 0;
  }
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace ud
