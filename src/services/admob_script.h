// The advertising wrapper: banner, interstitial and rewarded videos. Its client comes with the
// advertising work; until then start-up calls an initialisation that has nothing to set up.
#pragma once

#include "platform/engine.h"

namespace ud {

class AdMob_Script : public Component {
 public:
  /// The wrapper; made on first use on a new object "AdMob_Script" that survives scene changes.
  static AdMob_Script& i();
  // The advertising client comes with the advertising work; until then these have nothing to
  // talk to.
  /// Sets up the advertising client.
  void AdMob_Init() {}
  /// Requests the banner.
  void Banner_LoadAd() {}
  /// Requests an interstitial for the end of the day.
  void Interstitial_LoadAd() {}
  /// Shows the interstitial if one is loaded.
  void Interstitial_Show() {}

 protected:
  void on_destroy() override;

 private:
  static AdMob_Script* s_Instance;
};

}  // namespace ud
