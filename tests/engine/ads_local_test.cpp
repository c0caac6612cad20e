// The local advertising client: loads answered after a moment as the setting says, events that
// arrive after the frame's ticks and never inside a call, the interstitial and the video a
// player sees and closes, and the setting itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/services/local/ads_local.h"
#include "platform/device.h"
#include "support/app_fixture.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

// Plays the local ads client through a whole engine: each test installs a client in a chosen mode,
// asks it for an ad, runs frames, and compares the events received and the panels shown with what
// it expects. Handlers append events to a list in the test, so both their order and the absence of
// extra ones are checked. Loading has to come before showing, and frames must run in between,
// because events arrive only while the engine steps. The last two tests cover where the mode
// setting comes from and how ad panels are stacked over the game's own.
class LocalAds : public test::AppFixture {
 protected:
  // The device takes ownership of the client, so the reference is taken before the move and the
  // tests use it to create ads. Making the engine here lets a loop over modes begin each turn with
  // a new one.
  LocalAdsClient& client(AdsMode mode) {
    make_engine();
    start_context();
    auto c = std::make_unique<LocalAdsClient>(*engine, mode);
    LocalAdsClient& ref = *c;
    engine->device().set_ads_client(std::move(c));
    return ref;
  }
  // The handler keeps a reference to the list, not a copy, so the list must still exist whenever
  // the ad sends an event.
  AdEventHandler record(std::vector<AdEvent>& into) {
    return [&into](const AdEvent& e) { into.push_back(e); };
  }
  // A panel that was never made counts as not live, so this can be asked before the first ad is
  // shown.
  bool live(const char* name) {
    SceneObject* o = engine->find(name);
    return o && o->live();
  }
};

// Records, at its frame tick, how many events had arrived by then.
class TickProbe : public Component {
 public:
  // Must be set before the first frame runs, since the tick reads it without a null check.
  const std::vector<AdEvent>* events = nullptr;
  std::vector<size_t> seen;

 protected:
  // One entry a tick, so the last entry belongs to the latest frame and earlier frames are found
  // by counting back.
  void tick() override { seen.push_back(events->size()); }
};

TEST_F(LocalAds, ALoadFillsOrFailsAfterAMomentAsTheSettingSays) {
  for (AdsMode mode : {AdsMode::Fill, AdsMode::Fail, AdsMode::Offline}) {
    SCOPED_TRACE(static_cast<int>(mode));
    LocalAdsClient& ads = client(mode);
    std::vector<AdEvent> events;
    auto banner = ads.create_banner("unit", kStandardBanner, AdPosition::Top);
    uint64_t arrived = 0;
    banner->set_handler([&](const AdEvent& e) {
      events.push_back(e);
      arrived = engine->frame_count();
    });
    auto& probe = engine->create("Probe").add<TickProbe>();
    probe.events = &events;
    banner->load({});
    EXPECT_TRUE(events.empty()) << "never inside the call";
    // The extra 0.05 s leaves frames after the arrival, which the check of a later tick needs.
    engine->run_seconds(LocalAdsClient::kLoadSeconds + 0.05f);
    ASSERT_EQ(events.size(), 1u);
    // The frame tick of the frame it came in saw nothing yet: it came after the ticks.
    ASSERT_GE(probe.seen.size(), 2u);
    // Counts back from the last tick to the frame of arrival: with the frame count now at 40 and
    // the event in at 38, it reads the entry two before the last.
    EXPECT_EQ(probe.seen[probe.seen.size() - 1 - (engine->frame_count() - arrived)], 0u);
    EXPECT_LT(arrived, engine->frame_count()) << "and a frame later the ticks see it";
    EXPECT_EQ(probe.seen.back(), 1u);
    if (mode == AdsMode::Fill) {
      EXPECT_EQ(events[0].kind, AdEventKind::Loaded);
      ASSERT_TRUE(live("Ad_Banner_Strip"));
      Rect r = engine->find("Ad_Banner_Strip")->get<UIRect>()->canvas_rect();
      EXPECT_FLOAT_EQ(r.w, 320);
      EXPECT_FLOAT_EQ(r.h, 50);
      // Canvas y grows upward: the strip asked for at the top spans 670 to 720.
      EXPECT_FLOAT_EQ(r.y + r.h, 720);
      banner->hide();
      EXPECT_FALSE(live("Ad_Banner_Strip"));
    } else {
      EXPECT_EQ(events[0].kind, AdEventKind::FailedToLoad);
      EXPECT_NE(events[0].message.find(mode == AdsMode::Offline ? "network" : "no fill"), std::string::npos);
      EXPECT_FALSE(live("Ad_Banner_Strip"));
    }
  }
}

TEST_F(LocalAds, TheInterstitialCoversTheScreenUntilATap) {
  LocalAdsClient& ads = client(AdsMode::Fill);
  std::vector<AdEvent> events;
  auto inter = ads.create_interstitial("unit");
  inter->set_handler(record(events));
  // Showing before loading must also send no event; the exact list compared at the end would
  // reveal one.
  inter->show();
  engine->run_frames(2);
  EXPECT_FALSE(live("Ad_Interstitial")) << "not loaded: nothing";
  inter->load({});
  engine->run_seconds(LocalAdsClient::kLoadSeconds + 0.05f);
  ASSERT_TRUE(inter->is_loaded());
  inter->show();
  // Showing uses up the loaded ad at once, before any frame has run.
  EXPECT_FALSE(inter->is_loaded());
  engine->run_frames(1);
  ASSERT_TRUE(live("Ad_Interstitial"));
  SceneObject& panel = *engine->find("Ad_Interstitial");
  // Two points 5 units in from opposite corners and the centre stand for the whole 1280 by 720
  // screen.
  for (Vec2 p : {Vec2{5, 5}, Vec2{640, 360}, Vec2{1275, 715}})
    EXPECT_EQ(&engine->ui().hit_test(p)->object(), &panel) << "it takes every finger";
  test::tap(*engine, panel);
  engine->run_frames(2);
  EXPECT_FALSE(live("Ad_Interstitial"));
  std::vector<AdEventKind> kinds;
  for (auto& e : events) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<AdEventKind>{AdEventKind::Loaded, AdEventKind::Opening, AdEventKind::Closed}));
}

TEST_F(LocalAds, TheVideoCountsDownEarnsAtTheEndAndClosesEarlyWithout) {
  for (bool to_end : {true, false}) {
    SCOPED_TRACE(to_end ? "watched" : "left early");
    LocalAdsClient& ads = client(AdsMode::Fill);
    std::vector<AdEvent> events;
    RewardedVideoAd& video = ads.rewarded_video();
    video.set_handler(record(events));
    video.load({}, "unit");
    engine->run_seconds(LocalAdsClient::kLoadSeconds + 0.05f);
    video.show();
    engine->run_frames(1);
    ASSERT_TRUE(live("Ad_Rewarded"));
    EXPECT_EQ(engine->find("Ad_Rewarded_Countdown")->get<Text>()->text, "Reward in 5");
    engine->run_seconds(to_end ? LocalAdsClient::kVideoSeconds : 2.0f);
    EXPECT_TRUE(live("Ad_Rewarded")) << "it stays until closed";
    if (to_end) {
      EXPECT_EQ(engine->find("Ad_Rewarded_Countdown")->get<Text>()->text, "Reward earned");
    }
    test::tap(*engine, *engine->find("Ad_Rewarded_Close_Button"));
    engine->run_frames(2);
    EXPECT_FALSE(live("Ad_Rewarded"));
    std::vector<AdEventKind> kinds;
    for (auto& e : events) kinds.push_back(e.kind);
    std::vector<AdEventKind> want{AdEventKind::Loaded, AdEventKind::Opening, AdEventKind::Started};
    // The reward comes between the start and the close, and only for a video watched to the end.
    // As the lists must match exactly, the early exit also proves that no reward was sent.
    if (to_end) want.push_back(AdEventKind::Rewarded);
    want.push_back(AdEventKind::Closed);
    EXPECT_EQ(kinds, want);
  }
}

TEST_F(LocalAds, TheSettingComesFromTheEnvironmentOrTheConfigFile) {
  for (auto [text, mode] : {std::pair{"fill", AdsMode::Fill}, std::pair{"FAIL", AdsMode::Fail},
                            std::pair{"Offline", AdsMode::Offline}})
    EXPECT_EQ(parse_ads_mode(text), mode) << text;
  EXPECT_EQ(parse_ads_mode("sometimes"), std::nullopt);

  const std::string config = data_dir + "/game.conf";
  std::ofstream(config) << "# ads for testing\nads = fail\n";
  setenv("UNDEAD_DAYS_CONFIG", config.c_str(), 1);
  // The environment outranks the file, so a value left in it would hide what the file says.
  unsetenv("UNDEAD_DAYS_ADS");
  EXPECT_EQ(ads_mode_setting(), AdsMode::Fail);
  setenv("UNDEAD_DAYS_ADS", "offline", 1);
  EXPECT_EQ(ads_mode_setting(), AdsMode::Offline) << "the environment wins";
  {
    // The engine's own device has no network then.
    Engine offline(EngineConfig{{}, data_dir, 1});
    EXPECT_FALSE(offline.device().network_reachable());
  }
  // The file still says fail at this point, yet the answer is Fill: an unknown word in the
  // environment gives the default with a warning and does not fall back to the file.
  setenv("UNDEAD_DAYS_ADS", "lots", 1);
  test::LogCapture log;
  EXPECT_EQ(ads_mode_setting(), AdsMode::Fill);
  EXPECT_EQ(log.count(LogLevel::Warning, "UNDEAD_DAYS_ADS"), 1);
  // Environment variables belong to the whole process, so they are cleared for the tests that run
  // after this one.
  unsetenv("UNDEAD_DAYS_ADS");
  unsetenv("UNDEAD_DAYS_CONFIG");
}

TEST_F(LocalAds, TheBannerStaysOverTheGameAndUnderTheFullScreenAds) {
  LocalAdsClient& ads = client(AdsMode::Fill);
  auto banner = ads.create_banner("unit", kStandardBanner, AdPosition::Top);
  auto inter = ads.create_interstitial("unit");
  banner->load({});
  inter->load({});
  engine->run_seconds(LocalAdsClient::kLoadSeconds + 0.05f);
  SceneObject& canvas = engine->ui().canvas()->object();
  SceneObject& later = engine->create("Popup_Made_Later", &canvas);  // a game popup on top
  later.add<UIRect>().stretch();
  engine->run_frames(1);
  // The popup was added after the banner and so stood last; one frame is enough for the banner to
  // be last again.
  EXPECT_EQ(canvas.children().back(), engine->find("Ad_Banner"));
  inter->show();
  engine->run_frames(1);
  EXPECT_EQ(canvas.children().back(), engine->find("Ad_Interstitial"));
  // Neighbouring places at the end of the list leave the popup below both ads.
  EXPECT_EQ(engine->find("Ad_Banner")->sibling_index() + 1, engine->find("Ad_Interstitial")->sibling_index());
}

}  // namespace
