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

/// Where log lines go: the level and the line without its prefix.
using LogSink = std::function<void(LogLevel, std::string_view)>;
/// Replaces the log's destination; an empty sink restores stderr. Returns the previous sink.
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
