// The journal every session keeps of itself under the XDG state folder, so that a game that
// crashed or was killed leaves a file its day replays from; and the check, at the next start,
// that tells where the last unclean session's journal is.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/journal.h"

namespace ud {

/// The game's state folder: $XDG_STATE_HOME/undead-days (an absolute XDG_STATE_HOME only), else
/// $HOME/.local/state/undead-days; empty when neither is known.
std::string state_dir();

/// How many session journals a folder keeps; older ones go when a new session starts.
inline constexpr size_t kKeptSessionJournals = 5;

/// The newest journal in `dir` of a session that has no end line and that no running session
/// holds; nullopt when the last session ended cleanly or there is none.
std::optional<std::string> unclean_session_journal(const std::string& dir);

/// A session's own journal: the recorder on a new file of `dir/journals/`, which the session
/// holds (an advisory lock) until it ends, so that a second game running beside it never takes
/// it for a crashed one nor prunes it.
class SessionJournal {
 public:
  /// Creates the folder and the file, keeps the newest kKeptSessionJournals (this one among
  /// them) and starts recording.
  static Result<std::unique_ptr<SessionJournal>> start(Engine& engine, const std::string& dir, JournalHeader header);
  ~SessionJournal();
  SessionJournal(const SessionJournal&) = delete;
  SessionJournal& operator=(const SessionJournal&) = delete;

  const std::string& path() const { return path_; }
  /// Writes the end line: the session ended cleanly.
  Status close();

 private:
  SessionJournal(std::string path, std::unique_ptr<JournalRecorder> recorder, int lock);
  std::string path_;
  std::unique_ptr<JournalRecorder> recorder_;
  int lock_ = -1;
};

}  // namespace ud
