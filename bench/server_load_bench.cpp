// The game-services server under load on loopback, with its own PostgreSQL cluster (syncing its
// commits to disk, as a deployed one does) and the server program as the service runs it: 200
// clients, each a player with its own device key signing its requests, post real day-1 journals
// and read a board of 100,000 players at the same time (goals: at least 1,000 acknowledged posts a
// second; board reads at most 10 ms at the 99th percentile), and a verification worker replays
// day-1 journals (goal: at most 0.3 s of the worker's CPU, its replays included, for each).
//
// A fixed count of posts (200 x 10) under a wall-time cap. The bot plays a few real days once;
// each post carries one of their journals with a seed line of its own, so that no two posts are
// the same journal (the server refuses a journal posted twice) while the API still reads, hashes
// and stores a whole day's journal each time. Those posts are not verified: the worker's figure
// comes from the unaltered journals, before the load. Every client comes from 127.0.0.1, as it
// would behind the reverse proxy, so the per-address limit is lifted for the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/service_fixture.h"

namespace {

using namespace ud::test;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 200;
constexpr int kPostsEach = 10;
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

double quantile(std::vector<double>& v, double q) {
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

void BM_ServerLoad(benchmark::State& state) {
  if (!ud::online::crypto_ready()) return state.SkipWithError("libsodium cannot start");
  // The cluster keeps its defaults but syncs its commits: an acknowledged post is on disk.
  PgCluster pg("-c max_connections=300");
  if (!pg.ok()) return state.SkipWithError(("no PostgreSQL cluster: " + Process::slurp(pg.dir() + "/pg.log")).c_str());
  ServerProcess server(pg, {"UD_SERVER_RATE_ADDRESS=100000000"});
  if (!server.start_api()) return state.SkipWithError(("the server did not start: " + server.err()).c_str());
  const int port = server.port();

  std::vector<std::future<BotDay>> runs;
  for (uint64_t s : kSeeds) runs.push_back(std::async(std::launch::async, [&, s] { return bot_day(pg.dir(), s); }));
  std::vector<BotDay> days;
  for (auto& r : runs) days.push_back(r.get());
  for (const BotDay& d : days)
    if (d.report.value("result", "") != "clear") return state.SkipWithError(("a bot day did not clear: " + d.report.dump()).c_str());

  // Verification: one worker replays each real day once.
  for (size_t i = 0; i < days.size(); ++i) {
    Player p;
    p.port = port;
    if (p.join("Verified " + std::to_string(i)).status != 200 ||
        p.send("POST", "/v1/scores", score_post(days[i], "verified-" + std::to_string(i)).dump()).status != 202)
      return state.SkipWithError("a real day's post was not taken");
  }
  ServerProcess worker(pg, {}, "worker");
  worker.start_worker(true);
  if (worker.wait(600) != 0) return state.SkipWithError(("the worker failed: " + worker.err()).c_str());
  const double worker_cpu = cpu_seconds(worker.process().usage);

  pqxx::connection db(pg.conninfo());
  double replay_max_s = 0;
  {
    pqxx::work tx(db);
    auto r = tx.exec("SELECT count(*) FILTER (WHERE status = 'verified'), max(replay_ms) FROM scores");
    if (r[0][0].as<size_t>() != days.size())
      return state.SkipWithError(("the worker did not verify every real day: " + worker.err()).c_str());
    replay_max_s = r[0][1].as<double>() / 1000;
  }

  // 200 players, then a board of 100,000 with every one of them on it.
  std::vector<Player> players(kClients);
  {
    std::vector<std::thread> joins;
    std::atomic<int> joined{0};
    for (int c = 0; c < kClients; ++c)
      joins.emplace_back([&, c] {
        players[size_t(c)].port = port;
        const Player::Answer a = players[size_t(c)].join("Loader " + std::to_string(c));
        if (a.status == 200) ++joined;
        else std::fprintf(stderr, "server_load_bench: sign-up refused: %d %s%s\n", a.status, a.body.dump().c_str(), a.error.c_str());
      });
    for (auto& t : joins) t.join();
    if (joined != kClients) return state.SkipWithError("not every player could sign up");
  }
  {
    pqxx::work tx(db);
    tx.exec_params("INSERT INTO players (public_key, name) SELECT md5('rival' || g) || md5('key' || g), 'Rival ' || g "
                   "FROM generate_series(1, $1) g",
                   kBoardPlayers - kClients - int(days.size()));
    tx.exec("INSERT INTO day_scores (day, player_id, score, at) SELECT b, id, (random() * 50000)::bigint, "
            "now() - random() * interval '30 days' FROM players, (VALUES (0), (1)) AS boards(b) ON CONFLICT DO NOTHING");
    tx.commit();
    pqxx::nontransaction maintenance(db);
    maintenance.exec("VACUUM ANALYZE");
  }

  std::vector<PostTemplate> templates;
  for (const BotDay& d : days) templates.emplace_back(d);
  const pid_t postmaster = std::atoi(Process::slurp(pg.dir() + "/db/postmaster.pid").c_str());
  const double api_cpu_0 = tree_cpu_seconds(server.process().pid), db_cpu_0 = tree_cpu_seconds(postmaster);

  std::atomic<int> acked{0}, failed{0}, read_failed{0};
  std::mutex mutex;
  std::vector<double> reads_ms;
  double wall = 0;
  for (auto _ : state) {
    std::atomic<bool> go{false};
    std::vector<std::thread> clients;
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(200);
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&, c] {
        const Player& p = players[size_t(c)];
        std::vector<double> mine;
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kPostsEach && seconds_since(start) < kCapSeconds; ++i) {
          const std::string body = templates[size_t(c + i) % templates.size()].make(c * kPostsEach + i);
          const Player::Answer posted = p.send("POST", "/v1/scores", body);
          if (posted.status == 202 || posted.status == 200) {
            ++acked;
          } else if (failed++ < 5) {
            std::fprintf(stderr, "server_load_bench: post refused: %d %s%s\n", posted.status, posted.body.dump().c_str(), posted.error.c_str());
          }
          // Between two posts the player looks at the day's board: the top list or its own place.
          const Clock::time_point t = Clock::now();
          const Player::Answer a = i % 2 ? p.send("GET", "/v1/boards/day/1/me?around=3")
                                         : p.raw("GET", "/v1/boards/day/1?limit=10", "", {});
          mine.push_back(seconds_since(t) * 1000);
          if ((a.status != 200 || a.body.value("entries", nlohmann::json::array()).empty()) && read_failed++ < 5)
            std::fprintf(stderr, "server_load_bench: board read failed: %d %s\n", a.status, a.body.dump().c_str());
        }
        std::lock_guard lock(mutex);
        reads_ms.insert(reads_ms.end(), mine.begin(), mine.end());
      });
    std::this_thread::sleep_until(start);
    go = true;
    for (auto& t : clients) t.join();
    wall = seconds_since(start);
    state.SetIterationTime(wall);
  }
  const double api_cpu = tree_cpu_seconds(server.process().pid) - api_cpu_0,
               db_cpu = tree_cpu_seconds(postmaster) - db_cpu_0;

  double journal_kb = 0, stored_kb = 0;
  {
    pqxx::work tx(db);
    auto r = tx.exec("SELECT avg(octet_length(journal)) / 1024, avg(pg_column_size(journal)) / 1024 FROM scores");
    journal_kb = r[0][0].as<double>();
    stored_kb = r[0][1].as<double>();
  }
  state.counters["posts_per_s"] = double(acked) / wall;
  state.counters["posts_acked"] = acked.load();
  state.counters["posts_failed"] = failed.load();
  state.counters["read_p50_ms"] = quantile(reads_ms, 0.5);
  state.counters["read_p99_ms"] = quantile(reads_ms, 0.99);
  state.counters["reads_failed"] = read_failed.load();
  state.counters["verify_cpu_s"] = worker_cpu / double(days.size());
  state.counters["replay_cpu_max_s"] = replay_max_s;
  // Per post, its board read included.
  state.counters["api_cpu_ms_per_post"] = api_cpu * 1000 / std::max(1, acked.load());
  state.counters["db_cpu_ms_per_post"] = db_cpu * 1000 / std::max(1, acked.load());
  state.counters["journal_KB"] = journal_kb;
  state.counters["stored_KB"] = stored_kb;
  if (failed || read_failed) {
    const std::string log = server.err();
    std::fprintf(stderr, "server_load_bench: %d posts and %d reads failed; the server's log ends:\n%s\n", failed.load(),
                 read_failed.load(), log.substr(log.size() > 2000 ? log.size() - 2000 : 0).c_str());
  }
}
BENCHMARK(BM_ServerLoad)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
