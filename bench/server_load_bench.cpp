// The game-services server under load on loopback, with its own PostgreSQL cluster (syncing its
// commits to disk, as a deployed one does) and the server program as the service runs it. 200
// clients, each a player with its own device key signing its requests, post real day-1 journals:
// flat out (goal: at least 1,000 acknowledged posts a second), and paced at 500 and 1,000 posts a
// second in all with a read of a board of 100,000 players after each post, or reads alone at
// 1,000 a second (goal: board reads at most 10 ms at the 99th percentile). A verification worker replays day-1 journals (goal: at most
// 0.3 s of the worker's CPU, its replays included, for each).
//
// Fixed counts of posts under a wall-time cap. The bot plays a few real days once; each post
// carries one of their journals with a seed line of its own, so that no two posts are the same
// journal (the server refuses a journal posted twice) while the API still reads, hashes and
// stores a whole day's journal each time. Those posts are not verified: the worker's figure comes
// from the unaltered journals. Every client comes from 127.0.0.1, as it would behind the reverse
// proxy, so the per-address limit is lifted for the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/service_fixture.h"

namespace {

using namespace ud::test;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 200;
constexpr int kPostsEach = 5;
constexpr double kGoalPostsPerSecond = 1000;
constexpr int kBoardPlayers = 100000;
constexpr double kCapSeconds = 120;
// Real bot days, each replayed once by the worker for its figure.
const std::vector<uint64_t> kSeeds = {31, 32, 33, 34};

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// CPU seconds of a process and every process under it, the exited ones it waited for included.
double tree_cpu_seconds(pid_t pid) {
  const std::string stat = Process::slurp("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(stat.substr(paren + 2));
  std::string f;
  double ticks = 0;
  // Fields 3 to 17: utime, stime, cutime and cstime are 14 to 17.
  for (int i = 3; i <= 17 && fields >> f; ++i)
    if (i >= 14) ticks += std::atof(f.c_str());
  double seconds = ticks / double(sysconf(_SC_CLK_TCK));
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::istringstream children(Process::slurp((task.path() / "children").string()));
    for (pid_t child; children >> child;) seconds += tree_cpu_seconds(child);
  }
  return seconds;
}

double cpu_seconds(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t rank = size_t(std::ceil(q * double(v.size())));  // the nearest rank
  return v[std::min(v.size(), std::max<size_t>(rank, 1)) - 1];
}

// A post's body with room for its client id and its journal's seed, written into it per post.
struct PostTemplate {
  std::string body;
  size_t id_at = 0, seed_at = 0;
  static constexpr size_t kIdDigits = 12, kSeedDigits = 16;

  explicit PostTemplate(const BotDay& day) {
    BotDay copy = day;
    const size_t line = copy.journal.find("\nseed ");
    copy.journal.replace(line + 6, copy.journal.find('\n', line + 1) - line - 6, std::string(kSeedDigits, '9'));
    body = score_post(copy, "load-" + std::string(kIdDigits, '0')).dump();
    id_at = body.find("load-" + std::string(kIdDigits, '0')) + 5;
    seed_at = body.find("\\nseed " + std::string(kSeedDigits, '9')) + 7;
  }
  std::string make(long long n) const {
    std::string b = body;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*lld", int(kIdDigits), n);
    b.replace(id_at, kIdDigits, digits);
    // Leading 1: the seed never starts with a zero.
    std::snprintf(digits, sizeof digits, "1%0*lld", int(kSeedDigits - 1), n);
    b.replace(seed_at, kSeedDigits, digits);
    return b;
  }
};

// The cluster, the server, the verified real days and the 200 players on a full board, made once
// for every benchmark here.
struct Rig {
  // The cluster keeps its defaults but syncs its commits: an acknowledged post is on disk.
  PgCluster pg{"-c max_connections=300"};
  ServerProcess server{pg, {"UD_SERVER_RATE_ADDRESS=100000000"}};
  std::string failure;
  std::vector<BotDay> days;
  std::vector<PostTemplate> templates;
  std::vector<Player> players = std::vector<Player>(kClients);
  double worker_cpu = 0, worker_wall = 0, replay_max = 0;
  std::atomic<long long> next_post{0};
  pid_t postmaster = 0;

  Rig() { failure = make(); }
  std::string make() {
    if (!ud::online::crypto_ready()) return "libsodium cannot start";
    if (!pg.ok()) return "no PostgreSQL cluster: " + Process::slurp(pg.dir() + "/pg.log");
    if (!server.start_api()) return "the server did not start: " + server.err();
    postmaster = std::atoi(Process::slurp(pg.dir() + "/db/postmaster.pid").c_str());
    std::vector<std::future<BotDay>> runs;
    for (uint64_t s : kSeeds) runs.push_back(std::async(std::launch::async, [&, s] { return bot_day(pg.dir(), s); }));
    for (auto& r : runs) days.push_back(r.get());
    for (const BotDay& d : days) {
      if (d.report.value("result", "") != "clear") return "a bot day did not clear: " + d.report.dump();
      templates.emplace_back(d);
    }
    // Verification: one worker replays each real day once.
    for (size_t i = 0; i < days.size(); ++i) {
      Player p;
      p.port = server.port();
      if (p.join("Verified " + std::to_string(i)).status != 200 ||
          p.send("POST", "/v1/scores", score_post(days[i], "verified-" + std::to_string(i)).dump()).status != 202)
        return "a real day's post was not taken";
    }
    ServerProcess worker(pg, {}, "worker");
    const Clock::time_point t = Clock::now();
    worker.start_worker(true);
    if (worker.wait(600) != 0) return "the worker failed: " + worker.err();
    worker_wall = seconds_since(t);
    worker_cpu = cpu_seconds(worker.process().usage);
    pqxx::connection db(pg.conninfo());
    {
      pqxx::work tx(db);
      auto r = tx.exec("SELECT count(*) FILTER (WHERE status = 'verified'), max(replay_ms) FROM scores");
      if (r[0][0].as<size_t>() != days.size()) return "the worker did not verify every real day: " + worker.err();
      replay_max = r[0][1].as<double>() / 1000;
    }
    // 200 players, then a board of 100,000 with every one of them on it.
    std::vector<std::thread> joins;
    std::atomic<int> joined{0};
    for (Player& p : players)
      joins.emplace_back([&, n = &p - players.data()] {
        p.port = server.port();
        const Player::Answer a = p.join("Loader " + std::to_string(n));
        if (a.status == 200) ++joined;
        else std::fprintf(stderr, "server_load_bench: sign-up refused: %d %s%s\n", a.status, a.body.dump().c_str(), a.error.c_str());
      });
    for (auto& t : joins) t.join();
    if (joined != kClients) return "not every player could sign up";
    pqxx::work tx(db);
    tx.exec_params("INSERT INTO players (public_key, name) SELECT md5('rival' || g) || md5('key' || g), 'Rival ' || g "
                   "FROM generate_series(1, $1) g",
                   kBoardPlayers - kClients - int(days.size()));
    tx.exec("INSERT INTO day_scores (day, player_id, score, at) SELECT b, id, (random() * 50000)::bigint, "
            "now() - random() * interval '30 days' FROM players, (VALUES (0), (1)) AS boards(b) ON CONFLICT DO NOTHING");
    tx.commit();
    pqxx::nontransaction maintenance(db);
    maintenance.exec("VACUUM ANALYZE");
    return "";
  }
};

Rig& rig() {
  static std::unique_ptr<Rig> r = std::make_unique<Rig>();
  return *r;
}

struct LoadFigures {
  int acked = 0, failed = 0, read_failed = 0;
  double wall = 0, api_cpu = 0, db_cpu = 0;
  std::vector<double> post_ms, read_ms;
};

// Every client posts `each` times, one post every `period` seconds (0: each as soon as the last
// is answered), and after each post reads the day's board when `reads`: the top list or its own
// place, in turn. The clients' posts are spread evenly over a period. Without `posts` the clients
// only read, at the same times.
LoadFigures run_clients(Rig& r, int each, double period, bool reads, bool posts = true) {
  LoadFigures out;
  std::mutex mutex;
  std::vector<std::thread> clients;
  const double api_0 = tree_cpu_seconds(r.server.process().pid), db_0 = tree_cpu_seconds(r.postmaster);
  const Clock::time_point start = Clock::now() + std::chrono::milliseconds(200);
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      const Player& p = r.players[size_t(c)];
      std::vector<double> post_ms, board;
      int acked = 0, failed = 0, read_failed = 0;
      for (int i = 0; i < each; ++i) {
        const std::string body = r.templates[size_t(c + i) % r.templates.size()].make(r.next_post++);
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                                  period * (i + double(c) / kClients))));
        if (seconds_since(start) > kCapSeconds) break;
        if (posts) {
          const Clock::time_point t = Clock::now();
          const Player::Answer posted = p.send("POST", "/v1/scores", body);
          post_ms.push_back(seconds_since(t) * 1000);
          if (posted.status == 202 || posted.status == 200) {
            ++acked;
          } else if (failed++ < 2) {
            std::fprintf(stderr, "server_load_bench: post refused: %d %s%s\n", posted.status,
                         posted.body.dump().c_str(), posted.error.c_str());
          }
        }
        if (!reads) continue;
        const Clock::time_point t = Clock::now();
        const Player::Answer a = i % 2 ? p.send("GET", "/v1/boards/day/1/me?around=3")
                                       : p.raw("GET", "/v1/boards/day/1?limit=10", "", {});
        board.push_back(seconds_since(t) * 1000);
        if ((a.status != 200 || a.body.value("entries", nlohmann::json::array()).empty()) && read_failed++ < 2)
          std::fprintf(stderr, "server_load_bench: board read failed: %d %s%s\n", a.status, a.body.dump().c_str(),
                       a.error.c_str());
      }
      std::lock_guard lock(mutex);
      out.acked += acked;
      out.failed += failed;
      out.read_failed += read_failed;
      out.post_ms.insert(out.post_ms.end(), post_ms.begin(), post_ms.end());
      out.read_ms.insert(out.read_ms.end(), board.begin(), board.end());
    });
  for (auto& t : clients) t.join();
  out.wall = seconds_since(start);
  out.api_cpu = tree_cpu_seconds(r.server.process().pid) - api_0;
  out.db_cpu = tree_cpu_seconds(r.postmaster) - db_0;
  return out;
}

void report_posts(benchmark::State& state, const LoadFigures& f) {
  state.counters["posts_per_s"] = double(f.acked) / f.wall;
  state.counters["posts_acked"] = f.acked;
  state.counters["posts_failed"] = f.failed;
  state.counters["post_p50_ms"] = quantile(f.post_ms, 0.5);
  state.counters["post_p99_ms"] = quantile(f.post_ms, 0.99);
  // The server's and PostgreSQL's CPU for each post, its board read included.
  state.counters["api_cpu_ms_per_post"] = f.api_cpu * 1000 / std::max(1, f.acked);
  state.counters["db_cpu_ms_per_post"] = f.db_cpu * 1000 / std::max(1, f.acked);
}

void report(benchmark::State& state, const LoadFigures& f) {
  if (!f.post_ms.empty()) report_posts(state, f);
  if (!f.read_ms.empty()) {
    state.counters["reads_per_s"] = double(f.read_ms.size()) / f.wall;
    state.counters["read_p50_ms"] = quantile(f.read_ms, 0.5);
    state.counters["read_p99_ms"] = quantile(f.read_ms, 0.99);
    state.counters["reads_failed"] = f.read_failed;
  }
  if (f.failed || f.read_failed) state.SkipWithError("some requests were refused or not answered");
}

void BM_VerifyDay1Journal(benchmark::State& state) {
  Rig& r = rig();
  if (!r.failure.empty()) return state.SkipWithError(r.failure.c_str());
  for (auto _ : state) state.SetIterationTime(r.worker_wall / double(r.days.size()));
  state.counters["verify_cpu_s"] = r.worker_cpu / double(r.days.size());
  state.counters["replay_cpu_max_s"] = r.replay_max;
  pqxx::connection db(r.pg.conninfo());
  pqxx::work tx(db);
  auto j = tx.exec("SELECT avg(octet_length(journal)) / 1024, avg(pg_column_size(journal)) / 1024 FROM scores");
  state.counters["journal_KB"] = j[0][0].as<double>();
  state.counters["stored_KB"] = j[0][1].as<double>();
}
BENCHMARK(BM_VerifyDay1Journal)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_PostsFlatOut(benchmark::State& state) {
  Rig& r = rig();
  if (!r.failure.empty()) return state.SkipWithError(r.failure.c_str());
  LoadFigures f;
  for (auto _ : state) {
    f = run_clients(r, kPostsEach, 0, false);
    state.SetIterationTime(f.wall);
  }
  report(state, f);
}
BENCHMARK(BM_PostsFlatOut)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The argument is the posts a second of all the clients together, each post followed by a board
// read; with 0 the clients only read, 1,000 times a second in all, to show a read's own time.
void BM_BoardReadsAtPostRate(benchmark::State& state) {
  Rig& r = rig();
  if (!r.failure.empty()) return state.SkipWithError(r.failure.c_str());
  const double rate = double(state.range(0));
  LoadFigures f;
  for (auto _ : state) {
    f = run_clients(r, kPostsEach, kClients / (rate > 0 ? rate : kGoalPostsPerSecond), true, rate > 0);
    state.SetIterationTime(f.wall);
  }
  report(state, f);
}
BENCHMARK(BM_BoardReadsAtPostRate)->Arg(0)->Arg(500)->Arg(kGoalPostsPerSecond)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
