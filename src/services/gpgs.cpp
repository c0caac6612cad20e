// The game-services wrapper over the device's client. Each save and load reports to its own
// caller: answering the latest caller instead would tell a second saver the first write's
// outcome and leave the first saver without one.
#include "services/gpgs.h"

#include <vector>

#include "platform/device.h"
#include "platform/engine.h"
#include "platform/game_services.h"
#include "actors/language_script.h"
#include "ui/text_ids.h"

namespace ud {

// Looked up through the engine at each use, so the wrapper keeps no client pointer of its own.
GameServicesClient& GPGS::client() { return engine_.device().game_services(); }

bool GPGS::Authenticated() { return client().authenticated(); }

std::string GPGS::USER_ID() { return Authenticated() ? client().user_id() : std::string(); }

// When already signed in, the callback runs before Login returns, so a caller must have its own
// state ready before the call. Otherwise the client is set up first and the callback waits for the
// sign-in's answer. That answer uses this wrapper, which must therefore still exist when it comes.
void GPGS::Login(std::function<void(bool)> _callback) {
  if (Authenticated()) {
    if (_callback) _callback(true);
    return;
  }
  GameServicesClient& c = client();
  c.initialize(GameServicesConfig{});
  c.set_debug_log(false);
  c.activate();
  c.authenticate([this, _callback](bool ok) {
    // Placed only after a successful sign-in; a failed one goes straight to the callback with
    // false.
    if (ok) client().set_popup_position(PopupPosition::Top);
    if (_callback) _callback(ok);
  });
}

void GPGS::Logout() { client().sign_out(); }

// A refused report answers false before returning; an accepted one answers when the client does,
// through the captured copy of the callback.
void GPGS::ReportLeaderboard(const std::string& _leaderId, int64_t _score, std::function<void(bool)> _callback) {
  if (!Authenticated() || _leaderId.empty()) {
    if (_callback) _callback(false);
    return;
  }
  client().report_score(_leaderId, _score, [_callback](bool ok) {
    if (_callback) _callback(ok);
  });
}

void GPGS::ShowLeaderboardUI() {
  // Leaderboard_Send_Record calls this right after ReportLeaderboard without waiting for the
  // outcome, so the view can open while the score is still on its way.
  if (!Authenticated()) return;
  // In the player's language, for when only this device's scores can be listed.
  if (std::string note; Find_Language_Text(engine_, text::kRankingOffline, note)) client().set_offline_note(note);
  client().show_leaderboards();
}

void GPGS::UnlockAchievement(const std::string& _achId, std::function<void(bool)> _callback) {
  if (!Authenticated() || _achId.empty()) {
    if (_callback) _callback(false);
    return;
  }
  client().report_progress(_achId, 100.0, [_callback](bool ok) {
    if (_callback) _callback(ok);
  });
}

void GPGS::IncrementAchievement(const std::string& _achId, float _steps, std::function<void(bool)> _callback) {
  if (!Authenticated() || _achId.empty()) {
    if (_callback) _callback(false);
    return;
  }
  client().report_progress(_achId, _steps, [_callback](bool ok) {
    if (_callback) _callback(ok);
  });
}

void GPGS::ShowAchievementsUI() {
  if (Authenticated()) client().show_achievements();
}

// Saving takes two steps, each with its own answer: open the game by name, then commit the bytes
// to the opened handle. The text is captured by value because the caller's string may be gone when
// the open answers. Each path calls the callback once: signed out, open failed, or the commit's
// result.
void GPGS::SaveGame(const std::string& _filename, const std::string& _data, std::function<void(bool)> _onSuccess) {
  if (!Authenticated()) {
    if (_onSuccess) _onSuccess(false);
    return;
  }
  mOnSaveCallback = _onSuccess;
  client().open_saved_game(
      _filename, SavedGameSource::CacheOrNetwork, SavedGameConflict::LongestPlayedTime,
      [this, _data, _onSuccess](SavedGameStatus status, SavedGameMeta meta) {
        if (status != SavedGameStatus::Success) {
          if (_onSuccess) _onSuccess(false);
          return;
        }
        // Played time is the local moment itself, so a later write always carries a longer one.
        LocalDateTime now = engine_.device().local_now();
        SavedGameChange change{"Saved game at " + now.text, PlayedTime(now.ticks)};
        // The bytes are copied by range with no terminator, so "ab" is stored as two bytes and a
        // zero byte inside the text survives; LoadGame rebuilds the string the same way.
        client().commit_saved_game(meta, change, std::vector<uint8_t>(_data.begin(), _data.end()),
                                   [_onSuccess](SavedGameStatus written, SavedGameMeta) {
                                     if (_onSuccess) _onSuccess(written == SavedGameStatus::Success);
                                   });
      });
}

// Signed out, a failed open and a failed read all give std::nullopt, while a saved game of zero
// bytes gives an empty string. Callers must keep the two apart.
void GPGS::LoadGame(const std::string& _filename, std::function<void(std::optional<std::string>)> _onCallback) {
  if (!Authenticated()) {
    if (_onCallback) _onCallback(std::nullopt);
    return;
  }
  mOnLoadCallback = _onCallback;
  client().open_saved_game(_filename, SavedGameSource::CacheOrNetwork, SavedGameConflict::LongestPlayedTime,
                           [this, _onCallback](SavedGameStatus status, SavedGameMeta meta) {
                             if (status != SavedGameStatus::Success) {
                               if (_onCallback) _onCallback(std::nullopt);
                               return;
                             }
                             client().read_saved_game(meta, [_onCallback](SavedGameStatus read,
                                                                          std::vector<uint8_t> bytes) {
                               if (!_onCallback) return;
                               if (read != SavedGameStatus::Success)
                                 _onCallback(std::nullopt);
                               else
                                 _onCallback(std::string(bytes.begin(), bytes.end()));
                             });
                           });
}

// Deleting needs the handle that opening yields, hence the open first. When the open fails nothing
// is deleted, and no caller is told.
void GPGS::DeleteGameData(const std::string& filename) {
  client().open_saved_game(filename, SavedGameSource::CacheOrNetwork, SavedGameConflict::LongestPlayedTime,
                           [this](SavedGameStatus status, SavedGameMeta meta) {
                             if (status == SavedGameStatus::Success) client().delete_saved_game(meta);
                           });
}

}  // namespace ud

namespace ud {

std::string GPGS::Display_Name() { return client().display_name(); }

// The rules for a name are the client's alone; its answer is passed on unchanged.
bool GPGS::Set_Display_Name(const std::string& name) { return client().set_display_name(name); }

}  // namespace ud
