// The game-context fixture.
#include "support/app_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "actors/alldata.h"
#include "content/templates.h"
#include "engine/services/local/ads_local.h"
#include "engine/services/local/game_services_local.h"
#include "platform/ui.h"

namespace ud::test {

namespace {

// Seams that pass every call on to the fixture's doubles, which outlive each engine.
struct WallClockView final : WallClock {
  explicit WallClockView(FakeWallClock& to) : to(to) {}
  int64_t now_ns() override { return to.now_ns(); }
  int32_t utc_offset_s(int64_t unix_s) override { return to.utc_offset_s(unix_s); }
  FakeWallClock& to;
};
struct BootClockView final : BootClock {
  explicit BootClockView(FakeBootClock& to) : to(to) {}
  int64_t since_boot_ms() override { return to.since_boot_ms(); }
  FakeBootClock& to;
};
struct PackageQueryView final : PackageQuery {
  explicit PackageQueryView(FakePackageQuery& to) : to(to) {}
  Result<bool> installed(std::string_view id) override { return to.installed(id); }
  FakePackageQuery& to;
};

}  // namespace

std::string make_temp_dir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the folder's name over the six X characters, so it needs the string's own
  // writable buffer.
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "mkdtemp failed";
    return {};
  }
  return pattern;
}

void AppFixture::SetUp() { data_dir = make_temp_dir(); }

void AppFixture::TearDown() {
  // The engine works in data_dir, so it goes first; nothing it does while shutting down can then
  // meet a folder already removed.
  engine.reset();
  std::error_code ec;
  // With the error code passed in, a failed removal neither throws nor fails the test.
  std::filesystem::remove_all(data_dir, ec);
}

Engine& AppFixture::make_engine(const std::string& assets_dir) {
  // Assigning the new engine alone would build it while the old one still lives. Resetting first
  // keeps two engines from using data_dir at once.
  engine.reset();
  engine = std::make_unique<Engine>(EngineConfig{assets_dir, data_dir, 1});
  // The next_ fields are read during this call only. Changing one later has no effect until the
  // engine is made again.
  engine->display().dpi = next_dpi;
  Device& d = engine->device();
  auto lang = std::make_unique<FakeSystemLanguage>(next_language);
  // The plain pointer is taken before the move, because the unique_ptr is null afterwards. The
  // same holds for each double below, and the device owns them all.
  language = lang.get();
  d.set_language_source(std::move(lang));
  auto id = std::make_unique<FakeDeviceId>(next_device_id);
  device_id = id.get();
  d.set_device_id_source(std::move(id));
  auto net = std::make_unique<FakeNetworkReachability>(true);
  network = net.get();
  d.set_network(std::move(net));
  auto opener = std::make_unique<FakeUrlOpener>();
  urls = opener.get();
  d.set_url_opener(std::move(opener));
  auto fake_ads = std::make_unique<FakeAdsClient>();
  ads = fake_ads.get();
  d.set_ads_client(std::move(fake_ads));
  auto fake_services = std::make_unique<FakeGameServicesClient>();
  services = fake_services.get();
  d.set_game_services_client(std::move(fake_services));
  d.set_wall_clock(std::make_unique<WallClockView>(wall_clock));
  d.set_boot_clock(std::make_unique<BootClockView>(boot_clock));
  d.set_package_query(std::make_unique<PackageQueryView>(packages));
  content::register_common_templates(*engine);
  return *engine;
}

void AppFixture::use_local_ads(AdsMode mode) {
  if (!engine) make_engine();
  engine->device().set_ads_client(std::make_unique<LocalAdsClient>(*engine, mode));
  // The device now has another client, so the double's pointer is cleared. make_engine() puts a
  // double back; to keep local ads over a restart, call make_engine(), this and start_context() in
  // turn instead of restart().
  ads = nullptr;
}

void AppFixture::use_local_game_services() {
  if (!engine) make_engine();
  engine->device().set_game_services_client(std::make_unique<LocalGameServicesClient>(*engine, engine->device()));
  services = nullptr;
}

Link_Script& AppFixture::start_context(std::function<void(Engine&)> before) {
  if (!engine) make_engine();
  // The builder holds its own copy of the callback, as it belongs to the engine and can run after
  // this call has returned.
  engine->register_scene("Context", {[before](Engine& e) {
    if (before) before(e);
    e.create("EventSystem").add<EventSystem>();
    SceneObject& canvas = e.create("Canvas");
    canvas.add<Canvas>();
    e.create("First_Setting_Script").add<Link_Script>();
  }});
  // A failed load is recorded but does not return, since a reference has to come back from the
  // lookup below.
  EXPECT_TRUE(engine->load_scene("Context"));
  return Link_Script::of(*engine);
}

Link_Script& AppFixture::restart() {
  // Without this call start_context() would keep the current engine. The callback given to an
  // earlier start_context() is not run again.
  make_engine();
  return start_context();
}

// To imitate a user changing the time, or a device restart, move one of the clocks directly
// instead.
void AppFixture::pass_time(int64_t ms) {
  wall_clock.advance_ms(ms);
  boot_clock.advance_ms(ms);
}

}  // namespace ud::test
