// The engine's own game-services client: a sign-in prompt the player accepts or cancels, a
// leaderboard and achievements kept in their own tables of the preference database with views
// that list them, greeting and unlock pop-ups, and saved games by file name in a table too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/services/local/service_clients.h"
#include "platform/device.h"
#include "platform/game_services.h"

namespace ud {

/// The local player's tables in the preference database, on a connection of their own. Every
/// value is bound, never written into the SQL text.
class GameServicesStore {
 public:
  /// One leaderboard entry: a player's best score with the time it was reached.
  struct Score {
    std::string player;
    std::string name;
    int64_t score = 0;
    /// Milliseconds since 1970-01-01 UTC.
    int64_t at_ms = 0;
    /// 1 for the best.
    int rank = 0;
  };
  struct Achievement {
    std::string id;
    double progress = 0;
    int64_t at_ms = 0;
  };
  struct SavedGame {
    std::string description;
    int64_t played_ticks = 0;
    std::vector<uint8_t> data;
  };

  /// Uses `store`'s file; opened at first use, after the store itself.
  explicit GameServicesStore(PreferenceStore& store);
  ~GameServicesStore();

  /// Keeps `score` for `player` on `board` when it beats the one kept (or none is).
  Status report(const std::string& board, const std::string& player, const std::string& name, int64_t score,
                int64_t at_ms);
  /// The board's best `limit` entries, best first (an earlier time first among equals).
  Result<std::vector<Score>> top(const std::string& board, int limit);
  /// `player`'s entry on `board` with its rank; none when it has none.
  Result<std::optional<Score>> entry(const std::string& board, const std::string& player);
  /// The boards that hold entries, by name.
  Result<std::vector<std::string>> boards();
  /// Keeps the larger of `progress` and the progress kept; true when it reached 100 now.
  Result<bool> progress(const std::string& id, const std::string& player, double progress, int64_t at_ms);
  /// `player`'s achievements by id.
  Result<std::vector<Achievement>> achievements(const std::string& player);
  /// `player`'s saved game `name`, none when it was never written.
  Result<std::optional<SavedGame>> saved(const std::string& player, const std::string& name);
  /// Writes `player`'s saved game `name`.
  Status save(const std::string& player, const std::string& name, const SavedGame& game, int64_t at_ms);
  /// Deletes `player`'s saved game `name` (none is no error).
  Status erase(const std::string& player, const std::string& name);
  /// Whether `player` stayed signed in when last seen.
  Result<bool> signed_in(const std::string& player);
  /// Remembers `player` as signed in (`on`) or forgets it.
  Status remember_sign_in(const std::string& player, bool on, int64_t at_ms);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class LocalGameServicesClient final : public GameServicesClient {
 public:
  /// Milliseconds since 1970-01-01 UTC.
  using Clock = std::function<int64_t()>;
  /// Real seconds a pop-up stays.
  static constexpr float kPopupSeconds = 2.5f;
  /// Rows a leaderboard view lists at most.
  static constexpr int kRows = 8;

  /// `clock` empty: the system clock.
  LocalGameServicesClient(Engine& engine, Device& device, Clock clock = {});
  ~LocalGameServicesClient() override;

  void initialize(const GameServicesConfig& config) override;
  void set_debug_log(bool on) override;
  void activate() override;
  /// Shows the sign-in prompt (once for callers that ask while it is open); `done` gets true
  /// at once when signed in. An accepted sign-in is kept in the tables until sign_out().
  void authenticate(std::function<void(bool)> done) override;
  bool authenticated() const override;
  /// "local-" and the first 12 digits of the device id.
  std::string user_id() const override;
  void set_popup_position(PopupPosition position) override;
  void report_score(const std::string& leaderboard_id, int64_t score, std::function<void(bool)> done) override;
  void show_leaderboards() override;
  void report_progress(const std::string& achievement_id, double progress, std::function<void(bool)> done) override;
  void show_achievements() override;
  void sign_out() override;
  void open_saved_game(const std::string& filename, SavedGameSource source, SavedGameConflict conflict,
                       std::function<void(SavedGameStatus, SavedGameMeta)> done) override;
  void commit_saved_game(const SavedGameMeta& meta, const SavedGameChange& change, std::vector<uint8_t> data,
                         std::function<void(SavedGameStatus, SavedGameMeta)> done) override;
  void read_saved_game(const SavedGameMeta& meta,
                       std::function<void(SavedGameStatus, std::vector<uint8_t>)> done) override;
  void delete_saved_game(const SavedGameMeta& meta) override;
  /// The name set last (kept in the preferences as kNameKey), else "Player " and four letters
  /// of the device id.
  std::string display_name() const override;
  bool set_display_name(const std::string& name) override;
  /// Kept for nothing: this client's board is the device's own, never a fallback.
  void set_offline_note(const std::string& text) override;

  /// The name the local player is shown under.
  std::string player_name() const;

  /// The preference key of the display name.
  static constexpr const char* kNameKey = "Game_Services_Name";

  /// One row of a leaderboards view.
  struct BoardRow {
    int rank = 0;
    std::string name;
    int64_t score = 0;
    /// Milliseconds since 1970-01-01 UTC; 0 shows no date.
    int64_t at_ms = 0;
    bool own = false;
  };
  /// A leaderboards view's content: the board's caption, its rows top down, and a line under
  /// them (empty: none).
  struct Board {
    std::string caption;
    std::vector<BoardRow> rows;
    std::string note;
  };
  /// Opens the leaderboards view with `board` (replacing one that is open).
  void show_board(const Board& board);
  /// This device's board: its best kRows, the player's own row kept in at the end; a note
  /// saying why when the tables cannot be read.
  Board local_board();
  /// True while a leaderboards view is open.
  bool board_open() const;
  /// Signs in as `player` (no prompt, not kept): another client that has its own identity uses
  /// these tables and views for it. `name` is shown until a display name is set.
  void sign_in_as(const std::string& player, const std::string& name);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace ud
