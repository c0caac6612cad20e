// The device services together: the stores over the data folder and the installed seams.
#include <cstdlib>
#include <ctime>

#include "engine/device_linux.h"
#include "platform/ads.h"
#include "platform/game_services.h"

namespace ud {

Device::Device(std::string data_dir)
    : preferences_(std::make_unique<PreferenceStore>(std::move(data_dir))),
      protected_(std::make_unique<ProtectedStore>(*preferences_)),
      language_(std::make_unique<LinuxSystemLanguage>()),
      network_(std::make_unique<LinuxNetworkReachability>()),
      device_id_(std::make_unique<LinuxDeviceId>()),
      url_opener_(std::make_unique<LinuxUrlOpener>()) {}

Device::~Device() = default;

void Device::set_language_source(std::unique_ptr<SystemLanguageSource> source) {
  language_ = source ? std::move(source) : std::make_unique<LinuxSystemLanguage>();
}

void Device::set_network(std::unique_ptr<NetworkReachability> network) {
  network_ = network ? std::move(network) : std::make_unique<LinuxNetworkReachability>();
}

void Device::set_device_id_source(std::unique_ptr<DeviceIdSource> source) {
  device_id_ = source ? std::move(source) : std::make_unique<LinuxDeviceId>();
}

void Device::set_url_opener(std::unique_ptr<UrlOpener> opener) {
  url_opener_ = opener ? std::move(opener) : std::make_unique<LinuxUrlOpener>();
}

LocalDateTime Device::local_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm tm{};
  localtime_r(&now.tv_sec, &tm);
  // Ticks from 0001-01-01 to 1970-01-01, then the local seconds and the part of a second.
  constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;
  const int64_t local_seconds = static_cast<int64_t>(now.tv_sec) + tm.tm_gmtoff;
  LocalDateTime out;
  out.ticks = kUnixEpochTicks + local_seconds * 10'000'000 + now.tv_nsec / 100;
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  out.text = text;
  return out;
}

AdsClient& Device::ads() {
  if (!ads_) {
    log_error("device: no advertising client (this device was made without an engine)");
    std::abort();
  }
  return *ads_;
}

GameServicesClient& Device::game_services() {
  if (!game_services_) {
    log_error("device: no game-services client (this device was made without an engine)");
    std::abort();
  }
  return *game_services_;
}

void Device::set_ads_client(std::unique_ptr<AdsClient> client) {
  if (client) ads_ = std::move(client);
}

void Device::set_game_services_client(std::unique_ptr<GameServicesClient> client) {
  if (client) game_services_ = std::move(client);
}

}  // namespace ud
