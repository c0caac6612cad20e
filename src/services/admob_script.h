// The advertising wrapper: the banner, the interstitial between days and the rewarded videos,
// their events turned into one outcome for the receiver the game registered last.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ads.h"
#include "platform/engine.h"

namespace ud {

/// The outcome of an ad handed to the receiver.
enum class AD_CALL_BACK_STATE : int {
  /// The rewarded video's reward is earned.
  REWORD_OK = 0,
  /// The rewarded video failed to load.
  AD_FAIL = 1,
  /// An interstitial or a rewarded video was closed.
  AD_END = 2,
  /// Never raised; a receiver treats it as AD_END.
  AD_CANCEL = 3,
};

using AD_ReceiveDelegate = std::function<void(AD_CALL_BACK_STATE)>;

class AdMob_Script : public Component {
 public:
  /// Developer log lines of every event; off under the release flag.
  bool Debug_Check = true;
  /// The receiver; the game sets it before each rewarded video.
  AD_ReceiveDelegate AD_Receive_Delegate;
  std::string App_ID = "ca-app-pub-undead-days~local";
  std::string Banner_ID = "ca-app-pub-undead-days/banner";
  std::string Interstitial_ID = "ca-app-pub-undead-days/interstitial";
  std::string Reward_ID = "ca-app-pub-undead-days/rewarded";
  AdRequest request;
  std::unique_ptr<BannerView> bannerView;
  std::unique_ptr<InterstitialAd> interstitial;
  /// The client's shared rewarded video; set by AdMob_Init.
  RewardedVideoAd* rewardBasedVideo = nullptr;

  /// Real seconds before the first reload of a banner that failed; each further failure doubles it
  /// up to Banner_Retry_Max, and a loaded banner starts it afresh.
  float Banner_Retry_First = 2;
  float Banner_Retry_Max = 120;

  /// The wrapper of `engine`; made on first use on a new object "AdMob_Script" that survives
  /// scene changes.
  static AdMob_Script& of(Engine& engine);
  /// Starts the client and creates the three ads, once; nothing is loaded yet.
  void AdMob_Init();
  void RequestBanner();
  void RequestInterstitial();
  void RequestRewardBasedVideo();
  /// Loads the banner (a reload waiting after a failure is then dropped).
  void Banner_LoadAd();
  void BannerView_Show();
  void BannerView_Hide();
  void BannerView_Destroy();
  bool Interstitial_IS_LoadAd();
  /// Loads an interstitial unless one is loaded.
  void Interstitial_LoadAd();
  /// Shows the interstitial if one is loaded.
  void Interstitial_Show();
  bool Reward_IS_LoadAd();
  /// Loads a rewarded video unless one is loaded.
  void Reward_LoadAd();
  /// Starts a rewarded video: shown when it has loaded, or at once when it already is.
  void Reward_Show();

  /// The wait before the next reload of a failed banner, seconds; 0 while none is due.
  float banner_retry_delay() const { return Banner_Retry_Wait; }

 private:
  void Banner_Event(const AdEvent& e);
  void Interstitial_Event(const AdEvent& e);
  void Reward_Event(const AdEvent& e);
  void Receive(AD_CALL_BACK_STATE state);
  void Log(const std::string& line, bool warning = false);
  Sequence Banner_Retry_IEnumerator(float delay);

  bool Init_Check = false;
  float Banner_Retry_Wait = 0;
  float Banner_Retry_Next = 0;
  SequenceHandle Banner_Retry_Handle;
};

}  // namespace ud
