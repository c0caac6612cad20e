// The settable device seams.
#include "support/device_doubles.h"

namespace ud::test {

SystemLanguage FakeSystemLanguage::system_language() {
  ++calls_;
  return language_;
}

bool FakeNetworkReachability::reachable() {
  ++calls_;
  return reachable_;
}

void FakeDeviceId::set(std::string id) {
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

}  // namespace ud::test
