// A verification worker: takes the oldest waiting post with FOR UPDATE SKIP LOCKED, replays its
// journal in the headless game of the journal's version from the post's start, and accepts the
// score only when the replay ends the same day with the same result, kills and score.
#pragma once

#include <atomic>
#include <string>

#include "server/database.h"
#include "server/server_config.h"

namespace ud::server {

/// What a replay of a journal gave: the last day it ended.
struct ReplayOutcome {
  bool ran = false;
  /// Why it did not run or gave nothing to compare.
  std::string failure;
  int day = 0;
  std::string result;
  long long kills = 0;
  long long score = 0;
  double cpu_seconds = 0;
};

/// The start a post claims: the progress its day began with.
struct StartProgress {
  int day = 1;
  long long gold = 0;
  long long flashbangs = 0;
  std::string guns;  // "0+1"
};

/// Runs `program` headless on `journal` from `start` under the CPU and wall limits of `config`.
ReplayOutcome replay_journal(const ServerConfig& config, const std::string& program, const std::string& journal,
                             const StartProgress& start);

/// Verifies waiting posts until `stop`; `once` returns after the first empty look. Returns the
/// number verified or refused.
long long run_worker(const ServerConfig& config, Database& db, const std::atomic<bool>& stop, bool once);

}  // namespace ud::server
