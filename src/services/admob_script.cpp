// The advertising wrapper: its start, the loads and shows the game asks for, and the client's
// events turned into outcomes for the receiver.
#include "services/admob_script.h"

#include <algorithm>

#include "core/app_service.h"
#include "core/link_script.h"
#include "platform/device.h"

namespace ud {

// Drives a banner, an interstitial and a rewarded video, and turns their events into outcomes for
// one shared receiver. AdMob_Init has to run first: it starts the client, then creates the ads and
// attaches their handlers, and until then the load and show calls pass over the missing ads.
// Client events come back through those handlers to Banner_Event, Interstitial_Event and
// Reward_Event. The last two report to the game through Receive, while the banner handles its own
// failures with a delayed reload.
AdMob_Script& AdMob_Script::of(Engine& engine) { return app_service<AdMob_Script>(engine, "AdMob_Script"); }

void AdMob_Script::Log(const std::string& line, bool warning) {
  if (!Debug_Check) return;
  if (warning)
    log_warning("AdMob: " + line);
  else
    log_debug("AdMob: " + line);
}

void AdMob_Script::AdMob_Init() {
  if (Init_Check) return;  // the three ads are made once
  Init_Check = true;
  // The release flag silences Log from here on, warnings included.
  if (Link_Script::of(engine()).Serive_ON)
    Debug_Check = false;
  else
    Log("start");
  engine().device().ads().initialize(App_ID);
  RequestBanner();
  RequestInterstitial();
  RequestRewardBasedVideo();
}

void AdMob_Script::RequestBanner() {
  bannerView = engine().device().ads().create_banner(Banner_ID, kStandardBanner, AdPosition::Top);
  // The handler can outlive this component, so it holds a Ref and checks it on each event instead
  // of capturing a bare this.
  Ref<AdMob_Script> self(this);
  bannerView->set_handler([self](const AdEvent& e) {
    if (AdMob_Script* a = self.get()) a->Banner_Event(e);
  });
}

void AdMob_Script::RequestInterstitial() {
  interstitial = engine().device().ads().create_interstitial(Interstitial_ID);
  Ref<AdMob_Script> self(this);
  interstitial->set_handler([self](const AdEvent& e) {
    if (AdMob_Script* a = self.get()) a->Interstitial_Event(e);
  });
}

void AdMob_Script::RequestRewardBasedVideo() {
  // Borrowed from the client, unlike the banner and the interstitial, which this class owns.
  rewardBasedVideo = &engine().device().ads().rewarded_video();
  Ref<AdMob_Script> self(this);
  rewardBasedVideo->set_handler([self](const AdEvent& e) {
    if (AdMob_Script* a = self.get()) a->Reward_Event(e);
  });
}

void AdMob_Script::Banner_LoadAd() {
  if (!bannerView) return;
  // A direct load replaces the waiting reload, so the two do not both fire. Banner_Retry_Next is
  // left alone: if this load fails too, the waits go on growing from where they were.
  Banner_Retry_Handle.stop();
  Banner_Retry_Wait = 0;
  bannerView->load(request);
}

void AdMob_Script::BannerView_Show() {
  if (bannerView) bannerView->show();
}

void AdMob_Script::BannerView_Hide() {
  if (bannerView) bannerView->hide();
}

// Stops the waiting reload before the banner goes. AdMob_Init will not make a new banner, as it
// runs once; that takes RequestBanner.
void AdMob_Script::BannerView_Destroy() {
  Banner_Retry_Handle.stop();
  Banner_Retry_Wait = 0;
  if (bannerView) bannerView->destroy();
  bannerView.reset();
}

bool AdMob_Script::Interstitial_IS_LoadAd() { return interstitial && interstitial->is_loaded(); }

void AdMob_Script::Interstitial_LoadAd() {
  if (interstitial && !interstitial->is_loaded()) interstitial->load(request);
}

void AdMob_Script::Interstitial_Show() {
  Log("interstitial show");
  // With nothing loaded this does nothing and the receiver hears nothing, so a caller that waits
  // for AD_END should ask Interstitial_IS_LoadAd first.
  if (Interstitial_IS_LoadAd()) interstitial->show();
}

bool AdMob_Script::Reward_IS_LoadAd() { return rewardBasedVideo && rewardBasedVideo->is_loaded(); }

void AdMob_Script::Reward_LoadAd() {
  Log("rewarded video load");
  if (rewardBasedVideo && !rewardBasedVideo->is_loaded()) rewardBasedVideo->load(request, Reward_ID);
}

void AdMob_Script::Reward_Show() {
  Log("rewarded video show");
  // A video loaded earlier and never shown would otherwise wait for a loaded event that does
  // not come again, and the loading overlay would stay up.
  if (Reward_IS_LoadAd()) {
    rewardBasedVideo->show();
    return;
  }
  // The show then happens in Reward_Event when the Loaded event arrives, or the receiver gets
  // AD_FAIL.
  Reward_LoadAd();
}

void AdMob_Script::Receive(AD_CALL_BACK_STATE state) {
  // Before the first rewarded video there is no receiver, and the outcome is dropped.
  if (AD_Receive_Delegate) {
    // Assigning a new receiver from inside the call would destroy the function while it runs, so a
    // copy is called.
    AD_ReceiveDelegate receiver = AD_Receive_Delegate;  // it may register another
    receiver(state);
  }
}

void AdMob_Script::Banner_Event(const AdEvent& e) {
  switch (e.kind) {
    case AdEventKind::Loaded:
      Log("banner loaded");
      // The next failure starts again from Banner_Retry_First.
      Banner_Retry_Next = 0;
      break;
    case AdEventKind::FailedToLoad: {
      Log("banner failed to load: " + e.message);
      // Offline, reloading at once fails again at once, round after round: wait, longer each
      // time, until a load succeeds.
      float delay = Banner_Retry_Next > 0 ? Banner_Retry_Next : Banner_Retry_First;
      // With the defaults the waits run 2, 4, 8, 16, 32, 64 and then 120 seconds, since twice 64
      // is cut to the maximum.
      Banner_Retry_Next = std::min(delay * 2, Banner_Retry_Max);
      Banner_Retry_Handle.stop();
      Banner_Retry_Wait = delay;
      Banner_Retry_Handle = start(Banner_Retry_IEnumerator(delay));
      break;
    }
    case AdEventKind::Opening: Log("banner opening"); break;
    case AdEventKind::Closed: Log("banner closed"); break;
    case AdEventKind::LeftApplication: Log("banner left the application"); break;
    default: break;
  }
}

// Waits in real time, then reloads if the banner still exists. It calls load directly because
// Banner_LoadAd would stop Banner_Retry_Handle, the very sequence that is running.
Sequence AdMob_Script::Banner_Retry_IEnumerator(float delay) {
  co_await WaitRealSeconds{delay};
  Banner_Retry_Wait = 0;
  if (bannerView) bannerView->load(request);
}

// Closing is the one event passed on. A failed load is just logged, and no retry is started.
void AdMob_Script::Interstitial_Event(const AdEvent& e) {
  switch (e.kind) {
    case AdEventKind::Loaded: Log("interstitial loaded"); break;
    case AdEventKind::FailedToLoad: Log("interstitial failed to load: " + e.message); break;
    case AdEventKind::Opening: Log("interstitial opening"); break;
    case AdEventKind::Closed:
      Log("interstitial closed");
      // Goes to whichever receiver was registered last, even one set for a rewarded video.
      Receive(AD_CALL_BACK_STATE::AD_END);
      break;
    case AdEventKind::LeftApplication: Log("interstitial left the application"); break;
    default: break;
  }
}

void AdMob_Script::Reward_Event(const AdEvent& e) {
  switch (e.kind) {
    case AdEventKind::Loaded:
      Log("rewarded video loaded");
      // A finished load is shown at once, so calling Reward_LoadAd also leads to a video on
      // screen.
      if (rewardBasedVideo) rewardBasedVideo->show();
      break;
    case AdEventKind::FailedToLoad:
      Log("rewarded video failed to load: " + e.message, true);
      Receive(AD_CALL_BACK_STATE::AD_FAIL);
      break;
    case AdEventKind::Opening: Log("rewarded video opening"); break;
    case AdEventKind::Started: Log("rewarded video started"); break;
    case AdEventKind::Rewarded:
      // The type and amount the service reports are not what the game pays.
      Log("rewarded video rewarded: " + e.reward_type + " " + std::to_string(e.reward_amount));
      // Closing is reported separately as AD_END, so a receiver can get two outcomes for one video
      // and must not pay on both.
      Receive(AD_CALL_BACK_STATE::REWORD_OK);
      break;
    case AdEventKind::Closed:
      Log("rewarded video closed");
      Receive(AD_CALL_BACK_STATE::AD_END);
      break;
    case AdEventKind::LeftApplication: Log("rewarded video left the application"); break;
  }
}

}  // namespace ud
