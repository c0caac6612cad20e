/*
 * Keeps one journal and one log per session in two subfolders of the state folder, and finds the
 * newest journal that stopped without its end line. Both kinds start alike: make the folder,
 * create a file named by the UTC time, lock it, then prune the older ones. There is no index
 * beside the files: the name gives the age, the lock tells whether a session still runs, and a
 * journal's last line tells whether it ended cleanly.
 */
#include "engine/session_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

namespace ud {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEnding = ".journal";
constexpr std::string_view kLogEnding = ".log";

// The files of a session kind in `folder`, oldest first: their names start with the UTC time.
std::vector<fs::path> files_in(const fs::path& folder, std::string_view ending) {
  std::vector<fs::path> out;
  std::error_code ec;
  // With the error code, a folder that does not exist gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > ending.size() && name.ends_with(ending) && entry.is_regular_file(ec))
      out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<fs::path> journals_in(const std::string& dir) { return files_in(fs::path(dir) / "journals", kEnding); }

// True while another session holds the file (it is still running).
bool held_elsewhere(const fs::path& path) {
  // A descriptor opened anew conflicts with the exclusive lock from hold() even when this same
  // process has it, so a session's own file counts as held too. A file that cannot be opened
  // counts as not held.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// The last line of the file, without its line end; a file cut inside a line gives that part.
std::string last_line(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  // Only the end of the file is read, so a long journal costs no more than a short one. A tail of
  // "a\nend 5\n" loses its final line end, is cut after the one before it, and gives "end 5".
  const std::streamoff take = std::min<std::streamoff>(size, 256);
  std::string tail(static_cast<size_t>(take), '\0');
  in.seekg(size - take);
  in.read(tail.data(), take);
  if (!tail.empty() && tail.back() == '\n') tail.pop_back();
  const size_t nl = tail.rfind('\n');
  return nl == std::string::npos ? tail : tail.substr(nl + 1);
}

std::string new_name(std::string_view ending = kEnding) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  char name[96];
  // Milliseconds are padded to three digits, 7 becoming ".007", so that sorting by name stays
  // sorting by time. The process id keeps apart two games started in the same millisecond.
  std::snprintf(name, sizeof name, "%s.%03d-%d%s", stamp, static_cast<int>(ms), static_cast<int>(::getpid()),
                std::string(ending).c_str());
  return name;
}

// Holds `path` (an advisory lock) for as long as the returned descriptor stays open; -1 when
// the lock cannot be had.
int hold(const std::string& path) {
  // The file must exist already, as nothing here creates it. O_CLOEXEC keeps a program started by
  // the game from inheriting the descriptor, which would keep the lock alive after the session.
  int lock = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock);
    lock = -1;
  }
  return lock;
}

// The oldest go, `keep` of them stay, `current` among them; a file another game holds is left
// to it.
void prune(const std::vector<fs::path>& all, const std::string& current, size_t keep) {
  // Seven files with five to keep make two extra; the test comes first because an unsigned
  // difference below zero would wrap to a huge count.
  size_t extra = all.size() > keep ? all.size() - keep : 0;
  std::error_code ec;
  for (const fs::path& old : all) {
    if (extra == 0) break;
    // A skipped file does not lower the count, so the next newer one goes in its place; when too
    // many are held, more than `keep` remain.
    if (old == current || held_elsewhere(old)) continue;
    fs::remove(old, ec);
    // Counted even when the removal failed, so that a newer file is not deleted instead.
    --extra;
  }
}

const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "log";
}

}  // namespace

std::string state_dir() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  // The XDG rules ignore a relative XDG_STATE_HOME.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/undead-days";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/undead-days";
  // Callers have to check for the empty text: joined with "journals" it would make a path relative
  // to the working directory.
  return {};
}

std::optional<std::string> unclean_session_journal(const std::string& dir) {
  std::vector<fs::path> all = journals_in(dir);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (held_elsewhere(*it)) continue;  // a game running beside this one
    // The newest journal that is not held decides alone: if it ended cleanly, older unclean ones
    // are not reported. An empty or cut file has no such line and counts as unclean.
    if (last_line(*it).starts_with("end ")) return std::nullopt;
    return it->string();
  }
  return std::nullopt;
}

SessionJournal::SessionJournal(std::string path, std::unique_ptr<JournalRecorder> recorder, int lock)
    : path_(std::move(path)), recorder_(std::move(recorder)), lock_(lock) {}

Result<std::unique_ptr<SessionJournal>> SessionJournal::start(Engine& engine, const std::string& dir,
                                                               JournalHeader header) {
  using R = Result<std::unique_ptr<SessionJournal>>;
  const fs::path folder = fs::path(dir) / "journals";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return R::Error("cannot make the journal folder " + folder.string() + ": " + ec.message());
  const std::string path = (folder / new_name()).string();
  auto recorder = JournalRecorder::open(engine, path, std::move(header));
  if (!recorder) return R::Error(recorder.reason());
  (*recorder)->set_failure_level(LogLevel::Warning);
  // The recorder has to create the file before it can be locked. A lock of -1 does not stop the
  // session; it then runs without one.
  const int lock = hold(path);
  prune(journals_in(dir), path, kKeptSessionJournals);
  return std::unique_ptr<SessionJournal>(new SessionJournal(path, std::move(*recorder), lock));
}

Status SessionJournal::close() {
  // A second call finds no recorder and returns Ok, which lets the destructor follow an explicit
  // close. The lock goes only after the recorder has closed, so another game cannot take a journal
  // still being finished for a crashed one.
  Status s = recorder_ ? recorder_->close() : Status::Ok();
  recorder_.reset();
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
  return s;
}

SessionJournal::~SessionJournal() { close(); }

Result<std::unique_ptr<SessionLog>> SessionLog::start(const std::string& dir, const std::string& first_line) {
  using R = Result<std::unique_ptr<SessionLog>>;
  const fs::path folder = fs::path(dir) / "logs";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return R::Error("cannot make the log folder " + folder.string() + ": " + ec.message());
  const std::string path = (folder / new_name(kLogEnding)).string();
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return R::Error("cannot write the log " + path + ": " + std::strerror(errno));
  if (!first_line.empty()) std::fprintf(file, "%s\n", first_line.c_str());
  const int lock = hold(path);
  prune(files_in(folder, kLogEnding), path, kKeptSessionLogs);
  std::unique_ptr<SessionLog> log(new SessionLog(path, file, lock));
  // Every line still goes where it went before; the file gets a copy with the time since start.
  log->previous_ = set_log_sink({});
  const auto started = std::chrono::steady_clock::now();
  // The sink holds the bare file pointer and its own copy of the earlier sink, not the SessionLog,
  // so it must be uninstalled before the file closes.
  set_log_sink([file, started, before = log->previous_](LogLevel level, std::string_view line) {
    if (before)
      before(level, line);
    else
      std::fprintf(stderr, "[%s] %.*s\n", level_name(level), static_cast<int>(line.size()), line.data());
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(file, "%9.3f [%s] %.*s\n", t, level_name(level), static_cast<int>(line.size()), line.data());
    // A crash keeps every line written before it.
    std::fflush(file);
  });
  return log;
}

SessionLog::SessionLog(std::string path, std::FILE* file, int lock) : path_(std::move(path)), file_(file), lock_(lock) {}

SessionLog::~SessionLog() {
  // The sink goes back before fclose, or a line logged in between would be written to a closed
  // file. Each log restores the sink it found at its start, so overlapping logs must end in
  // reverse order.
  set_log_sink(std::move(previous_));
  std::fclose(file_);
  if (lock_ >= 0) ::close(lock_);
}

}  // namespace ud
