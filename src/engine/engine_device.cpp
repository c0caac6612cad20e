// The engine's device services, made at first use so that a run that never saves touches no
// data folder, with the local ads and game-services clients installed.
#include "engine/services/local/ads_local.h"
#include "engine/scene/engine_impl.h"
#include "engine/services/local/game_services_local.h"
#include "platform/device.h"

namespace ud {

namespace {

// What the device says under the ads setting "offline".
class NoNetwork final : public NetworkReachability {
 public:
  bool reachable() override { return false; }
};

}  // namespace

Device& Engine::device() {
  if (!impl_->device) {
    auto device = std::make_shared<Device>(impl_->config.data_dir);
    const AdsMode mode = ads_mode_setting();
    if (mode == AdsMode::Offline) device->set_network(std::make_unique<NoNetwork>());
    device->set_ads_client(std::make_unique<LocalAdsClient>(*this, mode));
    device->set_game_services_client(std::make_unique<LocalGameServicesClient>(*this, *device));
    impl_->device = std::move(device);
  }
  return *impl_->device;
}

}  // namespace ud
