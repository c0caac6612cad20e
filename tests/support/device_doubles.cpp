// The settable device seams.
#include "support/device_doubles.h"

#include <cstdlib>
#include <ctime>

#include "engine/os/linux/device_linux.h"

namespace ud::test {

// Answers the game's questions to the device from values that a test has set, and counts or
// records the calls. In the doubles that can fail, a non-empty error text decides the answer
// before the set value is looked at.
SystemLanguage FakeSystemLanguage::system_language() {
  ++calls_;
  return language_;
}

bool FakeNetworkReachability::reachable() {
  ++calls_;
  return reachable_;
}

void FakeDeviceId::set(std::string id) {
  // Setting an id also ends an earlier set_error(), so the next call succeeds.
  id_ = std::move(id);
  error_.clear();
}

Result<std::string> FakeDeviceId::device_id() {
  ++calls_;
  if (!error_.empty()) return Result<std::string>::Error(error_);
  return id_;
}

Status FakeUrlOpener::open(std::string_view url) {
  opened_.emplace_back(url);
  return error_.empty() ? Status::Ok() : Status::Error(error_);
}

int32_t FakeWallClock::utc_offset_s(int64_t unix_s) {
  // A fixed offset of 0 still counts as set, so the system zone is asked only after
  // use_system_zone().
  if (fixed_offset_s_) return *fixed_offset_s_;
  auto offset = system_utc_offset_s(unix_s);
  return offset ? *offset : 0;
}

void FakePackageQuery::set_installed(const std::string& id, bool installed) {
  if (installed)
    installed_.insert(id);
  else
    installed_.erase(id);
}

Result<bool> FakePackageQuery::installed(std::string_view id) {
  ++calls_;
  if (!error_.empty()) return Result<bool>::Error(error_);
  return installed_.count(std::string(id)) > 0;
}

ScopedTimeZone::ScopedTimeZone(const std::string& tz) {
  // The old value is copied because setenv may invalidate the pointer. No value means TZ was
  // unset, which the destructor restores as such.
  if (const char* old = std::getenv("TZ")) previous_ = old;
  setenv("TZ", tz.c_str(), 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (previous_)
    setenv("TZ", previous_->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace ud::test
