// Stand-ins for the ads and game-services clients, so that a test decides what the services
// answer and when, and sees what the game asked of them.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/game_services.h"

namespace ud::test {

/// Records every ad's requests; events reach the game only when the test raises them.
class FakeAdsClient final : public AdsClient {
 public:
  /// One ad as the fake keeps it.
  struct Ad {
    std::string unit_id;
    AdEventHandler handler;
    bool loaded = false;
    int loads = 0;
    int shows = 0;
    bool destroyed = false;
  };

  void initialize(const std::string& app_id) override { app_ids.push_back(app_id); }
  std::unique_ptr<BannerView> create_banner(const std::string& unit_id, AdSize size, AdPosition position) override;
  std::unique_ptr<InterstitialAd> create_interstitial(const std::string& unit_id) override;
  RewardedVideoAd& rewarded_video() override;

  /// Hands `event` to the ad's receiver now (tests call it between frames, as the client
  /// delivers); Loaded also marks it loaded.
  static void raise(Ad& ad, AdEvent event);
  static void raise(Ad& ad, AdEventKind kind) { raise(ad, AdEvent{kind, {}, {}, 0}); }

  std::vector<std::string> app_ids;
  /// The latest banner and interstitial made, and the shared video.
  std::shared_ptr<Ad> banner = std::make_shared<Ad>();
  std::shared_ptr<Ad> interstitial = std::make_shared<Ad>();
  std::shared_ptr<Ad> rewarded = std::make_shared<Ad>();
  int banners_made = 0;
  int interstitials_made = 0;
  AdSize banner_size;
  AdPosition banner_position = AdPosition::Bottom;

 private:
  std::unique_ptr<RewardedVideoAd> video_;
};

/// Answers as the test sets it; every callback waits in a queue until deliver().
class FakeGameServicesClient final : public GameServicesClient {
 public:
  void initialize(const GameServicesConfig&) override { ++initializations; }
  void set_debug_log(bool on) override { debug_log = on; }
  void activate() override { ++activations; }
  void authenticate(std::function<void(bool)> done) override;
  bool authenticated() const override { return signed_in; }
  std::string user_id() const override { return signed_in ? "fake-player" : ""; }
  void set_popup_position(PopupPosition position) override { popup_position = position; }
  void report_score(const std::string& leaderboard_id, int64_t score, std::function<void(bool)> done) override;
  void show_leaderboards() override { ++leaderboard_views; }
  void report_progress(const std::string& achievement_id, double progress, std::function<void(bool)> done) override;
  void show_achievements() override { ++achievement_views; }
  void sign_out() override { signed_in = false; }
  void open_saved_game(const std::string& filename, SavedGameSource source, SavedGameConflict conflict,
                       std::function<void(SavedGameStatus, SavedGameMeta)> done) override;
  void commit_saved_game(const SavedGameMeta& meta, const SavedGameChange& change, std::vector<uint8_t> data,
                         std::function<void(SavedGameStatus, SavedGameMeta)> done) override;
  void read_saved_game(const SavedGameMeta& meta,
                       std::function<void(SavedGameStatus, std::vector<uint8_t>)> done) override;
  void delete_saved_game(const SavedGameMeta& meta) override { deleted.push_back(meta.filename); }
  std::string display_name() const override { return name; }
  bool set_display_name(const std::string& n) override {
    if (!valid_display_name(n)) return false;
    name = n;
    return true;
  }
  void set_offline_note(const std::string& text) override { offline_note = text; }

  /// Runs the queued callbacks in order, and those they queue, until none is left.
  void deliver();

  // What the next answers are.
  bool sign_in_answer = true;
  bool report_answer = true;
  SavedGameStatus open_answer = SavedGameStatus::Success;
  /// Commit outcomes in order; Success once they run out.
  std::deque<SavedGameStatus> commit_answers;
  std::vector<uint8_t> saved_bytes;

  // What was asked.
  bool signed_in = false;
  bool debug_log = true;
  int initializations = 0;
  int activations = 0;
  int sign_in_requests = 0;
  int leaderboard_views = 0;
  int achievement_views = 0;
  PopupPosition popup_position = PopupPosition::Bottom;
  struct Report {
    std::string id;
    double value;
  };
  std::vector<Report> scores;
  std::vector<Report> progress;
  std::vector<SavedGameChange> commits;
  std::vector<std::vector<uint8_t>> committed_data;
  std::vector<std::string> deleted;
  std::string name = "Fake Player";
  std::string offline_note;

 private:
  std::deque<std::function<void()>> queue_;
};

}  // namespace ud::test
