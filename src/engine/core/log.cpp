// The log: one line per message, to stderr unless a test or tool installed a sink.
#include <cstdio>
#include <mutex>

#include "engine/core/log_repeats.h"
#include "platform/engine.h"

namespace ud {
namespace {
std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}
LogSink& sink() {
  static LogSink s;
  return s;
}
const char* prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "log";
}
void write_line(LogLevel level, std::string_view message) {
  if (sink()) {
    sink()(level, message);
    return;
  }
  std::fprintf(stderr, "[%s] %.*s\n", prefix(level), static_cast<int>(message.size()), message.data());
}
}  // namespace

void log(LogLevel level, std::string_view message) {
  // The audio thread may log too, so lines never interleave.
  std::lock_guard lock(log_mutex());
  if (!log_repeat_allows(level, message)) return;
  write_line(level, message);
}

void flush_repeated_log_lines() {
  std::lock_guard lock(log_mutex());
  if (std::string summary = take_log_repeat_summary(); !summary.empty()) write_line(LogLevel::Warning, summary);
}

LogSink set_log_sink(LogSink s) {
  std::lock_guard lock(log_mutex());
  // A new reader of the log (a test, a tool) sees every kind of line afresh.
  take_log_repeat_summary();
  return std::exchange(sink(), std::move(s));
}

}  // namespace ud
