// The app context's package query: whether another app is on the device.
#include "core/link_script.h"
#include "platform/device.h"

namespace ud {

bool Link_Script::App_Install_Check(const std::string& Bundle_ID) {
  Result<bool> installed = engine().device().app_installed(Bundle_ID);
  if (!installed) {
    // The row then offers the store page, which is right for an app that is not there.
    if (!Serive_ON) log_warning("exception : " + installed.reason());
    return false;
  }
  return *installed;
}

}  // namespace ud
