// The local advertising client: loads answered after a moment as the ads setting says, and the
// banner, interstitial and rewarded video drawn as overlays of the Canvas.
#include "engine/services/local/ads_local.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ud {

namespace {

// Each ad is one shared LocalAd record: the handle given to the game sets its flags and asks Core
// to act, and Core's advance(), run by the pump, does the timed work. A load sets a countdown that
// advance() runs down to finish_load(), which fills or fails by the mode. A filled banner is drawn
// from there, while an interstitial or video waits for show(). Events pass through post(), which
// holds the ad weakly. Handles hold Core weakly too, so one that outlives the client can no longer
// load. A destroyed ad is only flagged, and the next advance() removes its panel and record.
enum class Kind { Banner, Interstitial, Rewarded };

constexpr Color kInk{0.95f, 0.95f, 0.95f, 1};
constexpr Color kBadge{0.98f, 0.76f, 0.18f, 1};

}  // namespace

// One ad's state, shared by its handle and the client's list.
struct LocalAd {
  Kind kind = Kind::Banner;
  std::string unit_id;
  AdSize size;
  AdPosition position = AdPosition::Top;
  AdEventHandler handler;
  bool loading = false;
  float load_left = 0;
  // True from a fill until Core::show() spends it, so one load pays for one showing.
  bool loaded = false;
  bool showing = false;  // an interstitial or video on the screen
  bool hidden = false;   // a banner taken off by hide()
  // Set by the handle and acted on by Core::advance(). Once it is set, load() and show() ignore
  // the ad and post() drops its events.
  bool destroyed = false;
  // Counted down in advance() by whole frames, so it can end a little below zero; show_countdown()
  // clamps it for the bar.
  float video_left = 0;
  bool earned = false;
  // The scene can destroy the panel on its own, so these three are tested before each use instead
  // of being taken as present while `showing` is set.
  Ref<SceneObject> view;
  Ref<Text> countdown;
  Ref<Image> progress;
};

struct LocalAdsClient::Core : std::enable_shared_from_this<LocalAdsClient::Core> {
  // The pump's callback takes a bare `this`: the pump is a member and goes with Core, and
  // weak_from_this() is still empty while the constructor runs.
  Core(Engine& e, AdsMode m) : engine(e), mode(m), pump(e, "Local_Ads_Client", [this](float dt) { advance(dt); }) {}

  Engine& engine;
  AdsMode mode;
  ClientPump pump;
  // Strong, so that the panel of an ad whose handle went is still taken down at the next frame.
  std::vector<std::shared_ptr<LocalAd>> ads;
  std::string app_id;

  std::shared_ptr<LocalAd> make(Kind kind, std::string unit_id) {
    auto ad = std::make_shared<LocalAd>();
    ad->kind = kind;
    ad->unit_id = std::move(unit_id);
    ads.push_back(ad);
    return ad;
  }

  // Hands the event to the pump instead of calling the handler here. The weak pointer lets an ad
  // go while an event waits, and the handler is looked up at delivery, so an event posted before
  // set_handler() reaches the new handler.
  void post(const std::shared_ptr<LocalAd>& ad, AdEvent event) {
    pump.post([weak = std::weak_ptr<LocalAd>(ad), event = std::move(event)] {
      auto a = weak.lock();
      if (!a || a->destroyed || !a->handler) return;
      AdEventHandler h = a->handler;  // the handler may replace itself
      h(event);
    });
  }
  void post(const std::shared_ptr<LocalAd>& ad, AdEventKind kind) { post(ad, AdEvent{kind, {}, {}, 0}); }

  // Only starts the wait; advance() ends it. A second call during the wait sets the full time
  // again. With frames of 0.2 s the 0.5 s runs 0.3, 0.1, -0.1, so the answer comes on the third
  // frame.
  void load(const std::shared_ptr<LocalAd>& ad) {
    if (ad->destroyed) return;
    ad->loading = true;
    ad->load_left = kLoadSeconds;
    pump.ensure();
  }

  // Called by advance() once the wait is over. `loading` is cleared first, so the countdown is not
  // run again for the same load. The mode alone decides the answer; the unit id plays no part.
  void finish_load(const std::shared_ptr<LocalAd>& ad) {
    ad->loading = false;
    if (mode == AdsMode::Fill) {
      ad->loaded = true;
      if (ad->kind == Kind::Banner && !ad->hidden) show_banner(*ad);
      post(ad, AdEventKind::Loaded);
      return;
    }
    AdEvent failed{AdEventKind::FailedToLoad, {}, {}, 0};
    failed.message = mode == AdsMode::Offline ? "network error: the device has no network (ads setting offline)"
                                              : "no fill: no ad to show (ads setting fail)";
    post(ad, failed);
  }

  void show_banner(LocalAd& ad) {
    // A banner loaded again keeps the strip it has, so repeated loads do not stack strips on the
    // Canvas.
    if (SceneObject* v = ad.view.get()) {
      v->set_active(true);
      return;
    }
    SceneObject* root = make_overlay(engine, "Ad_Banner", OverlayLayer::Banner, false, {0, 0, 0, 0});
    if (!root) return;
    const bool top = ad.position == AdPosition::Top;
    const Vec2 size{static_cast<float>(ad.size.width), static_cast<float>(ad.size.height)};
    Image& strip = overlay_box(engine, "Ad_Banner_Strip", *root, {0.5f, top ? 1.0f : 0.0f}, {0, 0}, size,
                               {0.97f, 0.97f, 0.96f, 1}, 0);
    strip.object().get<UIRect>()->raycast_target = true;  // a finger on the banner stays on it
    // The badge and the lettering scale with the banner's height. A 320 x 50 banner gets a 40 x 30
    // badge, letters of size 18 and a text box 320 - 50 - 12 = 258 wide, which leaves the badge
    // clear on the left.
    const float h = size.y;
    overlay_box(engine, "Ad_Banner_Badge", strip.object(), {0, 0.5f}, {6, 0}, {h * 0.8f, h * 0.6f}, kBadge, 4);
    overlay_text(engine, "Ad_Banner_Badge_Text", strip.object(), {0, 0.5f}, {6, 0}, {h * 0.8f, h * 0.6f}, "Ad",
                 h * 0.36f, {0.1f, 0.1f, 0.1f, 1})
        .bold = true;
    overlay_text(engine, "Ad_Banner_Text", strip.object(), {1, 0.5f}, {-6, 0}, {size.x - h - 12, h},
                 "Test banner " + std::to_string(ad.size.width) + " x " + std::to_string(ad.size.height),
                 h * 0.36f, {0.15f, 0.15f, 0.18f, 1});
    ad.view.reset(root);
  }

  void show_interstitial(const std::shared_ptr<LocalAd>& ad) {
    SceneObject* root = make_overlay(engine, "Ad_Interstitial", OverlayLayer::Screen, true, {0.06f, 0.07f, 0.1f, 1});
    if (!root) {
      post(ad, AdEventKind::Closed);
      return;
    }
    Image& card = overlay_box(engine, "Ad_Interstitial_Card", *root, {0.5f, 0.5f}, {0, 30}, {900, 460},
                              {0.16f, 0.2f, 0.3f, 1}, 18);
    overlay_box(engine, "Ad_Interstitial_Badge", card.object(), {0, 1}, {24, -24}, {90, 44}, kBadge, 6);
    overlay_text(engine, "Ad_Interstitial_Badge_Text", card.object(), {0, 1}, {24, -24}, {90, 44}, "Ad", 26,
                 {0.1f, 0.1f, 0.1f, 1})
        .bold = true;
    overlay_text(engine, "Ad_Interstitial_Title", card.object(), {0.5f, 0.5f}, {0, 60}, {840, 90}, "Test ad", 64,
                 kInk)
        .bold = true;
    overlay_text(engine, "Ad_Interstitial_Text", card.object(), {0.5f, 0.5f}, {0, -40}, {840, 60},
                 "A full-screen ad between days, served by the local ads client.", 28, {0.8f, 0.84f, 0.9f, 1});
    overlay_text(engine, "Ad_Interstitial_Close_Hint", *root, {0.5f, 0}, {0, 60}, {900, 50},
                 "Tap anywhere to close", 30, kInk);
    auto& tap = root->add<TapTarget>();
    tap.even_after_drag = true;  // any touch leaves it
    // The panel belongs to the scene and may outlast both the client and the ad's record, so the
    // tap holds them weakly and does nothing when either is gone.
    tap.on_tap = [core = weak_from_this(), weak = std::weak_ptr<LocalAd>(ad)] {
      auto c = core.lock();
      if (auto a = weak.lock(); c && a) c->close(a);
    };
    ad->view.reset(root);
  }

  void show_video(const std::shared_ptr<LocalAd>& ad) {
    SceneObject* root = make_overlay(engine, "Ad_Rewarded", OverlayLayer::Screen, true, {0, 0, 0, 1});
    if (!root) {
      post(ad, AdEventKind::Closed);
      return;
    }
    Image& screen = overlay_box(engine, "Ad_Rewarded_Video", *root, {0.5f, 0.5f}, {0, -10}, {960, 540},
                                {0.12f, 0.26f, 0.2f, 1}, 0);
    overlay_text(engine, "Ad_Rewarded_Title", screen.object(), {0.5f, 0.5f}, {0, 50}, {900, 90}, "Rewarded video",
                 60, kInk)
        .bold = true;
    overlay_text(engine, "Ad_Rewarded_Text", screen.object(), {0.5f, 0.5f}, {0, -30}, {900, 50},
                 "Watch to the end to earn the reward.", 30, {0.8f, 0.9f, 0.84f, 1});
    Image& track = overlay_box(engine, "Ad_Rewarded_Track", screen.object(), {0.5f, 0}, {0, 24}, {900, 12},
                               {0.05f, 0.08f, 0.06f, 1}, 6);
    Image& bar = overlay_box(engine, "Ad_Rewarded_Progress", track.object(), {0, 0.5f}, {0, 0}, {900, 12}, kBadge, 6);
    bar.fill_amount = 0;
    Text& count = overlay_text(engine, "Ad_Rewarded_Countdown", *root, {0, 1}, {40, -28}, {420, 60}, "", 32, kInk,
                               TextAlign::Left);
    count.bold = true;
    overlay_button(engine, "Ad_Rewarded_Close_Button", *root, {1, 1}, {-40, -20}, {180, 72},
                   {0.3f, 0.3f, 0.33f, 1}, "Close", 30,
                   [core = weak_from_this(), weak = std::weak_ptr<LocalAd>(ad)] {
                     auto c = core.lock();
                     if (auto a = weak.lock(); c && a) c->close(a);
                   });
    ad->view.reset(root);
    ad->countdown.reset(&count);
    ad->progress.reset(&bar);
    // The time and the reward flag are set afresh for each showing, and before show_countdown(),
    // which reads both to fill in the text and the bar created empty above.
    ad->video_left = kVideoSeconds;
    ad->earned = false;
    show_countdown(*ad);
  }

  // Draws the state that advance() has just stepped. The seconds are rounded up, so the text does
  // not reach 0 before the reward does: with 3.2 s left of 5 it reads "Reward in 4" and the bar
  // stands at 1 - 3.2 / 5 = 0.36.
  void show_countdown(LocalAd& ad) {
    if (Text* t = ad.countdown.get())
      t->text = ad.earned ? "Reward earned" : "Reward in " + std::to_string(static_cast<int>(std::ceil(ad.video_left)));
    if (Image* p = ad.progress.get()) p->fill_amount = 1 - std::max(ad.video_left, 0.0f) / kVideoSeconds;
  }

  // Does nothing unless a load has filled and the ad is not already up. `loaded` is cleared here,
  // so the game must load again before the next showing.
  void show(const std::shared_ptr<LocalAd>& ad) {
    if (ad->destroyed || !ad->loaded || ad->showing) return;
    ad->loaded = false;
    ad->showing = true;
    if (ad->kind == Kind::Interstitial)
      show_interstitial(ad);
    else
      show_video(ad);
    post(ad, AdEventKind::Opening);
    if (ad->kind == Kind::Rewarded) post(ad, AdEventKind::Started);
  }

  // Reached from the interstitial's tap and the video's close button; a second tap finds `showing`
  // false and posts nothing more. Clearing `showing` also keeps advance() from taking the missing
  // panel for one lost with the scene. A video closed early has not set `earned`, so no Rewarded
  // event goes out.
  void close(const std::shared_ptr<LocalAd>& ad) {
    if (!ad->showing) return;
    ad->showing = false;
    if (SceneObject* v = ad->view.get()) v->destroy();
    ad->view.reset();
    post(ad, AdEventKind::Closed);
  }

  void advance(float dt) {
    // Destroyed ads go first, so the loop below neither finishes a load nor counts down a video
    // for them. This is where a dropped handle's panel is taken down.
    std::erase_if(ads, [](const std::shared_ptr<LocalAd>& ad) {
      if (!ad->destroyed) return false;
      if (SceneObject* v = ad->view.get()) v->destroy();
      return true;
    });
    std::vector<std::shared_ptr<LocalAd>> live = ads;  // a handler may make new ads
    for (auto& ad : live) {
      // The subtraction sits behind the `loading` test, so time is taken off only while a load is
      // waiting.
      if (ad->loading && (ad->load_left -= dt) <= 0) finish_load(ad);
      if (!ad->showing) continue;
      // Its panel went with the scene: the player can no longer close it, so it is closed.
      if (!ad->view) {
        ad->showing = false;
        post(ad, AdEventKind::Closed);
        continue;
      }
      // `earned` stops the count after the reward, so Rewarded is posted once per showing; the
      // panel stays up until the player closes it.
      if (ad->kind != Kind::Rewarded || ad->earned) continue;
      ad->video_left -= dt;
      if (ad->video_left <= 0) {
        ad->earned = true;
        post(ad, AdEvent{AdEventKind::Rewarded, {}, "coins", 1});
      }
      show_countdown(*ad);
    }
    order_client_overlays(engine);
  }
};

namespace {

class LocalBanner final : public BannerView {
 public:
  LocalBanner(std::weak_ptr<LocalAdsClient::Core> core, std::shared_ptr<LocalAd> ad)
      : core_(std::move(core)), ad_(std::move(ad)) {}
  ~LocalBanner() override { destroy(); }
  void load(const AdRequest&) override {
    if (auto c = core_.lock()) c->load(ad_);
  }
  void show() override {
    ad_->hidden = false;
    if (SceneObject* v = ad_->view.get()) v->set_active(true);
  }
  void hide() override {
    ad_->hidden = true;
    if (SceneObject* v = ad_->view.get()) v->set_active(false);
  }
  // The panel goes at the client's next frame, never from here: this may run while the engine
  // takes its objects down.
  void destroy() override {
    // The flag also silences events already posted, since post() checks it at delivery.
    ad_->destroyed = true;
    ad_->loading = false;
  }
  void set_handler(AdEventHandler handler) override { ad_->handler = std::move(handler); }

 private:
  std::weak_ptr<LocalAdsClient::Core> core_;
  std::shared_ptr<LocalAd> ad_;
};

// An interstitial or the rewarded video.
class LocalFullScreen final : public InterstitialAd, public RewardedVideoAd {
 public:
  LocalFullScreen(std::weak_ptr<LocalAdsClient::Core> core, std::shared_ptr<LocalAd> ad)
      : core_(std::move(core)), ad_(std::move(ad)) {}
  ~LocalFullScreen() override { ad_->destroyed = true; }
  bool is_loaded() const override { return ad_->loaded; }
  void load(const AdRequest&) override {
    if (auto c = core_.lock()) c->load(ad_);
  }
  // The rewarded video is made with no unit id of its own; the game names one with each load, and
  // it is stored before the load starts.
  void load(const AdRequest&, const std::string& unit_id) override {
    ad_->unit_id = unit_id;
    if (auto c = core_.lock()) c->load(ad_);
  }
  void show() override {
    if (auto c = core_.lock()) c->show(ad_);
  }
  void set_handler(AdEventHandler handler) override { ad_->handler = std::move(handler); }

 private:
  std::weak_ptr<LocalAdsClient::Core> core_;
  std::shared_ptr<LocalAd> ad_;
};

}  // namespace

LocalAdsClient::LocalAdsClient(Engine& engine, AdsMode mode) : core_(std::make_shared<Core>(engine, mode)) {
  // There is a single rewarded video, made here and owned by the client, so the reference from
  // rewarded_video() is valid only as long as the client is.
  rewarded_ = std::make_unique<LocalFullScreen>(core_, core_->make(Kind::Rewarded, {}));
}

LocalAdsClient::~LocalAdsClient() {
  rewarded_.reset();
  core_.reset();
}

void LocalAdsClient::initialize(const std::string& app_id) { core_->app_id = app_id; }

std::unique_ptr<BannerView> LocalAdsClient::create_banner(const std::string& unit_id, AdSize size,
                                                          AdPosition position) {
  auto ad = core_->make(Kind::Banner, unit_id);
  ad->size = size;
  ad->position = position;
  return std::make_unique<LocalBanner>(core_, std::move(ad));
}

std::unique_ptr<InterstitialAd> LocalAdsClient::create_interstitial(const std::string& unit_id) {
  return std::make_unique<LocalFullScreen>(core_, core_->make(Kind::Interstitial, unit_id));
}

RewardedVideoAd& LocalAdsClient::rewarded_video() { return *rewarded_; }

AdsMode LocalAdsClient::mode() const { return core_->mode; }

}  // namespace ud
