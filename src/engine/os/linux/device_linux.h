// The Linux side of the device services: the XDG data folder and the seams read from the
// locale, the network interfaces and the machine id, addresses opened with xdg-open, the clocks
// and the desktop entries of installed apps.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.h"

namespace ud {

// ---------------------------------------------------------------------------------------------
// Data folder

/// The XDG data folder of the game: $XDG_DATA_HOME/undead-days (an absolute XDG_DATA_HOME
/// only), else $HOME/.local/share/undead-days, else the account's home; an error when none.
Result<std::string> default_data_dir();

// ---------------------------------------------------------------------------------------------
// System language

/// Maps a POSIX locale ("zh_TW.UTF-8", "pt_BR@euro") or a BCP-47 tag ("zh-Hant-HK") to a
/// language. Chinese needs a script or a region; "C", "POSIX" and "" are Other.
SystemLanguage language_from_locale(std::string_view locale);

/// The first non-empty of LC_ALL, LC_MESSAGES and LANG, read at each call.
class LinuxSystemLanguage final : public SystemLanguageSource {
 public:
  /// Reads the environment now.
  SystemLanguage system_language() override;
};

// ---------------------------------------------------------------------------------------------
// Network reachability

/// One network interface as the system lists it.
struct NetworkInterface {
  std::string name;
  bool up = false;
  /// The link has a carrier (the kernel's "running").
  bool running = false;
  bool loopback = false;
  /// IPv4 and IPv6 addresses in numeric text ("192.168.1.4", "fe80::1").
  std::vector<std::string> addresses;
};

/// The system's interfaces with their addresses (getifaddrs); an error when it cannot list them.
Result<std::vector<NetworkInterface>> list_network_interfaces();

/// True when some interface is up, running, not loopback and has an address that is not
/// link-local (169.254.0.0/16, fe80::/10): something beyond this machine can be reached.
bool network_reachable(const std::vector<NetworkInterface>& interfaces);

/// Asks the system at each call.
class LinuxNetworkReachability final : public NetworkReachability {
 public:
  using Lister = std::function<Result<std::vector<NetworkInterface>>()>;
  /// `lister` empty: list_network_interfaces().
  explicit LinuxNetworkReachability(Lister lister = {});
  /// network_reachable() of the listed interfaces; false (logged once) when listing fails.
  bool reachable() override;

 private:
  Lister lister_;
  bool failure_logged_ = false;
};

// ---------------------------------------------------------------------------------------------
// Device id

/// The machine id: the first of `paths` holding one (32 hex digits on one line). Read once;
/// a failure is logged once.
class LinuxDeviceId final : public DeviceIdSource {
 public:
  /// Files tried in order.
  explicit LinuxDeviceId(std::vector<std::string> paths = {"/etc/machine-id",
                                                           "/var/lib/dbus/machine-id"});
  /// The id read at the first call, or why none of the files gave one.
  Result<std::string> device_id() override;

 private:
  std::vector<std::string> paths_;
  std::optional<Result<std::string>> cached_;
};

// ---------------------------------------------------------------------------------------------
// URL opener

/// True for text that may be handed to an opener: a scheme ("https:", "market:") first, no
/// control characters, at most 8192 bytes.
bool is_openable_url(std::string_view url);

/// Runs `program` (searched on PATH) with the URL as its only argument, without a shell. The
/// child is reaped by a waiting thread, which logs a non-zero exit.
class LinuxUrlOpener final : public UrlOpener {
 public:
  /// `program`: the opener's name or path.
  explicit LinuxUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  /// An error (and a log line) for a URL that is_openable_url() refuses or a missing program.
  Status open(std::string_view url) override;

 private:
  std::string program_;
};

// ---------------------------------------------------------------------------------------------
// Clocks

/// The system time zone's offset from UTC in seconds at `unix_s` seconds since 1970 UTC, from
/// the C library's zone database (TZ, else /etc/localtime, read again at each call); an error
/// when the instant is beyond what the library converts.
Result<int32_t> system_utc_offset_s(int64_t unix_s);

/// CLOCK_REALTIME and the system time zone.
class LinuxWallClock final : public WallClock {
 public:
  /// Reads CLOCK_REALTIME.
  int64_t now_ns() override;
  /// system_utc_offset_s(); 0 (logged once) when it fails.
  int32_t utc_offset_s(int64_t unix_s) override;

 private:
  bool failure_logged_ = false;
};

/// CLOCK_BOOTTIME, which keeps counting while the machine sleeps.
class LinuxBootClock final : public BootClock {
 public:
  /// Reads CLOCK_BOOTTIME; 0 (logged once) when the kernel has none.
  int64_t since_boot_ms() override;

 private:
  bool failure_logged_ = false;
};

// ---------------------------------------------------------------------------------------------
// Package query

/// The folders where desktop entries of launchable apps live, most important first:
/// $XDG_DATA_HOME/applications (else $HOME/.local/share/applications), then "applications" under
/// each folder of $XDG_DATA_DIRS (else /usr/local/share and /usr/share). Relative entries of
/// either variable are ignored, as the XDG base directory rules say. Read at each call.
std::vector<std::string> xdg_application_dirs();

/// An app counts as installed when a desktop entry named after its identifier,
/// "<identifier>.desktop", is a file in one of the application folders: that is how Linux
/// desktops name the apps they can launch.
class LinuxPackageQuery final : public PackageQuery {
 public:
  /// `dirs` empty: xdg_application_dirs() at each call.
  explicit LinuxPackageQuery(std::vector<std::string> dirs = {}) : dirs_(std::move(dirs)) {}
  /// An error for an identifier that is not a file name of letters, digits, '.', '_' and '-'
  /// (not starting with '.'), or when no folder has the entry and one could not be read; a
  /// failure is logged once while it repeats.
  Result<bool> installed(std::string_view id) override;

 private:
  std::vector<std::string> dirs_;
  std::string last_failure_;
};

}  // namespace ud
