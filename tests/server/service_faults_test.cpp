// The server's faults: killed with SIGKILL during posts from many clients, PostgreSQL restarted
// under it, and a verification worker killed in the middle of a replay.
#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "platform/version.h"
#include "engine/journal.h"
#include "server/service_fixture.h"

namespace ud::test {
namespace {

std::string game_version() { return std::string(program_version()); }

// A journal of its own for each post: these posts test storage, not verification.
json small_post(const std::string& client_id, uint64_t seed) {
  // The seed is the only part of the header that differs between posts, so it alone keeps two
  // journals from being the same text. The server refuses a journal that another player has
  // already posted.
  JournalHeader h;
  h.version = game_version();
  h.seed = seed;
  h.step = 1.0f / 60;
  const std::string journal = journal_header_text(h) + journal_display_line(h) + journal_end_line(60);
  return {{"client_id", client_id}, {"version", h.version}, {"day", 1}, {"result", "clear"}, {"kills", 10},
          {"score", 1000}, {"start", {{"day", 1}, {"gold", 0}, {"flashbangs", 10}, {"guns", {0}}}},
          {"journal", journal}};
}

// `clients` players post `each` posts, each sent until acknowledged; `during` runs on this
// thread once `after` posts are acknowledged. The acknowledged client ids.
std::set<std::string> post_all(int port, int clients, int each, int after, const std::function<void()>& during) {
  std::mutex mutex;
  std::set<std::string> acked;
  std::atomic<int> count{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      Player p;
      p.port = port;
      // One deadline covers the sign-up and all posts of a client. Once it passes, the remaining
      // posts are skipped without an error here, and the callers notice by the size of the
      // returned set.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (p.join("Client " + std::to_string(c)).status != 200 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      for (int i = 0; i < each; ++i) {
        const std::string id = "c" + std::to_string(c) + "-post-" + std::to_string(i);
        // Seeds stay distinct across clients while `each` is at most 100000: client 3's post 7
        // gets 300008, and client 0's first gets 1.
        const json post = small_post(id, uint64_t(c) * 100000 + uint64_t(i) + 1);
        while (std::chrono::steady_clock::now() < give_up) {
          // Each retry sends the same id and journal, so a post that was stored but whose answer
          // was lost can be recognised as a repeat. A dropped connection gives status 0 and goes
          // round again.
          const int status = p.send("POST", "/v1/scores", post.dump()).status;
          if (status == 200 || status == 202) {
            std::lock_guard lock(mutex);
            acked.insert(id);
            ++count;
            break;
          }
          // No answer, or the database is away: the client's queue tries again later.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    });
  while (count < after && count < clients * each) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The clients keep posting meanwhile, so requests are in flight when the fault strikes. A failed
  // ASSERT inside the callback returns from the callback only, and the threads are still joined.
  during();
  for (auto& t : threads) t.join();
  return acked;
}

std::map<std::string, int> stored(const PgCluster& pg) {
  pqxx::connection c(pg.conninfo());
  pqxx::work tx(c);
  std::map<std::string, int> rows;
  // Rows are grouped per player and then summed per client id, so a count of 2 shows a duplicate
  // whether one player or two hold it.
  for (const auto& r : tx.exec("SELECT client_id, count(*) FROM scores GROUP BY player_id, client_id"))
    rows[r[0].c_str()] += r[1].as<int>();
  return rows;
}

TEST(ServiceFaults, EveryAcknowledgedPostSurvivesASigkillOfTheServerOnce) {
  PgCluster pg;
  ASSERT_TRUE(pg.ok());
  ServerProcess server(pg);
  ASSERT_TRUE(server.start_api());
  const int port = server.port();
  const auto acked = post_all(port, 20, 50, 300, [&] {
    server.kill_now(SIGKILL);
    // The clients hold the port number by value, so the restarted server must listen on the same
    // one.
    ASSERT_TRUE(server.start_api(port)) << server.err();
  });
  EXPECT_EQ(acked.size(), 1000u);
  const auto rows = stored(pg);
  for (const std::string& id : acked) {
    auto it = rows.find(id);
    ASSERT_NE(it, rows.end()) << id << " was acknowledged but is not stored";
    EXPECT_EQ(it->second, 1) << id;
  }
  // The loop proves that no acknowledged post is lost or doubled; this adds that no other id was
  // stored.
  EXPECT_EQ(rows.size(), 1000u);
}

TEST(ServiceFaults, TheServerReconnectsAfterPostgresRestartsAndTheQueuesDrain) {
  PgCluster pg;
  ASSERT_TRUE(pg.ok());
  ServerProcess server(pg);
  ASSERT_TRUE(server.start_api());
  const auto acked = post_all(server.port(), 10, 20, 50, [&] {
    ASSERT_TRUE(pg.stop());
    // The pause keeps the database away long enough for posts to arrive during the outage. The
    // server process itself keeps running throughout.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(pg.start());
  });
  EXPECT_EQ(acked.size(), 200u);
  EXPECT_EQ(stored(pg).size(), 200u);
  Player p;
  p.port = server.port();
  EXPECT_EQ(p.raw("GET", "/healthz", "", {}).status, 200);
}

TEST(ServiceFaults, AJobOfAWorkerKilledMidReplayIsTakenByAnother) {
  PgCluster pg;
  ASSERT_TRUE(pg.ok());
  ServerProcess server(pg);
  ASSERT_TRUE(server.start_api());
  // This post must survive a real replay, so it needs a journal the game recorded, unlike the
  // small posts above.
  const BotDay day = bot_day(pg.dir(), 21);
  ASSERT_EQ(day.report.value("result", ""), "clear") << day.report.dump();
  Player p;
  p.port = server.port();
  ASSERT_EQ(p.join("Patient").status, 200);
  ASSERT_EQ(p.send("POST", "/v1/scores", score_post(day, "patient-1").dump()).status, 202);

  ServerProcess first(pg, {}, "worker-1");
  first.start_worker(false);
  // Polls the worker's log for up to 15 seconds (1500 times 10 ms), so that the kill lands after
  // the replay has begun.
  for (int i = 0; i < 1500 && first.err().find("replaying post") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(first.err().find("replaying post"), std::string::npos) << first.err();
  first.kill_now(SIGKILL);
  EXPECT_EQ(p.send("GET", "/v1/scores/patient-1").body.value("status", ""), "pending");

  // The second name gives this worker log files of its own.
  ServerProcess second(pg, {}, "worker-2");
  second.start_worker(true);
  ASSERT_EQ(second.wait(600), 0) << second.err();
  EXPECT_EQ(p.send("GET", "/v1/scores/patient-1").body.value("status", ""), "verified") << second.err();
}

}  // namespace
}  // namespace ud::test
