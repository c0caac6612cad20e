// The engine's own advertising client: ads a player can see with no account and no network. A
// banner strip at its position, an interstitial over the whole screen that closes on a tap, and
// a rewarded video that counts down and can be closed early. The ads setting makes every load
// fill, fail, or fail for want of a network.
#pragma once

#include <memory>
#include <string>

#include "engine/services/local/service_clients.h"
#include "platform/ads.h"

namespace ud {

class LocalAdsClient final : public AdsClient {
 public:
  /// Real seconds a load takes before it fills or fails.
  static constexpr float kLoadSeconds = 0.5f;
  /// Real seconds of a rewarded video before its reward is earned.
  static constexpr float kVideoSeconds = 5.0f;

  LocalAdsClient(Engine& engine, AdsMode mode);
  ~LocalAdsClient() override;

  /// Records the application id.
  void initialize(const std::string& app_id) override;
  /// A banner drawn at the top or bottom centre of the Canvas, `size` canvas units large.
  std::unique_ptr<BannerView> create_banner(const std::string& unit_id, AdSize size,
                                            AdPosition position) override;
  /// An interstitial: a full-screen panel that a tap anywhere closes.
  std::unique_ptr<InterstitialAd> create_interstitial(const std::string& unit_id) override;
  /// The rewarded video: a full-screen panel counting down kVideoSeconds, with a close button.
  RewardedVideoAd& rewarded_video() override;

  /// How loads are answered.
  AdsMode mode() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
  std::unique_ptr<RewardedVideoAd> rewarded_;
};

}  // namespace ud
