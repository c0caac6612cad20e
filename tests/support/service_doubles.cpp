// The ads and game-services doubles.
#include "support/service_doubles.h"

namespace ud::test {

namespace {

// Fakes the ad and game-service clients by recording requests and leaving the moment of each
// answer to the test. An ad object and its client share one Ad record, so a test can still read it
// after the game has dropped the object. load() only counts; raise() with Loaded is what makes a
// full-screen ad showable. Game-service callbacks wait in queue_ until deliver() runs them.
class FakeBanner final : public BannerView {
 public:
  explicit FakeBanner(std::shared_ptr<FakeAdsClient::Ad> ad) : ad_(std::move(ad)) {}
  void load(const AdRequest&) override { ++ad_->loads; }
  void show() override { ++ad_->shows; }
  void hide() override {}
  void destroy() override { ad_->destroyed = true; }
  void set_handler(AdEventHandler h) override { ad_->handler = std::move(h); }

 private:
  std::shared_ptr<FakeAdsClient::Ad> ad_;
};

class FakeFullScreen final : public InterstitialAd, public RewardedVideoAd {
 public:
  explicit FakeFullScreen(std::shared_ptr<FakeAdsClient::Ad> ad) : ad_(std::move(ad)) {}
  bool is_loaded() const override { return ad_->loaded; }
  void load(const AdRequest&) override { ++ad_->loads; }
  void load(const AdRequest&, const std::string& unit_id) override {
    ad_->unit_id = unit_id;
    ++ad_->loads;
  }
  void show() override {
    // A show without a loaded ad leaves no trace, and a successful one uses the ad up: load,
    // Loaded, show, show counts one show.
    if (!ad_->loaded) return;
    ad_->loaded = false;
    ++ad_->shows;
  }
  void set_handler(AdEventHandler h) override { ad_->handler = std::move(h); }

 private:
  std::shared_ptr<FakeAdsClient::Ad> ad_;
};

}  // namespace

std::unique_ptr<BannerView> FakeAdsClient::create_banner(const std::string& unit_id, AdSize size, AdPosition position) {
  // A fresh record for each banner; an earlier banner keeps its own through its shared pointer,
  // but the client now points to the new one.
  banner = std::make_shared<Ad>();
  banner->unit_id = unit_id;
  banner_size = size;
  banner_position = position;
  ++banners_made;
  return std::make_unique<FakeBanner>(banner);
}

std::unique_ptr<InterstitialAd> FakeAdsClient::create_interstitial(const std::string& unit_id) {
  interstitial = std::make_shared<Ad>();
  interstitial->unit_id = unit_id;
  ++interstitials_made;
  return std::make_unique<FakeFullScreen>(interstitial);
}

RewardedVideoAd& FakeAdsClient::rewarded_video() {
  // Made once and bound to the record that `rewarded` holds at the first call, so every caller
  // gets the same video and handler.
  if (!video_) video_ = std::make_unique<FakeFullScreen>(rewarded);
  return *video_;
}

void FakeAdsClient::raise(Ad& ad, AdEvent event) {
  if (event.kind == AdEventKind::Loaded) ad.loaded = true;
  if (event.kind == AdEventKind::FailedToLoad) ad.loaded = false;
  if (ad.handler) {
    // Calls a copy, since the handler may install another one through set_handler() and so destroy
    // the stored function while it runs.
    AdEventHandler h = ad.handler;
    h(event);
  }
}

void FakeGameServicesClient::authenticate(std::function<void(bool)> done) {
  ++sign_in_requests;
  // The answer is read at delivery, so a test can still change sign_in_answer after the request.
  // signed_in is set before `done`, which therefore already sees the new state.
  queue_.push_back([this, done] {
    signed_in = sign_in_answer;
    if (done) done(sign_in_answer);
  });
}

void FakeGameServicesClient::report_score(const std::string& id, int64_t score, std::function<void(bool)> done) {
  scores.push_back({id, static_cast<double>(score)});
  // Fixed at the time of the request, unlike the sign-in answer: a change to report_answer before
  // deliver() affects later reports only.
  bool answer = report_answer;
  queue_.push_back([done, answer] {
    if (done) done(answer);
  });
}

void FakeGameServicesClient::report_progress(const std::string& id, double value, std::function<void(bool)> done) {
  progress.push_back({id, value});
  bool answer = report_answer;
  queue_.push_back([done, answer] {
    if (done) done(answer);
  });
}

void FakeGameServicesClient::open_saved_game(const std::string& filename, SavedGameSource, SavedGameConflict conflict,
                                             std::function<void(SavedGameStatus, SavedGameMeta)> done) {
  // The answer echoes just the file name and conflict mode of the request; the other fields keep
  // their defaults.
  SavedGameMeta meta;
  meta.filename = filename;
  meta.conflict = conflict;
  SavedGameStatus status = open_answer;
  queue_.push_back([done, status, meta] {
    if (done) done(status, meta);
  });
}

void FakeGameServicesClient::commit_saved_game(const SavedGameMeta& meta, const SavedGameChange& change,
                                               std::vector<uint8_t> data,
                                               std::function<void(SavedGameStatus, SavedGameMeta)> done) {
  commits.push_back(change);
  committed_data.push_back(std::move(data));
  SavedGameStatus status = SavedGameStatus::Success;
  // Each commit takes one answer when it is made, not when it is delivered. With a single failure
  // queued, the first commit fails and the second succeeds.
  if (!commit_answers.empty()) {
    status = commit_answers.front();
    commit_answers.pop_front();
  }
  queue_.push_back([done, status, meta] {
    if (done) done(status, meta);
  });
}

void FakeGameServicesClient::read_saved_game(const SavedGameMeta&,
                                             std::function<void(SavedGameStatus, std::vector<uint8_t>)> done) {
  // A snapshot: changing saved_bytes after the request does not alter what this read delivers.
  std::vector<uint8_t> bytes = saved_bytes;
  queue_.push_back([done, bytes] {
    if (done) done(SavedGameStatus::Success, bytes);
  });
}

void FakeGameServicesClient::deliver() {
  while (!queue_.empty()) {
    auto next = std::move(queue_.front());
    // Taken off the queue before it runs, because the callback may append further requests; the
    // loop then delivers those too.
    queue_.pop_front();
    next();
  }
}

}  // namespace ud::test
