// The engine's device services, made at first use so that a run that never saves touches no
// data folder.
#include "engine/engine_impl.h"
#include "platform/device.h"

namespace ud {

Device& Engine::device() {
  if (!impl_->device) impl_->device = std::make_shared<Device>(impl_->config.data_dir);
  return *impl_->device;
}

}  // namespace ud
