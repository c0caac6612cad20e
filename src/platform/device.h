// Device services: the preference store with its protected table, and the seams that differ per
// device or that tests control (system language, network reachability, device id, URL opener).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace ud {

// ---------------------------------------------------------------------------------------------
// Data folder

/// The XDG data folder of the game: $XDG_DATA_HOME/undead-days (an absolute XDG_DATA_HOME
/// only), else $HOME/.local/share/undead-days, else the account's home; an error when none.
Result<std::string> default_data_dir();

// ---------------------------------------------------------------------------------------------
// Preference store

class ProtectedStore;

/// Named int, float and string values in one SQLite file, prefs.db, under the data folder.
/// Reads and writes work on memory; flush() commits every change (the protected store's too)
/// in one transaction, so a crash leaves either all the old or all the new values on disk.
/// The file is opened at first use. An unreadable or corrupt file is kept beside the new one
/// as prefs.db.corrupt-<time> and the store starts empty. Main thread only.
class PreferenceStore {
 public:
  /// `data_dir` empty: default_data_dir(). Nothing is touched on disk before first use.
  explicit PreferenceStore(std::string data_dir = {});
  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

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
  /// (once while the same failure repeats).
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

/// Maps a POSIX locale ("zh_TW.UTF-8", "pt_BR@euro") or a BCP-47 tag ("zh-Hant-HK") to a
/// language. Chinese needs a script or a region; "C", "POSIX" and "" are Other.
SystemLanguage language_from_locale(std::string_view locale);

/// Where the device's language comes from.
class SystemLanguageSource {
 public:
  virtual ~SystemLanguageSource() = default;
  /// The language the device is set to.
  virtual SystemLanguage system_language() = 0;
};

/// The first non-empty of LC_ALL, LC_MESSAGES and LANG, read at each call.
class LinuxSystemLanguage final : public SystemLanguageSource {
 public:
  /// Reads the environment now.
  SystemLanguage system_language() override;
};

/// A settable language for tests; counts the calls.
class FakeSystemLanguage final : public SystemLanguageSource {
 public:
  /// Starts with `language`.
  explicit FakeSystemLanguage(SystemLanguage language = SystemLanguage::Other)
      : language_(language) {}
  /// Changes what later calls return.
  void set(SystemLanguage language) { language_ = language; }
  /// The set language.
  SystemLanguage system_language() override {
    ++calls_;
    return language_;
  }
  /// Calls of system_language() so far.
  int calls() const { return calls_; }

 private:
  SystemLanguage language_;
  int calls_ = 0;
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

/// Whether the device reports any network.
class NetworkReachability {
 public:
  virtual ~NetworkReachability() = default;
  /// True when some network beyond this machine may be reachable now.
  virtual bool reachable() = 0;
};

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

/// A settable reachability for tests; counts the calls.
class FakeNetworkReachability final : public NetworkReachability {
 public:
  /// Starts with `reachable`.
  explicit FakeNetworkReachability(bool reachable = true) : reachable_(reachable) {}
  /// Changes what later calls return.
  void set(bool reachable) { reachable_ = reachable; }
  /// The set value.
  bool reachable() override {
    ++calls_;
    return reachable_;
  }
  /// Calls of reachable() so far.
  int calls() const { return calls_; }

 private:
  bool reachable_;
  int calls_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Device id

/// The device's unique id.
class DeviceIdSource {
 public:
  virtual ~DeviceIdSource() = default;
  /// The id (lower-case hex on Linux), or the reason there is none.
  virtual Result<std::string> device_id() = 0;
};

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

/// A settable device id for tests; counts the calls.
class FakeDeviceId final : public DeviceIdSource {
 public:
  /// Starts with `id`.
  explicit FakeDeviceId(std::string id = "0123456789abcdef0123456789abcdef") : id_(std::move(id)) {}
  /// Later calls return `id`.
  void set(std::string id) {
    id_ = std::move(id);
    error_.clear();
  }
  /// Later calls fail with `reason`.
  void set_error(std::string reason) { error_ = std::move(reason); }
  /// The set id or error.
  Result<std::string> device_id() override {
    ++calls_;
    if (!error_.empty()) return Result<std::string>::Error(error_);
    return id_;
  }
  /// Calls of device_id() so far.
  int calls() const { return calls_; }

 private:
  std::string id_;
  std::string error_;
  int calls_ = 0;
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

/// Records the URLs instead of opening them; can be set to fail.
class FakeUrlOpener final : public UrlOpener {
 public:
  /// Records `url`; returns the set failure, if any (the URL is recorded either way).
  Status open(std::string_view url) override {
    opened_.emplace_back(url);
    return error_.empty() ? Status::Ok() : Status::Error(error_);
  }
  /// Later calls fail with `reason`; empty: succeed.
  void set_error(std::string reason) { error_ = std::move(reason); }
  /// Every URL passed to open(), in order.
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  std::vector<std::string> opened_;
  std::string error_;
};

// ---------------------------------------------------------------------------------------------
// The device

/// The device services together: the preference stores, and the four seams (Linux ones
/// unless a test installs others). Cheap to make: nothing is read before first use.
class Device {
 public:
  /// `data_dir`: folder of the preference store; empty: default_data_dir().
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

  /// Replaces a seam, taking ownership; nullptr restores the Linux one.
  void set_language_source(std::unique_ptr<SystemLanguageSource> source);
  /// Replaces a seam, taking ownership; nullptr restores the Linux one.
  void set_network(std::unique_ptr<NetworkReachability> network);
  /// Replaces a seam, taking ownership; nullptr restores the Linux one.
  void set_device_id_source(std::unique_ptr<DeviceIdSource> source);
  /// Replaces a seam, taking ownership; nullptr restores the Linux one.
  void set_url_opener(std::unique_ptr<UrlOpener> opener);

 private:
  std::unique_ptr<PreferenceStore> preferences_;
  std::unique_ptr<ProtectedStore> protected_;
  std::unique_ptr<SystemLanguageSource> language_;
  std::unique_ptr<NetworkReachability> network_;
  std::unique_ptr<DeviceIdSource> device_id_;
  std::unique_ptr<UrlOpener> url_opener_;
};

}  // namespace ud
