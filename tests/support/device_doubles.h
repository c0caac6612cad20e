// Settable stand-ins for the device seams, so that a test decides what the device reports and
// sees what the game asked of it.
#pragma once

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

}  // namespace ud::test
