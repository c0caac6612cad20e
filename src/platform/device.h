// Device services as the game sees them: the preference store with its protected table, the
// seams that differ per device or that tests control (system language, network reachability,
// device id, URL opener, wall clock, since-boot clock, package query), and the ads and
// game-services clients. The implementations live with the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace ud {

class AdsClient;
class GameServicesClient;

// ---------------------------------------------------------------------------------------------
// Preference store

class ProtectedStore;

/// How the first use of the store found its file.
enum class StoreOpening {
  /// The file was there and its values were read.
  Read,
  /// There was no file (a first run); one is made at the first flush.
  Fresh,
  /// The file was not a database or was damaged: it is kept as prefs.db.corrupt-<time>,
  /// and the store started empty.
  KeptAside,
  /// The file is there but could not be read (locked by another process, out of file
  /// descriptors, an I/O error, no permission): values live in memory only and no flush
  /// writes until a new store reads the file.
  Shut,
};

/// Named int, float and string values in one SQLite file, prefs.db, under the data folder.
/// Reads and writes work on memory; flush() commits every change (the protected store's too)
/// in one transaction, so a crash leaves either all the old or all the new values on disk.
/// The file is opened at first use, trying a few times when it is there but cannot be read.
/// Main thread only.
class PreferenceStore {
 public:
  /// `data_dir` empty: the device's own data folder. Nothing is touched on disk before first use.
  explicit PreferenceStore(std::string data_dir = {});
  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  /// Opens the file if not tried yet (3.5 s at most while it stays locked); what it found.
  StoreOpening opening() const;
  /// KeptAside: where the damaged file was moved; Shut: why it could not be read; else empty.
  const std::string& opening_detail() const;
  /// True while some change has not reached the file (no flush since, or the flush failed).
  bool has_unsaved_changes() const;
  /// Why the last flush (or the open it needed) failed; empty after a good one or before any.
  const std::string& last_failure() const;

  /// The stored int; 0 when absent or stored with another type.
  int get_int(std::string_view key) const;
  /// The stored float; 0.0 when absent or stored with another type.
  float get_float(std::string_view key) const;
  /// The stored string (any bytes); empty when absent or stored with another type.
  std::string get_string(std::string_view key) const;
  /// True when the key holds a value of any type.
  bool has_key(std::string_view key) const;

  /// Stores an int in memory until the next flush; replaces a value of any type.
  void set_int(std::string_view key, int value);
  /// Stores a float in memory until the next flush; a NaN reads back as absent after reopening.
  void set_float(std::string_view key, float value);
  /// Stores a string in memory until the next flush.
  void set_string(std::string_view key, std::string_view value);
  /// Removes one key (on disk at the next flush).
  void delete_key(std::string_view key);
  /// Removes every key of this store (on disk at the next flush); the protected store is kept.
  void delete_all();

  /// Commits all pending changes in one transaction. On failure the file keeps its last good
  /// values, the changes stay pending in memory for a later flush, and the failure is logged
  /// (once while the same failure repeats). A Shut store writes nothing and returns an error.
  Status flush();

  /// Full path of the database file; empty when no data folder could be found.
  const std::string& path() const;

 private:
  friend class ProtectedStore;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// String values kept enciphered (AES-256-CBC with the store key of codec.h, a fresh IV per
/// value, Base64 text) in their own table of the preference store's database. Changes are
/// committed by the preference store's flush.
class ProtectedStore {
 public:
  /// Shares `store`'s database; `store` must outlive this.
  explicit ProtectedStore(PreferenceStore& store);

  /// The deciphered value; `fallback` when absent or when it fails to decipher (logged once).
  std::string get_string(std::string_view key, std::string_view fallback = {}) const;
  /// Enciphers and stores a value in memory until the next flush; an error if enciphering fails.
  Status set_string(std::string_view key, std::string_view value);
  /// Same as the preference store's flush (one transaction for both).
  Status flush();

 private:
  PreferenceStore* store_;
};

// ---------------------------------------------------------------------------------------------
// System language

/// The languages the game has text for; everything else is Other (the game shows English).
enum class SystemLanguage {
  Other,
  French,
  German,
  Indonesian,
  Italian,
  Japanese,
  Korean,
  Portuguese,
  Russian,
  Spanish,
  Thai,
  Turkish,
  Vietnamese,
  ChineseSimplified,
  ChineseTraditional,
};

/// Where the device's language comes from.
class SystemLanguageSource {
 public:
  virtual ~SystemLanguageSource() = default;
  /// The language the device is set to.
  virtual SystemLanguage system_language() = 0;
};

// ---------------------------------------------------------------------------------------------
// Network reachability

/// Whether the device reports any network.
class NetworkReachability {
 public:
  virtual ~NetworkReachability() = default;
  /// True when some network beyond this machine may be reachable now.
  virtual bool reachable() = 0;
};

// ---------------------------------------------------------------------------------------------
// Device id

/// The device's unique id.
class DeviceIdSource {
 public:
  virtual ~DeviceIdSource() = default;
  /// The id (lower-case hex digits), or the reason there is none.
  virtual Result<std::string> device_id() = 0;
};

// ---------------------------------------------------------------------------------------------
// URL opener

/// Hands an address to whatever the device opens addresses with (browser, store).
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  /// Starts opening `url` and returns at once; an error when it cannot be started.
  virtual Status open(std::string_view url) = 0;
};

// ---------------------------------------------------------------------------------------------
// Wall clock

/// The device's date, time and time zone, as the player has set them: both may change at any
/// moment, forwards or backwards.
class WallClock {
 public:
  virtual ~WallClock() = default;
  /// Now, in nanoseconds since 1970-01-01 00:00:00 UTC (a 64-bit count: years 1678 to 2261).
  virtual int64_t now_ns() = 0;
  /// The local zone's offset from UTC in seconds (east positive, within +-24 h) valid at the
  /// instant `unix_s` seconds since 1970-01-01 00:00:00 UTC, daylight saving included; the local
  /// date-time at that instant is the instant plus this offset. 0 when the zone cannot say.
  virtual int32_t utc_offset_s(int64_t unix_s) = 0;
};

// ---------------------------------------------------------------------------------------------
// Since-boot clock

/// A clock nobody can set: it counts from the device's start, time asleep included.
class BootClock {
 public:
  virtual ~BootClock() = default;
  /// Milliseconds since the device started, sleep included; starts again near 0 after a restart.
  virtual int64_t since_boot_ms() = 0;
};

// ---------------------------------------------------------------------------------------------
// Package query

/// Which other apps are on the device.
class PackageQuery {
 public:
  virtual ~PackageQuery() = default;
  /// Whether the app with the package identifier `id` ("com.example.game") is installed and
  /// can be launched, or why that cannot be told.
  virtual Result<bool> installed(std::string_view id) = 0;
};

// ---------------------------------------------------------------------------------------------
// Local date and time

/// A moment in the device's local time.
struct LocalDateTime {
  /// 100-nanosecond ticks since 0001-01-01 00:00 of local time.
  int64_t ticks = 0;
  /// The same moment as text, "2024-05-01 14:03:09".
  std::string text;
};

// ---------------------------------------------------------------------------------------------
// The device

/// The device services together: the preference stores, and the seams (the device's own unless
/// a test installs others). Cheap to make: nothing is read before first use.
class Device {
 public:
  /// `data_dir`: folder of the preference store; empty: the device's own data folder.
  explicit Device(std::string data_dir = {});
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  /// The preference store.
  PreferenceStore& preferences() { return *preferences_; }
  /// The protected store (same database, committed by the preference store's flush).
  ProtectedStore& protected_preferences() { return *protected_; }

  /// The device's language now.
  SystemLanguage system_language() { return language_->system_language(); }
  /// True when some network beyond this machine may be reachable now.
  bool network_reachable() { return network_->reachable(); }
  /// The device's unique id, or why there is none.
  Result<std::string> device_id() { return device_id_->device_id(); }
  /// Starts opening an address (web page, store page); an error when it cannot be started.
  Status open_url(std::string_view url) { return url_opener_->open(url); }
  /// The wall clock now, in nanoseconds since 1970-01-01 00:00:00 UTC.
  int64_t wall_clock_ns() { return wall_clock_->now_ns(); }
  /// The local zone's offset from UTC in seconds at `unix_s` seconds since 1970 (see WallClock).
  int32_t utc_offset_s(int64_t unix_s) { return wall_clock_->utc_offset_s(unix_s); }
  /// Milliseconds since the device started, sleep included.
  int64_t since_boot_ms() { return boot_clock_->since_boot_ms(); }
  /// Whether the app with package identifier `id` is installed, or why that cannot be told.
  Result<bool> app_installed(std::string_view id) { return packages_->installed(id); }

  /// Replaces a seam, taking ownership; nullptr restores the device's own.
  void set_language_source(std::unique_ptr<SystemLanguageSource> source);
  /// Replaces a seam, taking ownership; nullptr restores the device's own.
  void set_network(std::unique_ptr<NetworkReachability> network);
  /// Replaces a seam, taking ownership; nullptr restores the device's own.
  void set_device_id_source(std::unique_ptr<DeviceIdSource> source);
  /// Replaces a seam, taking ownership; nullptr restores the device's own.
  void set_url_opener(std::unique_ptr<UrlOpener> opener);
  /// Replaces a seam, taking ownership; nullptr restores the device's own.
  void set_wall_clock(std::unique_ptr<WallClock> clock);
  /// Replaces a seam, taking ownership; nullptr restores the device's own.
  void set_boot_clock(std::unique_ptr<BootClock> clock);
  /// Replaces a seam, taking ownership; nullptr restores the device's own.
  void set_package_query(std::unique_ptr<PackageQuery> query);

  /// The local date and time now, from the wall clock and its time zone.
  LocalDateTime local_now();

  /// The advertising client: the engine's local one unless replaced. A device made without an
  /// engine has none until one is set; asking for it then ends the program with a log line.
  AdsClient& ads();
  /// The game-services client, installed as the advertising client is.
  GameServicesClient& game_services();
  /// Replaces the advertising client, taking ownership (not null).
  void set_ads_client(std::unique_ptr<AdsClient> client);
  /// Replaces the game-services client, taking ownership (not null).
  void set_game_services_client(std::unique_ptr<GameServicesClient> client);

 private:
  std::unique_ptr<PreferenceStore> preferences_;
  std::unique_ptr<ProtectedStore> protected_;
  std::unique_ptr<SystemLanguageSource> language_;
  std::unique_ptr<NetworkReachability> network_;
  std::unique_ptr<DeviceIdSource> device_id_;
  std::unique_ptr<UrlOpener> url_opener_;
  std::unique_ptr<WallClock> wall_clock_;
  std::unique_ptr<BootClock> boot_clock_;
  std::unique_ptr<PackageQuery> packages_;
  // After the stores: the game-services client keeps its tables in their file.
  std::unique_ptr<AdsClient> ads_;
  std::unique_ptr<GameServicesClient> game_services_;
};

}  // namespace ud
