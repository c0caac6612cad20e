// The game-services client as the game sees it: sign-in of the local player, leaderboard scores
// and their view, achievements and their view, sign-out, and saved games by file name. The
// engine's own client is local (its prompts and views on the screen, the scores in the
// preference database, no account, no network).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ud {

/// The client's configuration; built with no options.
struct GameServicesConfig {};

/// Where the client's pop-ups (sign-in greeting, unlocks) appear.
enum class PopupPosition { Top, Bottom };

/// A duration in 100-nanosecond ticks, as saved games count played time.
using PlayedTime = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

/// Where an opened saved game is read from.
enum class SavedGameSource { CacheOrNetwork, NetworkOnly };
/// Which version wins when two versions of a saved game meet.
enum class SavedGameConflict { LongestPlayedTime, MostRecentlySaved };

/// The outcome of a saved-game operation; callers only tell Success from the rest.
enum class SavedGameStatus { Success, NotSignedIn, Failure };

/// What a saved game says about itself.
struct SavedGameMeta {
  std::string filename;
  std::string description;
  PlayedTime played_time{0};
  /// True once a version has been written.
  bool exists = false;
  /// The policy it was opened with, which its commit follows.
  SavedGameConflict conflict = SavedGameConflict::LongestPlayedTime;
};

/// The change a commit makes to a saved game's description and played time.
struct SavedGameChange {
  std::string description;
  PlayedTime played_time{0};
};

/// The game-services client. Every callback comes on the main thread, between frame ticks,
/// never from inside the call that asked for it.
class GameServicesClient {
 public:
  virtual ~GameServicesClient() = default;
  /// Sets the client up with `config`; may be called before every sign-in attempt.
  virtual void initialize(const GameServicesConfig& config) = 0;
  /// Switches the client's own debug log on or off.
  virtual void set_debug_log(bool on) = 0;
  /// Makes this client the active social platform.
  virtual void activate() = 0;
  /// Signs the local player in (the local client asks them); `done` gets the success flag.
  virtual void authenticate(std::function<void(bool)> done) = 0;
  /// True while the local player is signed in.
  virtual bool authenticated() const = 0;
  /// The signed-in player's identifier; empty when signed out.
  virtual std::string user_id() const = 0;
  /// Where the client's pop-ups appear from now on.
  virtual void set_popup_position(PopupPosition position) = 0;
  /// Reports `score` to leaderboard `leaderboard_id` (the best per player is kept); `done` gets
  /// the success flag.
  virtual void report_score(const std::string& leaderboard_id, int64_t score,
                            std::function<void(bool)> done) = 0;
  /// Opens the leaderboards view over the game; the player closes it.
  virtual void show_leaderboards() = 0;
  /// Reports progress 0..100 for achievement `achievement_id` (100 unlocks it); `done` gets
  /// the success flag.
  virtual void report_progress(const std::string& achievement_id, double progress,
                               std::function<void(bool)> done) = 0;
  /// Opens the achievements view over the game; the player closes it.
  virtual void show_achievements() = 0;
  /// Signs the local player out.
  virtual void sign_out() = 0;
  /// Opens the saved game `filename` (a new, empty one when none was written); `done` gets the
  /// status and its metadata.
  virtual void open_saved_game(const std::string& filename, SavedGameSource source,
                               SavedGameConflict conflict,
                               std::function<void(SavedGameStatus, SavedGameMeta)> done) = 0;
  /// Writes `data` with `change` to the saved game opened as `meta`; of two versions the
  /// opening policy keeps one. `done` gets the status and the kept version's metadata.
  virtual void commit_saved_game(const SavedGameMeta& meta, const SavedGameChange& change,
                                 std::vector<uint8_t> data,
                                 std::function<void(SavedGameStatus, SavedGameMeta)> done) = 0;
  /// Reads the bytes of the saved game opened as `meta`; `done` gets the status and the bytes.
  virtual void read_saved_game(const SavedGameMeta& meta,
                               std::function<void(SavedGameStatus, std::vector<uint8_t>)> done) = 0;
  /// Deletes the saved game opened as `meta`.
  virtual void delete_saved_game(const SavedGameMeta& meta) = 0;

  /// The name the player is shown under on the boards.
  virtual std::string display_name() const = 0;
  /// Makes `name` the player's display name, kept across runs; false (nothing changed) unless
  /// valid_display_name(name).
  virtual bool set_display_name(const std::string& name) = 0;
  /// The one line, in the player's language, that the leaderboards view shows when it can only
  /// list this device's own scores (the shared board cannot be reached).
  virtual void set_offline_note(const std::string& text) = 0;
};

/// Longest display name, in characters.
inline constexpr size_t kDisplayNameMax = 24;

/// 1 to kDisplayNameMax of A-Z a-z 0-9 _ . - and spaces, no space at either end: what the
/// shared boards accept.
inline bool valid_display_name(const std::string& name) {
  auto token = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
  };
  if (name.empty() || name.size() > kDisplayNameMax || !token(name.front()) || !token(name.back())) return false;
  for (char c : name)
    if (!token(c) && c != ' ') return false;
  return true;
}

}  // namespace ud
