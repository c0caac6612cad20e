// The input journal as text, one line per event, so that a bug report's file can be read and
// cut by hand; the recorder and the player that hook into the input queue; the state digest.
#include "engine/journal.h"

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include "platform/device.h"

namespace ud {

namespace {

// Turns input events into lines of text and back, so that a run can be recorded and played again
// frame by frame. A recorder sits as the input queue's tap: it writes the header when opened, the
// display and options at its first frame, each frame's events after they are applied, and an end
// line on closing. Reading fills a Journal through one pass over the lines, and a player, also a
// tap, puts its events in the queue in place of the live ones. Writers and reader share the name
// tables and the word order, so they must change together. The digest reduces saved keys and the
// object tree to one number for comparing runs.
constexpr std::string_view kMagic = "undead-days journal";

// The position in the table is the TouchPhase value, cast both ways, so the order must follow that
// enum. The same holds for the control and source tables below; a reordering would change the
// meaning of journals already written.
constexpr std::array<std::string_view, 5> kPhaseNames = {"began", "moved", "stationary", "ended", "canceled"};
constexpr std::array<std::string_view, kControlCount> kControlNames = {
    "fire", "reload", "zoom", "swap", "flashbang", "confirm", "next", "previous", "up", "down", "left", "right"};
// Index 0, touch, is refused by the control and look events, which come from a key or a pad.
constexpr std::array<std::string_view, 3> kSourceNames = {"touch", "key", "pad"};

template <size_t N>
std::optional<size_t> name_index(const std::array<std::string_view, N>& names, std::string_view word) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == word) return i;
  return std::nullopt;
}

std::string number_text(float v) {
  // The shortest text that reads back as the same float: a replay gets the very same bits.
  char buf[32];
  // Without a precision, to_chars picks the shortest text that round-trips: 0.1f becomes "0.1",
  // not the longer decimal expansion of its bits.
  auto [end, err] = std::to_chars(buf, buf + sizeof buf, v);
  return err == std::errc() ? std::string(buf, end) : std::string("nan");
}

// The whole word must be digits: "12" gives 12, while "", "-1", "12x" and a number beyond 64 bits
// give nothing. from_chars takes no leading space or plus sign, and for an unsigned type no minus.
std::optional<uint64_t> whole(std::string_view t) {
  uint64_t v = 0;
  auto [end, err] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || err != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// A finite decimal number; "inf", "nan" and anything with trailing bytes are not numbers.
std::optional<float> finite(std::string_view t) {
  float v = 0;
  auto [end, err] = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars accepts "inf" and "nan" as floats without an error, so isfinite has to turn them
  // away. The comparison with the end of the word catches "1.5s", where parsing stops early but
  // reports success.
  if (t.empty() || err != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Splits at every single space, so two spaces in a row give an empty word: "5  back" becomes "5",
// "" and "back". An empty line gives one empty word, so the result has at least one entry and w[0]
// can be read without a check. The words are views into the line and live no longer than its text.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t space = line.find(' ', start);
    out.push_back(line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return out;
}

// Fills `why` with "line N: ..." and gives false, so that a refusal is one return.
struct Refusal {
  // A reference to the caller's string, so the reason outlives this object and reaches whoever
  // called read_journal.
  std::string& why;
  size_t line = 0;
  bool operator()(const std::string& reason) const {
    why = "line " + std::to_string(line) + ": " + reason;
    return false;
  }
};

// A screen size as the display line and the resize event give it; false when it is none.
bool screen_size(std::string_view w, std::string_view h, std::string_view dpi, int& width, int& height,
                 float& density) {
  auto x = whole(w), y = whole(h);
  auto d = finite(dpi);
  // All three values are checked before any output is written, so a refused size leaves width,
  // height and density as they were. The upper bound also keeps the casts to int below from
  // overflowing.
  if (!x || !y || !d || *x < 1 || *x > 65536 || *y < 1 || *y > 65536 || *d <= 0) return false;
  width = static_cast<int>(*x);
  height = static_cast<int>(*y);
  density = *d;
  return true;
}

// Reads one event from a line already split into words. The caller has checked that w[0] is a
// frame number and that w[1] exists. A kind that came with a later format than the journal's own
// skips its branch and ends as unknown, so "look" in a format 2 journal is refused.
bool read_event(const std::vector<std::string_view>& w, uint64_t format, InputEvent& e, const Refusal& refuse) {
  std::string_view kind = w[1];
  // The count includes the frame number and the kind: "5 touch 0 began 100 200" has the six words
  // that touch asks for. It runs before any word past w[1] is used, so the indexing that follows
  // stays in range.
  auto arity = [&](size_t n, const char* wants) { return w.size() == n ? true : refuse(std::string(kind) + wants); };
  if (kind == "time") {
    if (!arity(3, " wants one number of seconds")) return false;
    auto s = finite(w[2]);
    if (!s || *s < 0) return refuse("the frame time '" + std::string(w[2]) + "' is not a number of seconds");
    e = InputEvent::frame_time(*s);
    return true;
  }
  if (kind == "touch") {
    if (!arity(6, " wants a finger, a phase, x and y")) return false;
    auto finger = whole(w[2]);
    // The event keeps the finger as an int, so a larger number is refused here instead of changing
    // its value in the cast.
    if (!finger || *finger > static_cast<uint64_t>(std::numeric_limits<int>::max())) return refuse("the finger '" + std::string(w[2]) + "' is not a finger number");
    size_t phase = 0;
    while (phase < kPhaseNames.size() && kPhaseNames[phase] != w[3]) ++phase;
    if (phase == kPhaseNames.size()) return refuse("unknown touch phase '" + std::string(w[3]) + "'");
    auto x = finite(w[4]), y = finite(w[5]);
    if (!x || !y)
      return refuse("the position '" + std::string(w[4]) + " " + std::string(w[5]) + "' is not a pair of numbers");
    e = InputEvent::touch(static_cast<int>(*finger), static_cast<TouchPhase>(phase), {*x, *y});
    return true;
  }
  // Format 1 had no resize: its window size stayed the first frame's.
  if (kind == "resize" && format >= 2) {
    if (!arity(5, " wants a width, a height and a density")) return false;
    int width = 0, height = 0;
    float dpi = 0;
    if (!screen_size(w[2], w[3], w[4], width, height, dpi))
      return refuse("the size '" + std::string(w[2]) + " " + std::string(w[3]) + " " + std::string(w[4]) +
                    "' is not pixels from 1 to 65536 and dots per inch above 0");
    e = InputEvent::resize(width, height, dpi);
    return true;
  }
  // Format 3 added the keyboard's and the pad's controls and turns.
  if (kind == "control" && format >= 3) {
    if (!arity(5, " wants a control, down or up, and key or pad")) return false;
    auto c = name_index(kControlNames, w[2]);
    if (!c) return refuse("unknown control '" + std::string(w[2]) + "'");
    if (w[3] != "down" && w[3] != "up") return refuse("the control went '" + std::string(w[3]) + "', not down or up");
    auto source = name_index(kSourceNames, w[4]);
    // Index 0 is "touch", a known name but not a device that has controls.
    if (!source || *source == 0) return refuse("the device '" + std::string(w[4]) + "' is not key or pad");
    e = InputEvent::control_event(static_cast<Control>(*c), w[3] == "down", static_cast<InputSource>(*source));
    return true;
  }
  if (kind == "look" && format >= 3) {
    if (!arity(5, " wants x and y from -1 to 1, and key or pad")) return false;
    auto x = finite(w[2]), y = finite(w[3]);
    if (!x || !y || std::fabs(*x) > 1 || std::fabs(*y) > 1)
      return refuse("the turn '" + std::string(w[2]) + " " + std::string(w[3]) + "' is not two numbers from -1 to 1");
    auto source = name_index(kSourceNames, w[4]);
    if (!source || *source == 0) return refuse("the device '" + std::string(w[4]) + "' is not key or pad");
    e = InputEvent::look({*x, *y}, static_cast<InputSource>(*source));
    return true;
  }
  // What is left are the kinds that carry no values, so they share one check for extra words and
  // one way of filling the event.
  InputEvent::Kind bare;
  if (kind == "back")
    bare = InputEvent::Kind::BackKey;
  else if (kind == "pause")
    bare = InputEvent::Kind::AppPause;
  else if (kind == "resume")
    bare = InputEvent::Kind::AppResume;
  else
    return refuse("unknown event kind '" + std::string(kind) + "'");
  if (!arity(2, " takes nothing more")) return false;
  e = {};
  e.kind = bare;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

bool read_journal(std::span<const uint8_t> bytes, Journal& out, std::string& why) {
  // The journal is filled as the lines are read, so after a refusal it holds whatever came before
  // the bad line. Use it when the result is true; when it is false, `why` holds the reason.
  out = {};
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.empty()) {
    why = "the file is empty, not a journal";
    return false;
  }
  Refusal refuse{why};
  // The header, line by line in its order, then events, then perhaps the end line.
  enum Step { Magic, Version, Seed, Mode, StepLine, Display, Options, Events, Ended } step = Magic;
  uint64_t format = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    // Counted before the line is looked at, so that refusals number lines from 1 as an editor
    // does.
    ++refuse.line;
    // A last line without its line end is refused even if it would parse: "12 time 0.016" cut to
    // "12 time 0.01" is still a valid event, with another frame time.
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos)
      return refuse("cut off (no line end): the file is truncated");
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    std::vector<std::string_view> w = words(line);
    // The version line is left out because its text may hold spaces of its own. From the seed on,
    // this check also refuses blank lines, since they split into one empty word.
    if (step > Version)
      for (std::string_view word : w)
        if (word.empty()) return refuse("an empty word (a stray space, or no line at all)");
    switch (step) {
      case Magic: {
        // The magic is itself two words, so the format number is the third word of the line.
        auto read_format = w.size() == 3 && line.substr(0, kMagic.size()) == kMagic ? whole(w[2]) : std::nullopt;
        if (!read_format) return refuse("not a journal of this game (bad magic)");
        if (*read_format < static_cast<uint64_t>(kOldestJournalFormat) ||
            *read_format > static_cast<uint64_t>(kJournalFormat))
          return refuse("journal format " + std::string(w[2]) + ", this program reads formats " +
                        std::to_string(kOldestJournalFormat) + " to " + std::to_string(kJournalFormat));
        // Kept for the rest of the pass: it decides whether an options line is wanted and which
        // event kinds are known.
        format = *read_format;
        step = Version;
        break;
      }
      case Version:
        // "version " is 8 characters long; everything after it, spaces included, is the version,
        // and it may not be empty.
        if (line.substr(0, 8) != "version " || line.size() == 8) return refuse("wants 'version TEXT'");
        out.header.version = std::string(line.substr(8));
        step = Seed;
        break;
      case Seed: {
        auto seed = w.size() == 2 && w[0] == "seed" ? whole(w[1]) : std::nullopt;
        if (!seed) return refuse("wants 'seed N' with a whole number");
        out.header.seed = *seed;
        step = Mode;
        break;
      }
      case Mode:
        if (w.size() != 2 || w[0] != "mode" || (w[1] != "headless" && w[1] != "window"))
          return refuse("wants 'mode headless' or 'mode window'");
        out.header.headless = w[1] == "headless";
        step = StepLine;
        break;
      case StepLine: {
        auto s = w.size() == 2 && w[0] == "step" ? finite(w[1]) : std::nullopt;
        if (!s || *s < 0) return refuse("wants 'step S' with S seconds (0 for the window's own frames)");
        out.header.step = *s;
        step = Display;
        break;
      }
      case Display: {
        if (w.size() != 4 || w[0] != "display" ||
            !screen_size(w[1], w[2], w[3], out.header.width, out.header.height, out.header.dpi))
          return refuse("wants 'display WIDTH HEIGHT DPI' (pixels from 1 to 65536, dots per inch above 0)");
        // Before format 4 no options were kept: the replay plays at the defaults of those versions.
        step = format >= 4 ? Options : Events;
        break;
      }
      case Options: {
        // The word "options" alone is valid, and is what the writer gives when there are none.
        if (w[0] != "options") return refuse("wants 'options NAME=VALUE ...'");
        for (size_t i = 1; i < w.size(); ++i) {
          // Exactly one '=' with text on both sides: "a=b" passes, while "=b", "a=", "ab" and
          // "a=b=c" are refused.
          size_t eq = w[i].find('=');
          if (eq == 0 || eq == std::string_view::npos || eq + 1 == w[i].size() ||
              w[i].find('=', eq + 1) != std::string_view::npos)
            return refuse("the option '" + std::string(w[i]) + "' is not NAME=VALUE");
          // emplace leaves the first value in place and reports the second, so a repeated name is
          // refused instead of one value quietly winning.
          if (!out.header.options.emplace(std::string(w[i].substr(0, eq)), std::string(w[i].substr(eq + 1))).second)
            return refuse("the option '" + std::string(w[i].substr(0, eq)) + "' comes twice");
        }
        step = Events;
        break;
      }
      case Events: {
        // The end line carries the frame count because frames without events leave no line: a run
        // may end at frame 900 with its last event in frame 850. An end at the last event's own
        // frame is fine, an earlier one is not.
        if (w[0] == "end") {
          auto last = w.size() == 2 ? whole(w[1]) : std::nullopt;
          if (!last) return refuse("wants 'end N' with the last frame's number");
          if (!out.frames.empty() && *last < out.frames.back().frame)
            return refuse("the end at frame " + std::string(w[1]) + " comes before the last event's frame " +
                          std::to_string(out.frames.back().frame));
          out.last_frame = *last;
          out.ended = true;
          step = Ended;
          break;
        }
        auto frame = whole(w[0]);
        if (!frame || *frame == 0) return refuse("'" + std::string(w[0]) + "' is not a frame number from 1");
        if (w.size() < 2) return refuse("a frame number without an event");
        // Frame numbers may repeat but not fall. The player walks the frames forward once and
        // would miss an entry that lies behind it.
        if (!out.frames.empty() && *frame < out.frames.back().frame)
          return refuse("frame " + std::to_string(*frame) + " comes after frame " +
                        std::to_string(out.frames.back().frame) + ": frame numbers go backwards");
        InputEvent e;
        if (!read_event(w, format, e, refuse)) return false;
        // Lines with the same frame number join one entry in their order, so "7 time 0.016" and "7
        // back" give a single frame 7 with two events.
        if (out.frames.empty() || out.frames.back().frame != *frame) out.frames.push_back({*frame, {}});
        out.frames.back().events.push_back(e);
        break;
      }
      case Ended:
        return refuse("more after the end line");
    }
  }
  // The steps are declared in reading order, so anything before Events means that a header line is
  // still wanted. The line number is moved on to the one that should have come next.
  if (step < Events) {
    ++refuse.line;
    return refuse("the header ends early: the file is truncated");
  }
  // A recording that was cut short between lines has no end line; it is still accepted and ends at
  // its last event's frame.
  if (!out.ended) out.last_frame = out.frames.empty() ? 0 : out.frames.back().frame;
  if (out.last_frame == 0) {
    why = "the journal holds no frame to replay";
    return false;
  }
  return true;
}

// The versions must match exactly, and an empty answer means that they do. The result is a text
// for the caller to act on; reading itself does not refuse a journal of another version.
std::string journal_version_problem(const Journal& journal, std::string_view version) {
  if (journal.header.version == version) return {};
  return "recorded by version " + journal.header.version + ", this program is version " + std::string(version);
}

// ---------------------------------------------------------------------------------------------
// Writing

std::string journal_header_text(const JournalHeader& h) {
  // These lines follow the order of the reader's steps and stop before the display, because the
  // size and options are read when the first frame starts.
  return std::string(kMagic) + " " + std::to_string(kJournalFormat) + "\nversion " + h.version + "\nseed " +
         std::to_string(h.seed) + "\nmode " + (h.headless ? "headless" : "window") + "\nstep " +
         number_text(h.step) + "\n";
}

// The options line is written even when it names none, since the reader wants one from format 4
// on. Names and values must hold no space, '=' or line end, because the reader splits on them.
std::string journal_display_line(const JournalHeader& h) {
  std::string text =
      "display " + std::to_string(h.width) + " " + std::to_string(h.height) + " " + number_text(h.dpi) + "\noptions";
  for (const auto& [name, value] : h.options) text += " " + name + "=" + value;
  return text + "\n";
}

// Writes what read_event reads, word for word: a finger 0 that moved to (100, 200.5) in frame 12
// becomes "12 touch 0 moved 100 200.5". A new kind needs a branch in both.
std::string journal_event_line(uint64_t frame, const InputEvent& e) {
  std::string line = std::to_string(frame);
  switch (e.kind) {
    case InputEvent::Kind::FrameTime: line += " time " + number_text(e.seconds); break;
    case InputEvent::Kind::Touch:
      line += " touch " + std::to_string(e.finger_id) + " " +
              std::string(kPhaseNames[static_cast<size_t>(e.phase)]) + " " + number_text(e.position.x) + " " +
              number_text(e.position.y);
      break;
    case InputEvent::Kind::BackKey: line += " back"; break;
    case InputEvent::Kind::AppPause: line += " pause"; break;
    case InputEvent::Kind::AppResume: line += " resume"; break;
    case InputEvent::Kind::Resize:
      line += " resize " + std::to_string(e.width) + " " + std::to_string(e.height) + " " + number_text(e.dpi);
      break;
    case InputEvent::Kind::Control:
      line += " control " + std::string(kControlNames[static_cast<size_t>(e.control)]) + (e.down ? " down " : " up ") +
              std::string(kSourceNames[static_cast<size_t>(e.source)]);
      break;
    case InputEvent::Kind::Look:
      line += " look " + number_text(e.position.x) + " " + number_text(e.position.y) + " " +
              std::string(kSourceNames[static_cast<size_t>(e.source)]);
      break;
  }
  return line + "\n";
}

std::string journal_end_line(uint64_t last_frame) { return "end " + std::to_string(last_frame) + "\n"; }

// ---------------------------------------------------------------------------------------------
// Recording

JournalRecorder::JournalRecorder(Engine& engine, std::FILE* file, std::string path, JournalHeader header)
    : engine_(engine), file_(file), path_(std::move(path)), header_(std::move(header)) {}

Result<std::unique_ptr<JournalRecorder>> JournalRecorder::open(Engine& engine, const std::string& path,
                                                               JournalHeader header) {
  using R = Result<std::unique_ptr<JournalRecorder>>;
  // This empties a file that is already there. Binary mode keeps the line ends as single '\n'
  // bytes on every platform.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return R::Error("cannot write the journal " + path + ": " + std::strerror(errno));
  std::unique_ptr<JournalRecorder> r(new JournalRecorder(engine, file, path, std::move(header)));
  r->write(journal_header_text(r->header_));
  // Despite its name, failure_ tests true while all is well, so !failure_ means that a write has
  // failed. Returning here destroys the recorder, whose close() shuts the file.
  if (!r->failure_) return R::Error(r->failure_.reason());
  // Done last, so that the engine is handed a recorder only after its header is written. The tap
  // points at the recorder, and closing uses the engine again, so the engine must outlive it.
  engine.input().set_tap(r.get());
  return r;
}

// The status is dropped here; a caller who wants to know whether the journal is complete calls
// close() first.
JournalRecorder::~JournalRecorder() { close(); }

void JournalRecorder::write(const std::string& text) {
  // After the first failure nothing more is written, so one reason is kept and logged once, and no
  // later lines follow a gap.
  if (!file_ || !failure_) return;
  // Flushing each time hands the text to the system at once, so that a crash of the program loses
  // at most the frame it was in.
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
    failure_ = Status::Error("cannot write the journal " + path_ + ": " + std::strerror(errno));
    log(failure_level_, failure_.reason());
  }
}

Status JournalRecorder::close() {
  // A second call, such as the destructor's after an explicit close, gives the same status again
  // and touches nothing.
  if (!file_) return failure_;
  // Another tap may have been set since, and that one must stay.
  if (engine_.input().tap() == this) engine_.input().set_tap(nullptr);
  write(journal_end_line(engine_.frame_count()));
  // fclose is called whether or not a write failed, but its error is kept only if there was none
  // before.
  if (std::fclose(file_) != 0 && failure_)
    failure_ = Status::Error("cannot write the journal " + path_ + ": " + std::strerror(errno));
  file_ = nullptr;
  return failure_;
}

void JournalRecorder::before_frame(uint64_t, std::vector<InputEvent>&) {
  // Once per recording. The engine calls this before after_frame in the same step, so the display
  // and options lines come ahead of the first event.
  if (display_written_) return;
  display_written_ = true;
  // Read before the frame applies its queue, so this is the size the run starts from; a resize in
  // that same frame is recorded as an event.
  const DisplaySettings& d = engine_.display();
  header_.width = d.width;
  header_.height = d.height;
  header_.dpi = d.dpi;
  header_.options.clear();
  if (const auto& read = engine_.input().play_options().read) header_.options = read();
  write(journal_display_line(header_));
}

void JournalRecorder::after_frame(uint64_t frame, const std::vector<InputEvent>& events) {
  // A frame with no events leaves no line, and the player gives an empty queue for it.
  if (events.empty()) return;
  buffer_.clear();
  // The whole frame is gathered first and goes out in one write with one flush.
  for (const InputEvent& e : events) buffer_ += journal_event_line(frame, e);
  write(buffer_);
}

// ---------------------------------------------------------------------------------------------
// Playing back

JournalPlayer::JournalPlayer(Engine& engine, Journal journal) : engine_(engine), journal_(std::move(journal)) {
  engine_.input().set_tap(this);
}

JournalPlayer::~JournalPlayer() {
  if (engine_.input().tap() == this) engine_.input().set_tap(nullptr);
}

void JournalPlayer::before_frame(uint64_t frame, std::vector<InputEvent>& queue) {
  // The engine passes its count plus one, so this is the first frame of a run. The player has to
  // be installed before that frame, or the recorded size and options are not applied.
  if (frame == 1) {
    // Later sizes come as the recorded resize events, like the window's own.
    DisplaySettings& d = engine_.display();
    d.width = journal_.header.width;
    d.height = journal_.header.height;
    d.dpi = journal_.header.dpi;
    // Older journals come with none: the game's apply gives them the values those versions had.
    if (const auto& apply = engine_.input().play_options().apply)
      refusal_ = apply(journal_.header.options);
    else if (!journal_.header.options.empty())
      refusal_ = "no game here takes the journal's options";
    // An empty text means that the options were accepted. A refused journal is not played at all,
    // because other options would lead the run elsewhere; the rest of this step goes on with no
    // input.
    if (!refusal_.empty()) {
      log_error("the journal's options are refused: " + refusal_);
      queue.clear();
      engine_.request_quit();
      return;
    }
  }
  if (!refusal_.empty()) {
    queue.clear();
    return;
  }
  // Live input is dropped, including the frame time that Engine::step(float) has just queued, so
  // the recorded times drive the run whatever step the caller asks for.
  queue.clear();
  while (next_ < journal_.frames.size() && journal_.frames[next_].frame < frame) ++next_;
  // The entry is not passed here but by the loop above at the next frame. With entries for frames
  // 3 and 7, frame 5 finds 7 waiting, matches nothing and keeps its queue empty.
  if (next_ < journal_.frames.size() && journal_.frames[next_].frame == frame)
    queue = journal_.frames[next_].events;
}

void JournalPlayer::after_frame(uint64_t frame, const std::vector<InputEvent>&) {
  // Quitting is asked for once, at the last recorded frame. The call comes early in the step,
  // which does not stop for it, so that frame still runs to its end.
  if (frame < journal_.last_frame || finished_ || !refusal_.empty()) return;
  finished_ = true;
  engine_.request_quit();
}

// ---------------------------------------------------------------------------------------------
// The digest

namespace {

// The 64-bit FNV-1a hash: each byte is mixed in by xor and then multiplied, so the order of the
// bytes counts.
struct Fnv {
  uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      h ^= static_cast<const unsigned char*>(p)[i];
      h *= 0x100000001b3ull;
    }
  }
  void text(std::string_view s) {
    // The length goes in first, so that "ab" then "c" differs from "a" then "bc".
    uint64_t n = s.size();
    bytes(&n, sizeof n);
    bytes(s.data(), s.size());
  }
  void number(int64_t v) { bytes(&v, sizeof v); }
  // Rounded to 1e-4, so that -0 and 0 (and the last bits of a sum) do not tell runs apart.
  void rounded(float v) {
    // Under this bound the scaled value stays below about 1e16 and fits in 64 bits: 1.23456 goes
    // in as 12346. Larger values, infinities and NaN go in by their bits, since llround has no
    // defined result for the last two.
    if (std::isfinite(v) && std::fabs(v) < 1e12f)
      number(std::llround(static_cast<double>(v) * 1e4));
    else
      number(static_cast<int64_t>(std::bit_cast<uint32_t>(v)) | (int64_t{1} << 40));
  }
};

void digest_object(Fnv& f, const SceneObject& o) {
  // A destroyed object is left out with everything under it, while an inactive one counts, with
  // its flag as 0.
  if (o.destroyed()) return;
  f.text(o.name());
  f.number(o.active_self() ? 1 : 0);
  Vec3 p = o.position(), s = o.world_scale();
  Quat q = o.rotation();
  // q and -q are one rotation.
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z}) f.rounded(v);
  // The count marks where the list of children ends, so moving an object to another level changes
  // the digest even if its own values stay the same.
  f.number(static_cast<int64_t>(o.children().size()));
  for (const SceneObject* c : o.children()) digest_object(f, *c);
}

}  // namespace

// Two digests can be compared when both runs pass the same keys in the same order. Asking for the
// device creates it if nothing has used it yet.
uint64_t state_digest(Engine& engine, std::span<const std::string> saved_keys) {
  Fnv f;
  PreferenceStore& prefs = engine.device().preferences();
  for (const std::string& key : saved_keys) {
    f.text(key);
    // Tells a missing key from one that holds the same value as the getters' fallback. All three
    // getters are then read, because the key list says nothing of types.
    f.number(prefs.has_key(key) ? 1 : 0);
    f.number(prefs.get_int(key));
    f.rounded(prefs.get_float(key));
    f.text(prefs.get_string(key));
  }
  for (const SceneObject* root : engine.roots()) digest_object(f, *root);
  return f.h;
}

Result<Journal> read_journal_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<Journal>::Error("cannot read the journal " + path + ": " + std::strerror(errno));
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The iterators stop at a read error just as at the end of the file, so the stream has to be
  // asked which it was.
  if (in.bad()) return Result<Journal>::Error("cannot read the journal " + path);
  Journal journal;
  std::string why;
  if (!read_journal(bytes, journal, why)) return Result<Journal>::Error("the journal " + path + " is refused: " + why);
  return journal;
}

}  // namespace ud
