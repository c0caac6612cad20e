// A fresh game context for tests: an engine on a new data folder with the device's seams
// replaced by settable fakes, the common templates registered, and a scene holding the app
// context, the UI root and the event system.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/link_script.h"
#include "engine/services/local/service_clients.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "support/device_doubles.h"
#include "support/service_doubles.h"

namespace ud::test {

/// A new empty folder under the system's temporary folder.
std::string make_temp_dir(const std::string& prefix = "ud-test");

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Makes the engine (replacing one that exists, like a restart of the app) on data_dir.
  Engine& make_engine(const std::string& assets_dir = {});
  /// Puts the engine's local ads client in, answering loads as `mode` says, in place of the
  /// double; call before the context starts.
  void use_local_ads(AdsMode mode = AdsMode::Fill);
  /// Puts the engine's local game-services client in, in place of the double.
  void use_local_game_services();
  /// Registers and loads a scene with the context; `before` runs in the same build first.
  Link_Script& start_context(std::function<void(Engine&)> before = {});
  /// A new process on the same saved data: the engine is made again and the context started.
  Link_Script& restart();
  /// Real time passes: the wall clock and the since-boot clock move on together.
  void pass_time(int64_t ms);

  std::string data_dir;
  // The clocks and the installed apps: the fixture's own, so that they go on from one engine to
  // the next as on a device. Every engine reads them, so they are declared before it.
  FakeWallClock wall_clock;
  FakeBootClock boot_clock;
  FakePackageQuery packages;
  std::unique_ptr<Engine> engine;
  // The seams of the current engine (owned by its device).
  FakeSystemLanguage* language = nullptr;
  FakeDeviceId* device_id = nullptr;
  FakeNetworkReachability* network = nullptr;
  FakeUrlOpener* urls = nullptr;
  // The clients: doubles, unless a test put the engine's local ones in (then null).
  FakeAdsClient* ads = nullptr;
  FakeGameServicesClient* services = nullptr;
  // What the next engine gets.
  SystemLanguage next_language = SystemLanguage::Other;
  float next_dpi = 160;
  std::string next_device_id = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
};

}  // namespace ud::test
