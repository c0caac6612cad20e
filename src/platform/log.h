// Logging and the outcome of operations that can fail: Status, and Result for a value or a reason.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ud {

/// How much a log line matters.
enum class LogLevel { Debug, Info, Warning, Error };

/// Writes one line to the log (stderr by default, or the sink a test installed).
void log(LogLevel level, std::string_view message);
/// log() at one level.
inline void log_debug(std::string_view m) { log(LogLevel::Debug, m); }
inline void log_info(std::string_view m) { log(LogLevel::Info, m); }
inline void log_warning(std::string_view m) { log(LogLevel::Warning, m); }
inline void log_error(std::string_view m) { log(LogLevel::Error, m); }

/// Lines of one kind (the same level and text) are written the first few times in a day or a run
/// (5); the rest are counted. Writes one line with the counts of what was left out since the
/// last summary, if anything was, and starts counting afresh: the game calls it at a day's end,
/// the program at its end.
void flush_repeated_log_lines();

/// The exit status of a program stopped by stop_on_refused_asset.
inline constexpr int kRefusedAssetExit = 3;
/// Stops the program because a required asset was refused: writes `line` (the file, the node or
/// key, and what is wrong) to the log as an error, shows it in a message box when a window is
/// open, and exits with kRefusedAssetExit.
[[noreturn]] void stop_on_refused_asset(std::string_view line);

/// Where log lines go: the level and the line without its prefix.
using LogSink = std::function<void(LogLevel, std::string_view)>;
/// Replaces the log's destination (and forgets the count of repeated lines); an empty sink
/// restores stderr. Returns the previous sink.
LogSink set_log_sink(LogSink sink);

/// The outcome of an operation that can fail: ok, or a reason a person can read.
class Status {
 public:
  Status() = default;
  static Status Ok() { return {}; }
  static Status Error(std::string reason) { return Status(std::move(reason)); }
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& reason() const { return reason_; }

 private:
  explicit Status(std::string reason) : failed_(true), reason_(std::move(reason)) {}
  bool failed_ = false;
  std::string reason_;
};

/// A value, or the reason there is none.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Status error) : status_(std::move(error)) {}
  static Result Error(std::string reason) { return Result(Status::Error(std::move(reason))); }
  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Status& status() const { return status_; }
  const std::string& reason() const { return status_.reason(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T value_or(T fallback) const { return value_ ? *value_ : std::move(fallback); }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace ud
