// The game-services wrapper: sign-in, the score leaderboard and its view, achievements, sign-out
// and saved games by file name, over the device's game-services client.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/engine.h"

namespace ud {

class GameServicesClient;

/// The identifiers of the game-services account.
struct GPGSIds {
  /// The score leaderboard.
  static constexpr const char* leaderboard_score = "best_score";
};

/// Ten achievement slots; none is configured or used.
enum class ACHIVMENT_INDEX {
  INDEX_1 = 0,
  INDEX_2 = 1,
  INDEX_3 = 2,
  INDEX_4 = 3,
  INDEX_5 = 4,
  INDEX_6 = 5,
  INDEX_7 = 6,
  INDEX_8 = 7,
  INDEX_9 = 8,
  INDEX_10 = 9,
};

/// The wrapper of one engine's client, kept by that engine; a callback that is not given is
/// skipped.
class GPGS {
 public:
  explicit GPGS(Engine& engine) : engine_(engine) {}
  /// The wrapper of `engine`.
  static GPGS& of(Engine& engine) { return engine.state<GPGS>(); }

  /// The receiver of the latest save.
  std::function<void(bool)> mOnSaveCallback;
  /// The receiver of the latest load; no text is std::nullopt.
  std::function<void(std::optional<std::string>)> mOnLoadCallback;

  bool Authenticated();
  /// The signed-in player's id; empty when signed out.
  std::string USER_ID();
  /// Signs in (true at once when already signed in).
  void Login(std::function<void(bool)> _callback);
  void Logout();
  /// Reports `_score` to `_leaderId` when signed in and the id is not empty; false at once otherwise.
  void ReportLeaderboard(const std::string& _leaderId, int64_t _score, std::function<void(bool)> _callback);
  void ShowLeaderboardUI();
  /// Reports progress 100 for `_achId`; false at once when signed out or the id is empty.
  void UnlockAchievement(const std::string& _achId, std::function<void(bool)> _callback);
  /// Reports `_steps` as the progress of `_achId`; false at once as UnlockAchievement.
  void IncrementAchievement(const std::string& _achId, float _steps, std::function<void(bool)> _callback);
  void ShowAchievementsUI();
  /// Writes `_data` as the saved game `_filename`; `_onSuccess` gets whether this write succeeded.
  void SaveGame(const std::string& _filename, const std::string& _data, std::function<void(bool)> _onSuccess);
  /// Reads the saved game `_filename`; `_onCallback` gets its text, or none.
  void LoadGame(const std::string& _filename, std::function<void(std::optional<std::string>)> _onCallback);
  /// Deletes the saved game `filename` when it opens.
  void DeleteGameData(const std::string& filename);
  /// The name the boards show the player under.
  std::string Display_Name();
  /// Makes `name` the display name; false, changing nothing, when the boards would refuse it.
  bool Set_Display_Name(const std::string& name);

 private:
  GameServicesClient& client();
  Engine& engine_;
};

}  // namespace ud
