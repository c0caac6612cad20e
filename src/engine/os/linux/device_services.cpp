// The device services together: the stores over the data folder and the installed seams.
#include <cstdlib>
#include <ctime>

#include "engine/os/linux/device_linux.h"
#include "platform/ads.h"
#include "platform/game_services.h"

namespace ud {

// Builds the device from the stores over one data folder and the Linux version of each seam, which
// the setters can swap for another. The protected store keeps a pointer to the preference store,
// so the latter must be made first and outlive it. Passing null to a seam's setter brings the
// Linux version back. The advertising and game-services clients have no such default: they are
// absent until set, and asking for one before that ends the program.
Device::Device(std::string data_dir)
    : preferences_(std::make_unique<PreferenceStore>(std::move(data_dir))),
      protected_(std::make_unique<ProtectedStore>(*preferences_)),
      language_(std::make_unique<LinuxSystemLanguage>()),
      network_(std::make_unique<LinuxNetworkReachability>()),
      device_id_(std::make_unique<LinuxDeviceId>()),
      url_opener_(std::make_unique<LinuxUrlOpener>()),
      wall_clock_(std::make_unique<LinuxWallClock>()),
      boot_clock_(std::make_unique<LinuxBootClock>()),
      packages_(std::make_unique<LinuxPackageQuery>()) {}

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
  // Through the wall-clock seam, so a test that sets the clock sets this too.
  const int64_t ns = wall_clock_ns();
  // Rounds down for times before 1970 too, so the remainder is never negative: -1 ns gives second
  // -1 and a remainder of 999,999,999 ns.
  const int64_t unix_s = ns >= 0 ? ns / 1'000'000'000 : -((-ns + 999'999'999) / 1'000'000'000);
  const int64_t local_s = unix_s + utc_offset_s(unix_s);
  // Ticks from 0001-01-01 to 1970-01-01, then the local seconds and the part of a second.
  constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;
  LocalDateTime out;
  // A tick is 100 ns, so a second has 10,000,000 of them; a remainder of 500,000,000 ns adds
  // 5,000,000.
  out.ticks = kUnixEpochTicks + local_s * 10'000'000 + (ns - unix_s * 1'000'000'000) / 100;
  const std::time_t t = static_cast<std::time_t>(local_s);
  std::tm tm{};
  // The offset is already in local_s, so the UTC conversion is used; localtime_r() would apply the
  // zone twice.
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  out.text = text;
  return out;
}

// Returns a reference and so cannot report absence; the client must be set before the first call.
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

// Null is ignored and leaves the current client in place, unlike in the seam setters.
void Device::set_ads_client(std::unique_ptr<AdsClient> client) {
  if (client) ads_ = std::move(client);
}

void Device::set_game_services_client(std::unique_ptr<GameServicesClient> client) {
  if (client) game_services_ = std::move(client);
}

void Device::set_wall_clock(std::unique_ptr<WallClock> clock) {
  wall_clock_ = clock ? std::move(clock) : std::make_unique<LinuxWallClock>();
}

void Device::set_boot_clock(std::unique_ptr<BootClock> clock) {
  boot_clock_ = clock ? std::move(clock) : std::make_unique<LinuxBootClock>();
}

void Device::set_package_query(std::unique_ptr<PackageQuery> query) {
  packages_ = query ? std::move(query) : std::make_unique<LinuxPackageQuery>();
}

}  // namespace ud
