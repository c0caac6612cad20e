// stop_on_refused_asset (platform/log.h) and the notice the backend hangs on it.
#include "engine/core/stop_notice.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/log.h"

namespace ud {
namespace {

// One per process: a refusal ends the process, whichever engine met it.
std::mutex notice_mutex;
std::function<void(const std::string&)>& notice() {
  static std::function<void(const std::string&)> n;
  return n;
}

}  // namespace

void set_refusal_notice(std::function<void(const std::string&)> n) {
  std::lock_guard lock(notice_mutex);
  notice() = std::move(n);
}

void stop_on_refused_asset(std::string_view line) {
  const std::string message(line);
  log_error(message);
  flush_repeated_log_lines();
  std::function<void(const std::string&)> show;
  {
    std::lock_guard lock(notice_mutex);
    show = notice();
  }
  if (show) show(message);
  // Threads of the engine may still run (decoders, the navigation build): ending without the
  // static destructors keeps them from meeting torn-down state. Nothing unsaved is lost: a
  // refusal comes at load, before any progress changes.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(kRefusedAssetExit);
}

}  // namespace ud
