// The count behind log_repeats.h: per kind of line (level and text), how often it came.
#include "engine/core/log_repeats.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/asset_limits.h"

namespace ud {
namespace {

// Tells repeated log lines apart by exact level and text, so a message with a changing number in
// it is a new kind each time. log_repeat_allows fills one table shared by the whole process;
// take_log_repeat_summary reads it and empties it, which starts every kind afresh.
struct Seen {
  int written = 0;
  long long left_out = 0;
};
// Keyed by the level's digit and the text.
std::map<std::string, Seen>& seen() {
  static std::map<std::string, Seen> s;
  return s;
}
std::string key_of(LogLevel level, std::string_view message) {
  // The level takes exactly one character, which the summary strips again with substr(1).
  std::string key(1, static_cast<char>('0' + static_cast<int>(level)));
  return key.append(message);
}

std::string thousands(long long n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left: 1234567 becomes 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

bool log_repeat_allows(LogLevel level, std::string_view message) {
  if (level != LogLevel::Warning && level != LogLevel::Error) return true;
  auto& all = seen();
  std::string key = key_of(level, message);
  auto it = all.find(key);
  if (it == all.end()) {
    // Past this many kinds nothing new is tracked: every line is then written.
    if (all.size() < limits::kLogKindsTracked) all.emplace(std::move(key), Seen{1, 0});
    return true;
  }
  // The first sighting was stored as written = 1, so four more pass here and the sixth is the
  // first left out.
  if (it->second.written < limits::kLogRepeatsWritten) {
    ++it->second.written;
    return true;
  }
  ++it->second.left_out;
  return false;
}

std::string take_log_repeat_summary() {
  // Points at the map's own keys, so the text must be built before seen() is cleared.
  std::vector<std::pair<long long, const std::string*>> counted;
  long long total = 0;
  for (const auto& [key, s] : seen())
    if (s.left_out > 0) {
      counted.emplace_back(s.left_out, &key);
      total += s.left_out;
    }
  std::string out;
  if (!counted.empty()) {
    // Largest count first; equal counts stay in key order.
    std::stable_sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    constexpr size_t kNamed = 5;
    out = "repeated lines left out of the log: " + thousands(total) + " in all";
    for (size_t i = 0; i < counted.size() && i < kNamed; ++i) {
      std::string line = counted[i].second->substr(1);
      if (line.size() > 100) line = line.substr(0, 100) + "...";
      out += (i == 0 ? ": " : "; ") + thousands(counted[i].first) + " more of \"" + line + "\"";
    }
    if (counted.size() > kNamed) out += "; and " + std::to_string(counted.size() - kNamed) + " other kinds";
  }
  seen().clear();
  return out;
}

}  // namespace ud
