// Settings from the environment and the UNDEAD_DAYS_CONFIG file.
#include "engine/core/settings.h"

#include <cstdlib>
#include <fstream>

#include "platform/log.h"

namespace ud {

namespace {

std::string trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  size_t b = 0, e = s.size();
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

std::optional<std::string> config_value(std::string_view name) {
  const char* path = std::getenv("UNDEAD_DAYS_CONFIG");
  if (!path || !*path) return std::nullopt;
  std::ifstream in(path);
  if (!in) {
    // The path is not secret; naming it tells the developer which file to fix.
    log_warning(std::string("settings: cannot read UNDEAD_DAYS_CONFIG file ") + path);
    return std::nullopt;
  }
  std::optional<std::string> found;
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos || trim(std::string_view(t).substr(0, eq)) != name) continue;
    found = trim(std::string_view(t).substr(eq + 1));  // the last line wins, as in most configs
  }
  return found;
}

std::optional<std::string> setting_value(const char* env, std::string_view line) {
  if (const char* v = std::getenv(env); v && *v) return std::string(v);
  return config_value(line);
}

}  // namespace ud
