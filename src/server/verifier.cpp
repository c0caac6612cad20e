// The verification worker and its replay in a child process.
#include "server/verifier.h"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace ud::server {
namespace {

namespace fs = std::filesystem;

// A scratch folder of its own, removed with everything in it.
struct Scratch {
  fs::path path;
  explicit Scratch(const std::string& parent) {
    std::string t = (fs::path(parent) / "ud-replay-XXXXXX").string();
    // mkdtemp fills in the X's in place. On failure path stays empty, which replay_journal checks
    // for and the destructor skips.
    if (mkdtemp(t.data())) path = t;
  }
  ~Scratch() {
    // The error_code overload reports a failed removal here instead of throwing out of a
    // destructor.
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

// Writes the journal to a scratch folder, runs the game on it in a child process, reads the
// child's standard output through a pipe until it ends or time runs out, then reaps the child and
// takes the result from the last day printed. Each failure returns early with ran still false and
// a reason in failure.
ReplayOutcome replay_journal(const ServerConfig& config, const std::string& program, const std::string& journal,
                             const StartProgress& start) {
  ReplayOutcome out;
  Scratch scratch(config.work_dir);
  if (scratch.path.empty()) {
    out.failure = "cannot make a scratch folder in " + config.work_dir;
    return out;
  }
  const std::string journal_path = (scratch.path / "journal.txt").string();
  {
    // The inner block closes the stream, and so flushes the journal to disk, before the child
    // opens it.
    std::ofstream f(journal_path, std::ios::binary);
    f << journal;
    if (!f) {
      out.failure = "cannot write the journal to the scratch folder";
      return out;
    }
  }
  const std::string data_dir = (scratch.path / "data").string();
  // Day, gold, flashbangs and guns joined by commas: day 3 with 250 gold, one flashbang and guns 0
  // and 1 gives "3,250,1,0+1". An empty gun list is sent as "0".
  const std::string start_text = std::to_string(start.day) + "," + std::to_string(start.gold) + "," +
                                 std::to_string(start.flashbangs) + "," + (start.guns.empty() ? "0" : start.guns);
  // Every argument is ours: the journal is a file the game reads, never a word of a command.
  std::vector<std::string> args = {program, "--headless", "--replay", journal_path, "--data-dir", data_dir,
                                   "--start", start_text, "--json"};
  if (!config.assets_dir.empty()) {
    args.push_back("--assets-dir");
    args.push_back(config.assets_dir);
  }
  // These pointers reach into the strings of args, so args must not change or go away before
  // execv. The closing null is how execv finds the end.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of the game. The copy that dup2 puts on descriptor 1
  // does not carry the flag, so the game's standard output survives the exec.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    out.failure = "cannot make a pipe";
    return out;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    out.failure = "cannot start the replay";
    return out;
  }
  if (child == 0) {
    // The replay dies with its worker, so a killed worker leaves no game running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come, so a changed parent
    // id ends the child here.
    if (getppid() != parent) _exit(127);
    // Reaching the soft limit raises SIGXCPU, which is reported below as the CPU limit. The hard
    // limit one second later kills a game that outlives that signal: with 60 configured, 60 and
    // then 61 seconds.
    rlimit cpu{rlim_t(config.replay_cpu_seconds), rlim_t(config.replay_cpu_seconds + 1)};
    setrlimit(RLIMIT_CPU, &cpu);
    dup2(pipe_fds[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    execv(program.c_str(), argv.data());
    // Reached when execv fails. _exit skips the exit handlers and stream buffers copied from the
    // server, and the code 127 comes out below as a refused journal.
    _exit(127);
  }
  // The parent has to drop its own write end, or read would not report end of file after the child
  // exits.
  close(pipe_fds[1]);
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(config.replay_wall_seconds);
  bool timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    // Waits at most a second at a time and then measures the deadline again. A signal interrupting
    // poll leaves revents at 0, so the loop just goes round.
    if (poll(&p, 1, int(std::min<long long>(left.count(), 1000))) < 0 && errno != EINTR) break;
    if (p.revents & (POLLIN | POLLHUP)) {
      char buf[4096];
      const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
      if (n <= 0) break;
      // Past about 1 MiB the output is still read but dropped, so memory stays bounded and the
      // game does not block on a full pipe.
      if (output.size() < (1u << 20)) output.append(buf, size_t(n));
    }
  }
  close(pipe_fds[0]);
  if (timed_out) kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  // wait4 reaps the child and also gives the CPU time it used. It is retried when a signal
  // interrupts it.
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  out.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // Tested before the exit status, since the SIGKILL sent above would otherwise be reported as a
  // crash.
  if (timed_out) {
    out.failure = "replay ran past its time limit";
    return out;
  }
  if (WIFSIGNALED(status)) {
    out.failure = WTERMSIG(status) == SIGXCPU ? "replay ran past its CPU limit" : "replay crashed";
    return out;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    out.failure = "replay refused the journal";
    return out;
  }
  // The last day the replay ended is the one the post claims.
  std::istringstream lines(output);
  nlohmann::json last;
  // Lines that are not JSON objects with a "day" are skipped, so other output of the game does no
  // harm. Each match replaces the one before: after days 3 and 4, day 4 stays.
  for (std::string line; std::getline(lines, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded() && j.is_object() && j.contains("day")) last = j;
  }
  if (last.is_null()) {
    out.failure = "replay ended no day";
    return out;
  }
  out.ran = true;
  out.day = last.value("day", 0);
  out.result = last.value("result", "");
  out.kills = last.value("kills", 0ll);
  out.score = last.value("score", 0ll);
  return out;
}

// Takes one post per transaction, replays it and writes the verdict in that same transaction. The
// stop flag is looked at between posts, so a running replay is finished first.
long long run_worker(const ServerConfig& config, Database& db, const std::atomic<bool>& stop, bool once) {
  long long done = 0;
  int idle_ms = 50;
  auto next_purge = std::chrono::steady_clock::now();
  while (!stop) {
    bool took = false;
    try {
      // The row stays locked for the whole replay: a worker that dies lets go of it with its
      // connection, and another worker takes the post.
      db.transact([&](pqxx::work& tx) {
        // The NOT EXISTS keeps each player's posts in order. If posts 10 and 11 of one player wait
        // and another worker has 10 locked, SKIP LOCKED alone would hand out 11, but 10 still
        // reads as pending and holds 11 back. That matters because verifying 10 may raise the
        // best_day that 11 is checked against. Just the score row is locked, not the player's.
        auto job = tx.exec(
            "SELECT s.id, s.player_id, s.version, s.day, s.result, s.kills, s.score, s.start_day, s.start_gold, "
            "array_to_string(s.start_guns, '+'), s.start_flashbangs, s.journal, p.best_day "
            "FROM scores s JOIN players p ON p.id = s.player_id "
            "WHERE s.status = 'pending' AND NOT EXISTS (SELECT 1 FROM scores e WHERE e.player_id = s.player_id "
            "AND e.status = 'pending' AND e.id < s.id) "
            "ORDER BY s.id LIMIT 1 FOR UPDATE OF s SKIP LOCKED");
        if (job.empty()) return;
        took = true;
        const auto& r = job[0];
        const long long id = r[0].as<long long>();
        const int best_day = r[12].as<int>();
        std::string refusal;
        ReplayOutcome outcome;
        const auto game = config.games.find(r[2].c_str());
        // A post may start at most one day past the verified best: with best_day 4, a start on day
        // 5 is replayed and day 6 is refused without running the game.
        if (r[7].as<int>() > best_day + 1) {
          refusal = "start: day " + std::string(r[7].c_str()) + " is past the player's verified progress";
        } else if (game == config.games.end()) {
          refusal = "game version not served";
        } else {
          std::fprintf(stderr, "undead-days-server: replaying post %lld\n", id);
          StartProgress start{r[7].as<int>(), r[8].as<long long>(), r[10].as<long long>(), r[9].c_str()};
          outcome = replay_journal(config, game->second, r[11].c_str(), start);
          // The first difference found becomes the stored reason, and an empty refusal is what
          // marks the post as verified.
          if (!outcome.ran) refusal = outcome.failure;
          else if (outcome.day != r[3].as<int>()) refusal = "replay ended day " + std::to_string(outcome.day);
          else if (outcome.result != r[4].c_str()) refusal = "replay result " + outcome.result;
          else if (outcome.kills != r[5].as<long long>()) refusal = "replay kills " + std::to_string(outcome.kills);
          else if (outcome.score != r[6].as<long long>()) refusal = "replay score " + std::to_string(outcome.score);
        }
        // Stays 0 when the post was refused before a replay.
        const int cpu_ms = int(outcome.cpu_seconds * 1000);
        if (!refusal.empty()) {
          tx.exec_params("UPDATE scores SET status = 'refused', reason = $2, verified_at = now(), replay_ms = $3 "
                         "WHERE id = $1",
                         id, refusal, cpu_ms);
        } else {
          const long long player = r[1].as<long long>();
          tx.exec_params("UPDATE scores SET status = 'verified', verified_at = now(), replay_ms = $2 WHERE id = $1", id,
                         cpu_ms);
          // GREATEST keeps best_day from falling when a player posts an earlier day again.
          tx.exec_params("UPDATE players SET best_day = GREATEST(best_day, $2) WHERE id = $1", player, outcome.day);
          // Each verified score goes to its own day's board and to board 0, which thus holds the
          // player's best over all days. The WHERE lets only a higher score replace the stored
          // one, so a tie keeps the earlier time.
          for (int board : {0, outcome.day})
            tx.exec_params("INSERT INTO day_scores (day, player_id, score, at) VALUES ($1, $2, $3, now()) "
                           "ON CONFLICT (day, player_id) DO UPDATE SET score = EXCLUDED.score, at = EXCLUDED.at "
                           "WHERE day_scores.score < EXCLUDED.score",
                           board, player, outcome.score);
        }
        std::fprintf(stderr, "undead-days-server: post %lld %s%s%s (%d ms of CPU)\n", id,
                     refusal.empty() ? "verified" : "refused", refusal.empty() ? "" : ": ", refusal.c_str(), cpu_ms);
        ++done;
      });
    } catch (const std::exception& e) {
      std::fprintf(stderr, "undead-days-server: worker: %s; trying again\n", e.what());
      db.drop();
      // The pause keeps a database that stays unreachable from being retried in a tight loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      continue;
    }
    if (took) {
      idle_ms = 50;
      continue;
    }
    // With once, an empty look ends the worker before any purge or sleep.
    if (once) break;
    // Idle: forget nonces whose time the server refuses anyway.
    if (const auto now = std::chrono::steady_clock::now(); now >= next_purge) {
      // Set before the attempt, so a failing purge also waits its minute.
      next_purge = now + std::chrono::seconds(60);
      try {
        db.transact([&](pqxx::work& tx) {
          // With the default skew of 300 seconds, nonces older than 600 seconds are deleted.
          tx.exec_params("DELETE FROM nonces WHERE seen_at < now() - make_interval(secs => $1)",
                         2 * config.clock_skew_seconds);
        });
      } catch (const std::exception& e) {
        std::fprintf(stderr, "undead-days-server: worker: purging nonces: %s\n", e.what());
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
    // Empty looks wait 50, 100, 200, 400, 800 and then 1000 ms; taking a post sets the wait back
    // to 50.
    idle_ms = std::min(idle_ms * 2, 1000);
  }
  return done;
}

}  // namespace ud::server
