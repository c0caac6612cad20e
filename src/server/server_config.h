// The server's settings: a file of `key = value` lines, then UD_SERVER_<KEY> environment
// variables over it; every limit has a default fit for one machine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ud::server {

struct ServerConfig {
  std::string listen = "127.0.0.1";
  /// 0: any free port (printed at start).
  int port = 8080;
  /// libpq connection string; it may hold a password, so it is never logged.
  std::string database = "dbname=undead_days";
  /// HTTP threads, each with its own database connection. A post holds its thread while its
  /// commit waits for the disk: with 16, 200 clients' posts waited for a thread as much as for
  /// the processor.
  int threads = 64;
  std::string migrations_dir;
  /// Game versions served, each with the headless program that replays its journals.
  std::map<std::string, std::string> games;
  /// The game's assets (for the replay and the gun unlock days).
  std::string assets_dir;
  /// Scratch folder for the replays' journals and data folders.
  std::string work_dir = "/tmp";

  size_t max_body = 4u << 20;
  size_t max_journal = 3u << 20;
  /// Frames a journal may run (60 a second).
  uint64_t max_frames = 60ull * 60 * 30;
  /// Requests a minute per player and per address.
  int rate_player = 600;
  int rate_address = 6000;
  int clock_skew_seconds = 300;
  int replay_cpu_seconds = 60;
  int replay_wall_seconds = 120;
  /// Days each of the six guns unlocks on, from the game's settings.
  std::vector<int> gun_unlock_days;
};

/// Reads `path` (empty: none) and the environment; false with `why` on a bad line or value.
bool load_config(const std::string& path, ServerConfig& out, std::string& why);

}  // namespace ud::server
