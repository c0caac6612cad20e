// The journal every session keeps of itself under the XDG state folder, so that a game that
// crashed or was killed leaves a file its day replays from; the check, at the next start, that
// tells where the last unclean session's journal is; and the session's log file beside them.
#pragma once

#include <cstdio>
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

/// How many session logs the state folder keeps; older ones go when a new session starts.
inline constexpr size_t kKeptSessionLogs = 5;

/// A session's log file in `dir/logs/`, beside the journals: while it lives, every log line goes
/// where it went before (stderr, or the sink installed earlier) and to the file too, each with
/// the seconds since the start, flushed at once so that a crash loses none. Held like the
/// journal, so that a game running beside it does not prune it.
class SessionLog {
 public:
  /// Creates the folder and the file, keeps the newest kKeptSessionLogs (this one among them)
  /// and installs itself as the log's sink; `first_line`, when given, heads the file.
  static Result<std::unique_ptr<SessionLog>> start(const std::string& dir, const std::string& first_line = {});
  /// Gives the log back its earlier sink and closes the file.
  ~SessionLog();
  SessionLog(const SessionLog&) = delete;
  SessionLog& operator=(const SessionLog&) = delete;

  const std::string& path() const { return path_; }

 private:
  SessionLog(std::string path, std::FILE* file, int lock);
  std::string path_;
  std::FILE* file_ = nullptr;
  int lock_ = -1;
  LogSink previous_;
};

}  // namespace ud
