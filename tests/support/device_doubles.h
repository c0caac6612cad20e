// Settable stand-ins for the device seams, so that a test decides what the device reports and
// sees what the game asked of it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.h"

namespace ud::test {

/// A settable language; counts the calls.
class FakeSystemLanguage final : public SystemLanguageSource {
 public:
  /// Starts with `language`.
  explicit FakeSystemLanguage(SystemLanguage language = SystemLanguage::Other) : language_(language) {}
  /// Changes what later calls return.
  void set(SystemLanguage language) { language_ = language; }
  /// The set language.
  SystemLanguage system_language() override;
  /// Calls of system_language() so far.
  int calls() const { return calls_; }

 private:
  SystemLanguage language_;
  int calls_ = 0;
};

/// A settable reachability; counts the calls.
class FakeNetworkReachability final : public NetworkReachability {
 public:
  /// Starts with `reachable`.
  explicit FakeNetworkReachability(bool reachable = true) : reachable_(reachable) {}
  /// Changes what later calls return.
  void set(bool reachable) { reachable_ = reachable; }
  /// The set value.
  bool reachable() override;
  /// Calls of reachable() so far.
  int calls() const { return calls_; }

 private:
  bool reachable_;
  int calls_ = 0;
};

/// A settable device id or failure; counts the calls.
class FakeDeviceId final : public DeviceIdSource {
 public:
  /// Starts with `id`.
  explicit FakeDeviceId(std::string id = "0123456789abcdef0123456789abcdef") : id_(std::move(id)) {}
  /// Later calls return `id`.
  void set(std::string id);
  /// Later calls fail with `reason`.
  void set_error(std::string reason) { error_ = std::move(reason); }
  /// The set id or error.
  Result<std::string> device_id() override;
  /// Calls of device_id() so far.
  int calls() const { return calls_; }

 private:
  std::string id_;
  std::string error_;
  int calls_ = 0;
};

/// Records the URLs instead of opening them; can be set to fail.
class FakeUrlOpener final : public UrlOpener {
 public:
  /// Records `url`; returns the set failure, if any (the URL is recorded either way).
  Status open(std::string_view url) override;
  /// Later calls fail with `reason`; empty: succeed.
  void set_error(std::string reason) { error_ = std::move(reason); }
  /// Every URL passed to open(), in order.
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  std::vector<std::string> opened_;
  std::string error_;
};

/// A wall clock that a test sets: forward, back, or on while the device is off. Its zone is a
/// fixed offset, or the system's zone database (so a test picks a zone through TZ).
class FakeWallClock final : public WallClock {
 public:
  /// 2024-06-01 12:00:00 UTC.
  static constexpr int64_t kDefaultStart = 1'717'243'200'000'000'000;
  /// Starts at `now_ns`, in UTC (a fixed offset of 0).
  explicit FakeWallClock(int64_t now_ns = kDefaultStart) : now_ns_(now_ns) {}
  /// Sets the clock, in nanoseconds since 1970 UTC.
  void set_ns(int64_t now_ns) { now_ns_ = now_ns; }
  /// Moves the clock by `ms` milliseconds (negative: back).
  void advance_ms(int64_t ms) { now_ns_ += ms * 1'000'000; }
  /// A zone `offset_s` seconds east of UTC all year.
  void set_fixed_offset(int32_t offset_s) { fixed_offset_s_ = offset_s; }
  /// The zone of the C library's database: TZ as the test set it.
  void use_system_zone() { fixed_offset_s_.reset(); }
  /// The set time.
  int64_t now_ns() override { return now_ns_; }
  /// The fixed offset, or the system zone's at that instant.
  int32_t utc_offset_s(int64_t unix_s) override;

 private:
  int64_t now_ns_;
  std::optional<int32_t> fixed_offset_s_ = 0;
};

/// A since-boot clock that a test moves; a device restart sets it back near 0.
class FakeBootClock final : public BootClock {
 public:
  /// Starts `since_boot_ms` after the device started (an hour by default).
  explicit FakeBootClock(int64_t since_boot_ms = 3'600'000) : ms_(since_boot_ms) {}
  /// Sets the reading.
  void set_ms(int64_t ms) { ms_ = ms; }
  /// Moves it on by `ms` milliseconds.
  void advance_ms(int64_t ms) { ms_ += ms; }
  /// The set reading.
  int64_t since_boot_ms() override { return ms_; }

 private:
  int64_t ms_;
};

/// The apps a test says are installed; can be set to fail; counts the calls.
class FakePackageQuery final : public PackageQuery {
 public:
  /// Makes `id` installed (true) or not.
  void set_installed(const std::string& id, bool installed);
  /// Every installed identifier.
  const std::set<std::string>& installed_ids() const { return installed_; }
  /// Later calls fail with `reason`; empty: answer again.
  void set_error(std::string reason) { error_ = std::move(reason); }
  /// Whether `id` was set installed, or the set failure.
  Result<bool> installed(std::string_view id) override;
  /// Calls of installed() so far.
  int calls() const { return calls_; }

 private:
  std::set<std::string> installed_;
  std::string error_;
  int calls_ = 0;
};

/// Sets the process's time zone (TZ: a zone name, or a POSIX rule such as
/// "EST5EDT,M3.2.0,M11.1.0", which needs no zone files) while it lives.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace ud::test
