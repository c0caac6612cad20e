// The log: one line per message, to stderr unless a test or tool installed a sink.
#include <cstdio>
#include <mutex>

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
}  // namespace

void log(LogLevel level, std::string_view message) {
  // The audio thread may log too, so lines never interleave.
  std::lock_guard lock(log_mutex());
  if (sink()) {
    sink()(level, message);
    return;
  }
  std::fprintf(stderr, "[%s] %.*s\n", prefix(level), static_cast<int>(message.size()), message.data());
}

LogSink set_log_sink(LogSink s) {
  std::lock_guard lock(log_mutex());
  return std::exchange(sink(), std::move(s));
}

}  // namespace ud
