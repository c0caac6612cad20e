// The input journal: a run's input events by frame, written as the run goes, read back and fed
// to the input queue so that a replay reaches the same state; and the digest that shows it did.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"

namespace ud {

/// The journal format this program writes; it reads this one and the older ones down to
/// kOldestJournalFormat (format 2 added the resize event, 3 the keyboard's and pad's controls, 4
/// the play options).
inline constexpr int kJournalFormat = 4;
inline constexpr int kOldestJournalFormat = 1;

/// What a replay needs to start as the recorded run did.
struct JournalHeader {
  /// The program's version text; a replay needs the same.
  std::string version;
  /// Seed of the random source.
  uint64_t seed = 1;
  /// True when the run had no window.
  bool headless = true;
  /// The fixed step in real seconds; 0 when the window measured each frame.
  float step = 0;
  /// The display at the start of the first frame: size in pixels, density in dots per inch.
  int width = 1280;
  int height = 720;
  float dpi = 160;
  /// The game's play options at the start of the first frame (none in formats before 4).
  PlayOptions options = {};
};

/// The events one frame took, frame times first, in the order they were applied.
struct JournalFrame {
  uint64_t frame = 0;
  std::vector<InputEvent> events;
};

/// A whole journal as read from a file.
struct Journal {
  JournalHeader header;
  /// The frames that took events, in ascending order (a frame with none is left out).
  std::vector<JournalFrame> frames;
  /// The run's last frame: from the end line, or the last frame with events when the run did
  /// not stop cleanly (a crash, a kill); >= 1.
  uint64_t last_frame = 0;
  /// True when the end line is there.
  bool ended = false;
};

/// Reads a journal from its bytes; false with one line in `why` (its line number first) when the
/// bytes are not a whole journal of this format. Never throws; any bytes are safe.
bool read_journal(std::span<const uint8_t> bytes, Journal& out, std::string& why);
/// The journal in the file at `path`, or one line on why it cannot be replayed.
Result<Journal> read_journal_file(const std::string& path);
/// The reason a journal cannot replay on the program of `version`; empty when it can.
std::string journal_version_problem(const Journal& journal, std::string_view version);

/// The header's lines as they start a file, up to and without the display line.
std::string journal_header_text(const JournalHeader& header);
/// The header's last lines, which a recording takes at its first frame: the display line, from
/// the header's display fields, and the options line.
std::string journal_display_line(const JournalHeader& header);
/// One event's line, newline included.
std::string journal_event_line(uint64_t frame, const InputEvent& event);
/// The line that closes a journal of a run that stopped cleanly after `last_frame`.
std::string journal_end_line(uint64_t last_frame);

/// Records every event the engine's frames apply to a file, one frame's lines written and
/// flushed at the end of its input step, so a run that dies leaves its journal up to there.
/// Install it before the first frame; the display and options lines are taken when that frame
/// starts.
class JournalRecorder : public InputTap {
 public:
  /// Creates (or replaces) the file, writes the header and installs itself on the engine's input.
  static Result<std::unique_ptr<JournalRecorder>> open(Engine& engine, const std::string& path,
                                                       JournalHeader header);
  /// Closes if not closed yet.
  ~JournalRecorder() override;
  JournalRecorder(const JournalRecorder&) = delete;
  JournalRecorder& operator=(const JournalRecorder&) = delete;

  /// Writes the end line with the engine's frame count, closes the file and uninstalls; the
  /// first write failure of the whole recording, if any.
  Status close();

  /// How a failed write is logged: an error for a recording asked for, a warning for one the
  /// game keeps of itself.
  void set_failure_level(LogLevel level) { failure_level_ = level; }

  void before_frame(uint64_t frame, std::vector<InputEvent>& queue) override;
  void after_frame(uint64_t frame, const std::vector<InputEvent>& events) override;

 private:
  JournalRecorder(Engine& engine, std::FILE* file, std::string path, JournalHeader header);
  void write(const std::string& text);

  Engine& engine_;
  std::FILE* file_;
  std::string path_;
  JournalHeader header_;
  bool display_written_ = false;
  Status failure_;
  LogLevel failure_level_ = LogLevel::Error;
  std::string buffer_;
};

/// Plays a journal back: each frame takes the recorded events in place of whatever was queued
/// (live input is ignored), and the engine is asked to quit after the last recorded frame. The
/// display is set to the recorded one when the first frame starts, as the window did, and
/// follows the recorded resize events after it; the game's play options are set to the recorded
/// ones then too. Options the game cannot take end the replay there: that frame takes no input.
class JournalPlayer : public InputTap {
 public:
  /// Installs itself on the engine's input; the engine must not have run a frame yet.
  JournalPlayer(Engine& engine, Journal journal);
  /// Uninstalls.
  ~JournalPlayer() override;
  JournalPlayer(const JournalPlayer&) = delete;
  JournalPlayer& operator=(const JournalPlayer&) = delete;

  /// True once the last recorded frame has run.
  bool finished() const { return finished_; }
  /// Why the game refused the recorded options; empty when it took them.
  const std::string& refusal() const { return refusal_; }
  /// The journal being played.
  const Journal& journal() const { return journal_; }

  void before_frame(uint64_t frame, std::vector<InputEvent>& queue) override;
  void after_frame(uint64_t frame, const std::vector<InputEvent>& events) override;

 private:
  Engine& engine_;
  Journal journal_;
  size_t next_ = 0;
  bool finished_ = false;
  std::string refusal_;
};

/// A 64-bit digest of the game's state: for each of `saved_keys` whether the preference store
/// holds it and its int, float and string values, then every object of the scene (hidden ones
/// too), depth first in sibling order, with its name, own active flag and world position,
/// rotation and scale rounded to 1e-4.
uint64_t state_digest(Engine& engine, std::span<const std::string> saved_keys);

}  // namespace ud
