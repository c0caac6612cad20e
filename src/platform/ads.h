// The advertising client as the game sees it: a banner, interstitials and the one shared
// rewarded video, each loaded and shown on request and telling what happened through events.
// The engine's own client is local (shown on the screen, no account, no network).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ud {

/// An ad request; built with no targeting, keywords or extras.
struct AdRequest {};

/// Where a banner stands on the screen.
enum class AdPosition { Top, Bottom };

/// A banner's size in density-independent units (canvas units for the local client).
struct AdSize {
  int width = 320;
  int height = 50;
};
/// The standard banner, 320 x 50.
inline constexpr AdSize kStandardBanner{320, 50};

/// What happened to an ad.
enum class AdEventKind { Loaded, FailedToLoad, Opening, Started, Rewarded, Closed, LeftApplication };

/// One event of an ad; the client delivers it on the main thread, between frame ticks, never
/// from inside a call of the game.
struct AdEvent {
  AdEventKind kind = AdEventKind::Loaded;
  /// FailedToLoad: the client's reason, for the log.
  std::string message;
  /// Rewarded: the reward's type and amount as the service reports them.
  std::string reward_type;
  double reward_amount = 0;
};

/// Receives an ad's events.
using AdEventHandler = std::function<void(const AdEvent&)>;

/// A banner: the client shows it as soon as it has loaded, at its position, and leaves it there.
/// Events: Loaded, FailedToLoad, Opening, Closed, LeftApplication.
class BannerView {
 public:
  virtual ~BannerView() = default;
  /// Starts loading; Loaded or FailedToLoad follows. A load while one is under way restarts it.
  virtual void load(const AdRequest& request) = 0;
  /// Shows a loaded banner again after hide().
  virtual void show() = 0;
  /// Takes the banner off the screen until show().
  virtual void hide() = 0;
  /// Takes it off the screen for good; later calls do nothing and no event follows.
  virtual void destroy() = 0;
  /// The receiver of its events; replaces any earlier one.
  virtual void set_handler(AdEventHandler handler) = 0;
};

/// A full-screen ad shown between screens. Events: Loaded, FailedToLoad, Opening, Closed,
/// LeftApplication.
class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  /// True from its Loaded event until it is shown.
  virtual bool is_loaded() const = 0;
  /// Starts loading; Loaded or FailedToLoad follows.
  virtual void load(const AdRequest& request) = 0;
  /// Shows it when loaded (Opening, and Closed when the player leaves it); otherwise nothing.
  virtual void show() = 0;
  /// The receiver of its events; replaces any earlier one.
  virtual void set_handler(AdEventHandler handler) = 0;
};

/// The client's one rewarded video. Events: Loaded, FailedToLoad, Opening, Started, Rewarded
/// (watched to the end), Closed (watched or left early), LeftApplication.
class RewardedVideoAd {
 public:
  virtual ~RewardedVideoAd() = default;
  /// True from its Loaded event until it is shown.
  virtual bool is_loaded() const = 0;
  /// Starts loading a video of ad unit `unit_id`; Loaded or FailedToLoad follows.
  virtual void load(const AdRequest& request, const std::string& unit_id) = 0;
  /// Shows it when loaded; otherwise nothing.
  virtual void show() = 0;
  /// The receiver of its events; replaces any earlier one.
  virtual void set_handler(AdEventHandler handler) = 0;
};

/// The advertising client.
class AdsClient {
 public:
  virtual ~AdsClient() = default;
  /// Starts the client for the advertising account `app_id`; once, before anything else.
  virtual void initialize(const std::string& app_id) = 0;
  /// A new banner of ad unit `unit_id`, `size` units large, standing at `position`.
  virtual std::unique_ptr<BannerView> create_banner(const std::string& unit_id, AdSize size,
                                                    AdPosition position) = 0;
  /// A new interstitial of ad unit `unit_id`.
  virtual std::unique_ptr<InterstitialAd> create_interstitial(const std::string& unit_id) = 0;
  /// The shared rewarded video; lives as long as the client.
  virtual RewardedVideoAd& rewarded_video() = 0;
};

}  // namespace ud
