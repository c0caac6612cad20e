// The device services together: the stores over the data folder and the installed seams.
#include "engine/device_linux.h"

namespace ud {

// protected_ is built from *preferences_, so the class must declare preferences_ first: members
// are initialised in their declaration order, whatever order this list has.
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

// Takes ownership of the new source. Null puts the Linux implementation back, so language_ is not
// left empty by this call. The setters below follow the same rule.
void Device::set_language_source(std::unique_ptr<SystemLanguageSource> source) {
  language_ = source ? std::move(source) : std::make_unique<LinuxSystemLanguage>();
}

void Device::set_network(std::unique_ptr<NetworkReachability> network) {
  // The assignment destroys the former object, so a pointer or reference to it must not be used
  // after the call.
  network_ = network ? std::move(network) : std::make_unique<LinuxNetworkReachability>();
}

void Device::set_device_id_source(std::unique_ptr<DeviceIdSource> source) {
  device_id_ = source ? std::move(source) : std::make_unique<LinuxDeviceId>();
}

void Device::set_url_opener(std::unique_ptr<UrlOpener> opener) {
  url_opener_ = opener ? std::move(opener) : std::make_unique<LinuxUrlOpener>();
}

void Device::set_wall_clock(std::unique_ptr<WallClock> clock) {
  // Replacing one clock leaves the other as it was: a caller that wants both under its control
  // sets both.
  wall_clock_ = clock ? std::move(clock) : std::make_unique<LinuxWallClock>();
}

void Device::set_boot_clock(std::unique_ptr<BootClock> clock) {
  boot_clock_ = clock ? std::move(clock) : std::make_unique<LinuxBootClock>();
}

void Device::set_package_query(std::unique_ptr<PackageQuery> query) {
  packages_ = query ? std::move(query) : std::make_unique<LinuxPackageQuery>();
}

}  // namespace ud
