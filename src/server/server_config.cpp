// Reading the server's settings.
#include "server/server_config.h"

#include "platform/version.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ud::server {
namespace {

// Fills a ServerConfig from three sources in rising priority: compiled-in folders where none is
// given, the settings file, then the environment. load_config passes each file line and variable
// to set, which picks the field by key and checks numbers with to_int. The gun unlock days come
// after these, because the assets folder that holds them may have just been changed. The first
// problem ends the reading with false and a reason in why, and fields stored before it keep their
// new values.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Accepts v when strtoll consumes it to the end, so "80x" and "80 " are refused. An overflow shows
// up in errno, which strtoll does not reset on success and which is therefore cleared first. On
// refusal out keeps its old value.
bool to_int(const std::string& v, long long lo, long long hi, long long& out) {
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  if (v.empty() || *end || errno || n < lo || n > hi) return false;
  out = n;
  return true;
}

// Stores one setting. A number is range-checked before its field is written, so a refused value
// leaves that field as it was.
bool set(ServerConfig& c, const std::string& key, const std::string& value, std::string& why) {
  long long n = 0;
  auto number = [&](long long lo, long long hi) {
    if (to_int(value, lo, hi, n)) return true;
    why = key + " wants a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  };
  if (key == "listen") c.listen = value;
  else if (key == "database") c.database = value;
  else if (key == "migrations") c.migrations_dir = value;
  else if (key == "assets") c.assets_dir = value;
  else if (key == "work_dir") c.work_dir = value;
  else if (key == "port") { if (!number(0, 65535)) return false; c.port = int(n); }
  else if (key == "threads") { if (!number(1, 1024)) return false; c.threads = int(n); }
  else if (key == "max_body") { if (!number(1024, 1ll << 30)) return false; c.max_body = size_t(n); }
  else if (key == "max_journal") { if (!number(64, 1ll << 30)) return false; c.max_journal = size_t(n); }
  else if (key == "max_frames") { if (!number(1, 1ll << 40)) return false; c.max_frames = uint64_t(n); }
  else if (key == "rate_player") { if (!number(1, 1 << 30)) return false; c.rate_player = int(n); }
  else if (key == "rate_address") { if (!number(1, 1 << 30)) return false; c.rate_address = int(n); }
  else if (key == "clock_skew") { if (!number(1, 86400)) return false; c.clock_skew_seconds = int(n); }
  else if (key == "replay_cpu_seconds") { if (!number(1, 3600)) return false; c.replay_cpu_seconds = int(n); }
  else if (key == "replay_wall_seconds") { if (!number(1, 7200)) return false; c.replay_wall_seconds = int(n); }
  else if (key == "games") {
    // VERSION=PROGRAM, separated by ';'.
    c.games.clear();
    // The list was cleared above, so a games value from the environment replaces the file's whole
    // list instead of adding to it.
    std::stringstream ss(value);
    for (std::string item; std::getline(ss, item, ';');) {
      item = trim(item);
      if (item.empty()) continue;
      const size_t eq = item.find('=');
      // Both sides of the '=' must be there: "=prog" and "1.0=" are refused, while an empty item,
      // such as after a trailing ';', is skipped.
      if (eq == std::string::npos || eq == 0 || eq + 1 == item.size()) {
        why = "games wants VERSION=PROGRAM entries separated by ';'";
        return false;
      }
      c.games[trim(item.substr(0, eq))] = trim(item.substr(eq + 1));
    }
  } else {
    why = "unknown setting " + key;
    return false;
  }
  return true;
}

const char* kKeys[] = {"listen", "port", "database", "threads", "migrations", "games", "assets", "work_dir",
                       "max_body", "max_journal", "max_frames", "rate_player", "rate_address", "clock_skew",
                       "replay_cpu_seconds", "replay_wall_seconds"};

}  // namespace

bool load_config(const std::string& path, ServerConfig& out, std::string& why) {
#ifdef UD_SERVER_MIGRATIONS
  if (out.migrations_dir.empty()) out.migrations_dir = UD_SERVER_MIGRATIONS;
#endif
#ifdef UD_SERVER_ASSETS
  if (out.assets_dir.empty()) out.assets_dir = UD_SERVER_ASSETS;
#endif
  if (!path.empty()) {
    std::ifstream in(path);
    if (!in) {
      why = "cannot read the settings file " + path;
      return false;
    }
    // Counts blank and comment lines too, so the number in a message matches the line in an
    // editor.
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      line = trim(line);
      if (line.empty() || line[0] == '#') continue;
      // Splits at the first '=', so a value may hold more of them: "database = dbname=undead_days"
      // gives the value "dbname=undead_days".
      const size_t eq = line.find('=');
      if (eq == std::string::npos) {
        why = path + ":" + std::to_string(number) + ": not a key = value line";
        return false;
      }
      if (!set(out, trim(line.substr(0, eq)), trim(line.substr(eq + 1)), why)) {
        why = path + ":" + std::to_string(number) + ": " + why;
        return false;
      }
    }
  }
  for (const char* key : kKeys) {
    std::string env = "UD_SERVER_";
    // max_body becomes UD_SERVER_MAX_BODY. The cast matters because toupper is undefined for
    // negative char values.
    for (const char* p = key; *p; ++p) env += char(std::toupper(static_cast<unsigned char>(*p)));
    if (const char* v = std::getenv(env.c_str()); v && !set(out, key, v, why)) {
      why = env + ": " + why;
      return false;
    }
  }
  // The unlock days are the game's own table, read where the game reads it.
  std::ifstream settings(out.assets_dir + "/config/game_settings.json");
  // With exceptions off, a missing or malformed file gives a discarded value, which the next check
  // turns into a reason.
  nlohmann::json doc = nlohmann::json::parse(settings, nullptr, false);
  if (doc.is_discarded() || !doc.contains("Gun_Unlock_Day") || !doc["Gun_Unlock_Day"].is_array()) {
    why = "cannot read Gun_Unlock_Day from " + out.assets_dir + "/config/game_settings.json";
    return false;
  }
  out.gun_unlock_days.clear();
  // An entry that is not an integer becomes day 1073741824, which in practice leaves that gun
  // locked.
  for (const auto& d : doc["Gun_Unlock_Day"]) out.gun_unlock_days.push_back(d.is_number_integer() ? d.get<int>() : 1 << 30);
  if (out.games.empty()) {
#ifdef UD_SERVER_GAME
    // The game built beside this server replays the journals its own version recorded.
    out.games[std::string(program_version())] = UD_SERVER_GAME;
#endif
  }
  return true;
}

}  // namespace ud::server
