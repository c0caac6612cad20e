// The online game-services client: the local client's prompt, views and tables as its cache,
// and our own server behind them. The game never waits on the network: what must reach the
// server (cleared days, names, achievements, saved games) goes into a queue in the preference
// database, which one thread of the client sends with backoff, each post once, across restarts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/services/local/game_services_local.h"
#include "platform/device.h"
#include "platform/game_services.h"

namespace ud {

/// Where the server is: "http://host[:port]" or "https://host[:port]", a trailing '/' allowed.
struct ServerAddress {
  std::string scheme_host_port;
};
/// The address of `url`; an error saying why it is not one.
Result<ServerAddress> parse_server_url(const std::string& url);
/// UNDEAD_DAYS_SERVER, else the config line `server=`; none when neither is set.
std::optional<std::string> server_url_setting();

/// How the online client's sender backs off after a failure: the first wait in seconds,
/// doubling up to the last (a spread of 20 % either way).
struct OnlineBackoff {
  double first_seconds = 1;
  double max_seconds = 60;
};

class OnlineGameServicesClient final : public GameServicesClient {
 public:
  using Backoff = OnlineBackoff;
  /// What a cleared day's post says: the day as the watch saw it, the progress the session
  /// started from and the session's journal up to the end of the day (end line included).
  struct DayPost {
    std::string version;
    int day = 1;
    int kills = 0;
    int64_t score = 0;
    int start_day = 1;
    int start_gold = 0;
    int start_flashbangs = 0;
    std::vector<int> start_guns;
    std::string journal;
  };

  OnlineGameServicesClient(Engine& engine, Device& device, ServerAddress server, Backoff backoff = {});
  /// Gives the sender up to two seconds to send what waits while the server answers, then
  /// stops it; what is left stays queued for the next run.
  ~OnlineGameServicesClient() override;

  void initialize(const GameServicesConfig& config) override;
  void set_debug_log(bool on) override;
  void activate() override;
  /// Signs in with the device key, made and kept in the protected store the first time; the
  /// server learns of it in the background.
  void authenticate(std::function<void(bool)> done) override;
  /// True unless the player signed out: choosing the server signs in at the first need.
  bool authenticated() const override;
  /// The device key's public half, hex; empty when signed out.
  std::string user_id() const override;
  void set_popup_position(PopupPosition position) override;
  /// Kept on the device's board; the shared boards take only cleared days with their journals.
  void report_score(const std::string& leaderboard_id, int64_t score, std::function<void(bool)> done) override;
  /// Opens the view at once and fills it with the shared board and the player's rank when the
  /// server answers, else with the device's board and the offline note.
  void show_leaderboards() override;
  void report_progress(const std::string& achievement_id, double progress, std::function<void(bool)> done) override;
  void show_achievements() override;
  void sign_out() override;
  /// The version on the device and the server's, the longer played winning (with
  /// LongestPlayedTime); the device's alone when the server cannot be reached, unless
  /// NetworkOnly.
  void open_saved_game(const std::string& filename, SavedGameSource source, SavedGameConflict conflict,
                       std::function<void(SavedGameStatus, SavedGameMeta)> done) override;
  void commit_saved_game(const SavedGameMeta& meta, const SavedGameChange& change, std::vector<uint8_t> data,
                         std::function<void(SavedGameStatus, SavedGameMeta)> done) override;
  void read_saved_game(const SavedGameMeta& meta,
                       std::function<void(SavedGameStatus, std::vector<uint8_t>)> done) override;
  void delete_saved_game(const SavedGameMeta& meta) override;
  /// The name set last, else "Player " and four letters of the device key.
  std::string display_name() const override;
  /// Kept at once; the server hears of it in the background.
  bool set_display_name(const std::string& name) override;
  void set_offline_note(const std::string& text) override;

  /// Queues a cleared day for the shared boards (nothing while signed out).
  void post_day(const DayPost& post);
  /// Requests in the store's queue that the server has not yet taken.
  int64_t queued() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace ud
