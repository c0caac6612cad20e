// The game-services server against a real PostgreSQL: bot days posted and ranked after their
// replays, the refusals with their reasons, repeated posts, names, achievements and saved games.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <future>
#include <map>

#include <gtest/gtest.h>

#include "server/service_fixture.h"

namespace ud::test {
namespace {

// The cluster, the server and the cache of played days belong to the whole suite, so rows written
// by one test are still there for the next. The tests keep apart by joining players of their own
// and by using their own post ids, seeds and board day.
class Service : public ::testing::Test {
 protected:
  // The cluster comes first because the server is built on it. A failed ASSERT here returns at
  // once and leaves the later pointers null.
  static void SetUpTestSuite() {
    pg_ = new PgCluster();
    ASSERT_TRUE(pg_->ok()) << Process::slurp(pg_->dir() + "/initdb.err") << Process::slurp(pg_->dir() + "/pg.log");
    server_ = new ServerProcess(*pg_);
    ASSERT_TRUE(server_->start_api()) << server_->err();
    days_ = new std::map<uint64_t, BotDay>;
  }
  // The server goes before the cluster it was started on. Deleting a pointer that is still null
  // does nothing, so this also serves a setup that stopped early.
  static void TearDownTestSuite() {
    delete server_;
    delete pg_;
    delete days_;
  }
  // A fatal failure here keeps the test's body from running, so no test goes on without its
  // database.
  void SetUp() override { ASSERT_TRUE(pg_->ok()); }
  // Bot days of these seeds, each played by a game process of its own, at the same time.
  static std::vector<BotDay> days(std::vector<uint64_t> seeds) {
    // Only seeds not yet in the cache get a run. The threads never touch the map: each returns its
    // day through its future, and the calling thread alone stores it.
    std::vector<std::future<BotDay>> runs;
    for (uint64_t s : seeds)
      if (!days_->count(s)) runs.push_back(std::async(std::launch::async, [s] { return bot_day(pg_->dir(), s); }));
    // Futures were added in seed order for missing seeds only, so i moves on only for those. With
    // 11 cached and {11, 12} asked, runs holds one future and i is still 0 on reaching 12. This
    // pairing needs the seeds in a list to differ.
    size_t i = 0;
    for (uint64_t s : seeds)
      if (!days_->count(s)) (*days_)[s] = runs[i++].get();
    std::vector<BotDay> out;
    for (uint64_t s : seeds) {
      out.push_back((*days_)[s]);
      // EXPECT, because ASSERT cannot be used in a function that returns a value. Callers look at
      // HasFailure() before they use the days.
      EXPECT_EQ(out.back().report.value("result", ""), "clear") << "seed " << s << ": " << out.back().report.dump();
    }
    return out;
  }
  Player player(const std::string& name) {
    Player p;
    p.port = server_->port();
    EXPECT_EQ(p.join(name).status, 200);
    return p;
  }
  // Runs one worker until no post waits.
  void verify_all() {
    // A post answered with 202 only waits; the tests read its verdict after this call. A failed
    // ASSERT here returns from this helper alone, so the test that called it goes on.
    ServerProcess worker(*pg_, {}, "worker");
    worker.start_worker(true);
    ASSERT_EQ(worker.wait(600), 0) << worker.err();
  }
  // The transaction is never committed, so this serves reading only. The SQL must take exactly one
  // parameter, $1.
  static pqxx::result query(const std::string& sql, const std::string& param) {
    pqxx::connection c(pg_->conninfo());
    pqxx::work tx(c);
    return tx.exec_params(sql, param);
  }

  static PgCluster* pg_;
  static ServerProcess* server_;
  static std::map<uint64_t, BotDay>* days_;
};
PgCluster* Service::pg_ = nullptr;
ServerProcess* Service::server_ = nullptr;
std::map<uint64_t, BotDay>* Service::days_ = nullptr;

// The best board must be empty at first and hold exactly two players later, so no test that puts a
// player on it may run before this one.
TEST_F(Service, BotDaysAreRankedOnceTheirReplaysAgree) {
  Player a = player("Alice"), b = player("Bob"), c = player("Carol");
  // Carol plays with the view turning faster than the default: her replay must turn it so too.
  auto carol = std::async(std::launch::async, [] { return bot_day(pg_->dir(), 21, 1.7f); });
  // Carol's day is played outside days(), whose cache is keyed by seed alone and could not tell
  // her sensitivity from the default.
  const std::vector<BotDay> bot = days({11, 12});
  const BotDay carol_day = carol.get();
  if (HasFailure()) return;
  // Proves that 1.7 reached the journal; without it her verified replay would say nothing about
  // sensitivity.
  ASSERT_NE(carol_day.journal.find("\noptions Control=1.7 Invert_Look=0 Zoom_Control=0.8\n"), std::string::npos)
      << carol_day.journal.substr(0, 200);
  ASSERT_EQ(carol_day.report.value("result", ""), "clear") << carol_day.report.dump();
  const json post_a = score_post(bot[0], "alice-day-1"), post_b = score_post(bot[1], "bob-day-1");
  ASSERT_EQ(a.send("POST", "/v1/scores", post_a.dump()).status, 202);
  ASSERT_EQ(b.send("POST", "/v1/scores", post_b.dump()).status, 202);
  // The same post again (its answer lost) is the same post, stored once.
  Player::Answer again = a.send("POST", "/v1/scores", post_a.dump());
  EXPECT_EQ(again.status, 200);
  EXPECT_TRUE(again.body.value("repeated", false));
  EXPECT_EQ(query("SELECT count(*) FROM scores WHERE client_id = $1", "alice-day-1")[0][0].as<int>(), 1);
  // Nothing is on the board before its replay.
  EXPECT_TRUE(a.send("GET", "/v1/boards/best").body["entries"].empty());

  verify_all();
  for (auto [p, id] : {std::pair{&a, "alice-day-1"}, std::pair{&b, "bob-day-1"}}) {
    Player::Answer s = p->send("GET", std::string("/v1/scores/") + id);
    EXPECT_EQ(s.body.value("status", ""), "verified") << s.body.dump();
  }
  const long long score_a = post_a["score"], score_b = post_b["score"];
  const json board = a.send("GET", "/v1/boards/best").body["entries"];
  ASSERT_EQ(board.size(), 2u) << board.dump();
  EXPECT_GE(board[0]["score"].get<long long>(), board[1]["score"].get<long long>());
  // A tie is expected to go to Alice, who posted first, and the rank check for Bob below agrees:
  // with 500 each she leads and he is 2, while with 500 against 600 he is 1.
  EXPECT_EQ(board[0]["name"], score_a >= score_b ? "Alice" : "Bob");
  EXPECT_EQ(a.send("GET", "/v1/boards/day/1").body["entries"].size(), 2u);
  const json mine = b.send("GET", "/v1/boards/best/me?around=2").body;
  EXPECT_EQ(mine["rank"], score_b > score_a ? 1 : 2) << mine.dump();
  EXPECT_EQ(mine["entries"].size(), 2u);  // Bob and the one player beside him
  // The verified clear moves the player's progress on: a start on day 2 is now true.
  EXPECT_EQ(a.send("GET", "/v1/players/me").body["best_day"], 1);

  // Carol's day, recorded at her sensitivity, replays at it and passes.
  ASSERT_EQ(c.send("POST", "/v1/scores", score_post(carol_day, "carol-day-1").dump()).status, 202);
  verify_all();
  Player::Answer carol_score = c.send("GET", "/v1/scores/carol-day-1");
  EXPECT_EQ(carol_score.body.value("status", ""), "verified") << carol_score.body.dump();
}

TEST_F(Service, ForgedScoresAndRequestsAreRefusedWithTheirReason) {
  Player owner = player("Owner"), thief = player("Thief");
  const BotDay day = days({13})[0];
  if (HasFailure()) return;
  // The owner raises the score of his own day by one point: only the replay can tell.
  json owned = score_post(day, "owner-post-1");
  const long long true_score = owned["score"];
  // The true score is kept apart from the edit, because the refusal is later expected to name it:
  // a post of 1201 for a day worth 1200 must give the reason "replay score 1200".
  owned["score"] = true_score + 1;
  ASSERT_EQ(owner.send("POST", "/v1/scores", owned.dump()).status, 202);

  // Each edit changes a fresh post of the Owner's day, sent by the Thief. The reason is looked for
  // inside the error text, and the loop reads it only for posts refused at once.
  struct Case {
    const char* what;
    std::function<void(json&)> edit;
    int status;  // at the post; 202 when the replay must refuse it
    const char* reason;
  };
  // The edited journal must stay first, since its verdict is fetched below as thief-post-1.
  // Unedited, the same journal gets 403 as another player's, so the Owner has to post before these
  // cases run. The later cases carry his journal too, yet each expects its own reason, so they
  // also depend on the order of the server's checks.
  const std::vector<Case> cases = {
      {"a journal edited by one byte",
       [](json& p) {
         // One frame in the middle of the day lasts 0.3 s instead of 1/60: the zombies are no
         // longer where the recorded fingers aimed.
         std::string j = p["journal"];
         // The pattern is 14 characters long, so adding 13 lands on its last one, the first digit
         // after the point: 0.0167 becomes 0.3167.
         const size_t at = j.find("\n1500 time 0.0") + 13;
         j[at] = '3';
         p["journal"] = j;
       },
       202, "replay"},
      {"another player's journal", [](json&) {}, 403, "journal of another player"},
      {"a forged start day", [](json& p) { p["start"]["day"] = 90; }, 403, "verified progress"},
      {"a gun not yet unlocked", [](json& p) { p["start"]["guns"] = {0, 3}; }, 403, "not unlocked"},
      {"another version", [](json& p) { p["version"] = "0.0.0-other"; }, 422, "version not served"},
      {"a journal with no end", [](json& p) {
         std::string j = p["journal"];
         p["journal"] = j.substr(0, j.rfind("end "));
       }, 400, "end line"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new id for each case keeps a post from being taken for a repeat of the one before.
    json post = score_post(day, "thief-post-" + std::to_string(++n));
    c.edit(post);
    Player::Answer a = thief.send("POST", "/v1/scores", post.dump());
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.dump();
    if (c.status != 202) {
      EXPECT_NE(a.body.value("error", "").find(c.reason), std::string::npos) << c.what << ": " << a.body.dump();
    }
  }
  verify_all();
  Player::Answer edited = thief.send("GET", "/v1/scores/thief-post-1");
  EXPECT_EQ(edited.body.value("status", ""), "refused") << edited.body.dump();
  EXPECT_NE(edited.body.value("reason", "").find("replay"), std::string::npos) << edited.body.dump();
  Player::Answer cheated = owner.send("GET", "/v1/scores/owner-post-1");
  EXPECT_EQ(cheated.body.value("status", ""), "refused");
  EXPECT_EQ(cheated.body.value("reason", ""), "replay score " + std::to_string(true_score));
  // Kept, not a temporary: the loop reads into it.
  const json board = owner.send("GET", "/v1/boards/best?limit=100").body.value("entries", json::array());
  for (const json& e : board)
    EXPECT_TRUE(e["name"] != "Owner" && e["name"] != "Thief") << e.dump();
}

TEST_F(Service, APlayersPlaceAndNeighboursFollowTheBoardsFullOrder) {
  // Day 7's board, written straight into the table: scores at the edges of the bands of 100
  // points the rank counts by, equal scores at different times, and two equal in both.
  const std::vector<std::pair<long long, int>> entries = {{99, 0},  {100, 0}, {100, 5}, {199, 0},
                                                          {200, 0}, {250, 2}, {250, 1}, {250, 1}};
  // ps[i] owns entries[i], a pair of score and seconds after the base time. Best first, the
  // entries stand as 6 and 7 (ordered by player id), 5, 4, 3, 1, 2, 0.
  std::vector<Player> ps;
  pqxx::connection c(pg_->conninfo());
  for (size_t i = 0; i < entries.size(); ++i) {
    ps.push_back(player("Ranked " + std::to_string(i)));
    pqxx::work tx(c);
    tx.exec_params("INSERT INTO day_scores (day, player_id, score, at) SELECT 7, id, $2, "
                   "timestamptz '2026-01-01 00:00:00+00' + make_interval(secs => $3) FROM players WHERE public_key = $1",
                   online::to_hex(ps[i].key.public_key.data(), 32), entries[i].first, entries[i].second);
    tx.commit();
  }
  // The expected order comes from a plain sort of the whole day in SQL, worked out anew on each
  // call, so the same check serves before and after the rows change.
  auto check = [&](const std::string& when) {
    pqxx::work tx(c);
    std::vector<std::string> order;  // players' keys, best first
    for (const auto& r : tx.exec("SELECT p.public_key FROM day_scores d JOIN players p ON p.id = d.player_id "
                                 "WHERE d.day = 7 ORDER BY d.score DESC, d.at, d.player_id"))
      order.push_back(r[0].c_str());
    for (const Player& p : ps) {
      const std::string key = online::to_hex(p.key.public_key.data(), 32);
      const auto at = std::find(order.begin(), order.end(), key);
      // A deleted player has no row left in the order and is passed over.
      if (at == order.end()) continue;
      const long long rank = at - order.begin() + 1;
      const json mine = p.send("GET", "/v1/boards/day/7/me?around=2").body;
      ASSERT_EQ(mine.value("rank", -1ll), rank) << when << ": " << mine.dump();
      // Two places on each side, cut at the board's ends. The start is a zero-based index and the
      // end is exclusive: of 8 players, rank 5 gives indexes 2 to 6, rank 1 gives 0 to 2 and rank
      // 8 gives 5 to 7.
      std::vector<std::string> want(order.begin() + std::max(0ll, rank - 3),
                                    order.begin() + std::min<long long>(long(order.size()), rank + 2));
      std::vector<std::string> got;
      for (const json& e : mine["entries"]) {
        // got.size() is read before the entry is added, so it counts the entries already seen:
        // around rank 5 the ranks must run 3, 4, 5, 6, 7.
        EXPECT_EQ(e["rank"].get<long long>(), std::max(1ll, rank - 2) + long(got.size())) << when << ": " << mine.dump();
        got.push_back(e["player"]);
      }
      EXPECT_EQ(got, want) << when << ": rank " << rank;
    }
  };
  check("as written");
  // The bands follow a score that moves up across them, one that moves down, and a player gone.
  {
    // This scope ends the transaction before check() opens its own, as a connection takes one at a
    // time. Entry 0 goes from last to first with 301. Entry 5 drops to 100 points and, by its time
    // of 2 seconds, falls between the entries at 0 and 5. The commit lets the server's own
    // connections see this.
    pqxx::work tx(c);
    tx.exec_params("UPDATE day_scores SET score = 301 FROM players p WHERE p.id = player_id AND day = 7 AND "
                   "p.public_key = $1",
                   online::to_hex(ps[0].key.public_key.data(), 32));
    tx.exec_params("UPDATE day_scores SET score = 100 FROM players p WHERE p.id = player_id AND day = 7 AND "
                   "p.public_key = $1",
                   online::to_hex(ps[5].key.public_key.data(), 32));
    tx.exec_params("DELETE FROM players WHERE public_key = $1", online::to_hex(ps[6].key.public_key.data(), 32));
    tx.commit();
  }
  check("after the changes");
}

TEST_F(Service, RequestsNotSignedByThePlayerOrSentTwiceAreRefused) {
  Player p = player("Signer");
  const online::KeyPair other = online::make_key_pair();
  // Signed with another key pair. The error is "bad signature" and not "unknown player", so the
  // request still names Signer.
  Player::Answer forged = p.send("GET", "/v1/players/me", "", &other);
  EXPECT_EQ(forged.status, 401);
  EXPECT_EQ(forged.body.value("error", ""), "bad signature");

  online::Signature kept;
  // The first send leaves its signature in kept, and the second passes it back to repeat the same
  // headers.
  EXPECT_EQ(p.send("PUT", "/v1/players/me", R"({"name":"Signer Two"})", nullptr, &kept).status, 200);
  Player::Answer replayed = p.send("PUT", "/v1/players/me", R"({"name":"Signer Two"})", nullptr, &kept);
  EXPECT_EQ(replayed.status, 409);
  EXPECT_EQ(replayed.body.value("error", ""), "replayed request");
  // The signature covers the body: the same headers on another body fail.
  kept.nonce = online::random_hex(16);
  // With the fresh nonce the request is not stopped as a replay, so the 401 comes from the
  // signature.
  online::Signature moved = kept;
  EXPECT_EQ(p.send("PUT", "/v1/players/me", R"({"name":"Mallory"})", nullptr, &moved).status, 401);

  Player::Answer unsigned_ = p.raw("GET", "/v1/players/me", "", {});
  EXPECT_EQ(unsigned_.status, 401);
  // Signed with the player's own key but dated an hour back, so only its age is wrong. raw() sends
  // these headers as they are.
  online::Signature old = online::sign_request(p.key, "GET", "/v1/players/me", std::time(nullptr) - 3600, "");
  EXPECT_EQ(p.raw("GET", "/v1/players/me", "",
                  {{online::kPlayerHeader, old.player}, {online::kTimeHeader, old.time},
                   {online::kNonceHeader, old.nonce}, {online::kSignatureHeader, old.signature}})
                .status,
            401);
  // This player never joins, so the server has no record of its key.
  Player stranger;
  stranger.port = server_->port();
  EXPECT_EQ(stranger.send("GET", "/v1/players/me").body.value("error", ""), "unknown player");
}

TEST_F(Service, DisplayNamesAreLimitedInLengthAndCharacters) {
  Player p = player("Namer");
  // In turn: empty, a space at either end, punctuation, 25 letters, and bytes outside ASCII. The
  // accepted name below shows that inner spaces and digits are allowed.
  for (const char* bad : {"", " lead", "trail ", "x'; DROP TABLE players; --", "abcdefghijklmnopqrstuvwxy", "\xc3\xa9t\xc3\xa9"})
    EXPECT_EQ(p.send("PUT", "/v1/players/me", json{{"name", bad}}.dump()).status, 400) << bad;
  EXPECT_EQ(p.send("PUT", "/v1/players/me", json{{"name", "Zed the 2nd"}}.dump()).status, 200);
  EXPECT_EQ(p.send("GET", "/v1/players/me").body["name"], "Zed the 2nd");
}

TEST_F(Service, AchievementsKeepTheirHighestProgress) {
  Player p = player("Achiever");
  EXPECT_EQ(p.send("PUT", "/v1/achievements/first_blood", R"({"progress":40})").body["unlocked"], false);
  // The lower value is no error: the answer carries the 40 already held. 101 is refused, and the
  // list afterwards still reads 100.
  EXPECT_EQ(p.send("PUT", "/v1/achievements/first_blood", R"({"progress":20})").body["progress"], 40.0);
  EXPECT_EQ(p.send("PUT", "/v1/achievements/first_blood", R"({"progress":100})").body["unlocked"], true);
  EXPECT_EQ(p.send("PUT", "/v1/achievements/first_blood", R"({"progress":101})").status, 400);
  const json list = p.send("GET", "/v1/achievements").body["achievements"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["progress"], 100.0);
}

TEST_F(Service, SavedGamesOfTwoDevicesKeepTheLongestPlayedTime) {
  Player phone = player("Traveller");
  Player tablet;  // the same player's key in another data folder
  tablet.key = phone.key;
  tablet.port = phone.port;
  auto save = [](const Player& d, long long ticks, const std::string& text) {
    return d.send("PUT", "/v1/saves/slot1",
                  json{{"description", "Saved game"}, {"played_ticks", ticks},
                       {"data", base64(text)}}
                      .dump());
  };
  // "this" and "other" are seen from the sender: "other" means the stored save won over the one
  // just sent.
  EXPECT_EQ(save(phone, 2000, "phone progress").body["kept"], "this");
  // The tablet wrote later but had played less: the phone's version stays.
  EXPECT_EQ(save(tablet, 1000, "tablet progress").body["kept"], "other");
  Player::Answer loaded = tablet.send("GET", "/v1/saves/slot1");
  ASSERT_EQ(loaded.status, 200);
  EXPECT_EQ(loaded.body["played_ticks"], 2000);
  EXPECT_EQ(loaded.body["data"], base64("phone progress"));
  EXPECT_EQ(save(tablet, 3000, "tablet played on").body["kept"], "this");
  EXPECT_EQ(phone.send("GET", "/v1/saves/slot1").body["data"], base64("tablet played on"));
  EXPECT_EQ(phone.send("DELETE", "/v1/saves/slot1").status, 200);
  // Both devices share one key and so one slot; a delete from the phone empties it for the tablet
  // too.
  EXPECT_EQ(tablet.send("GET", "/v1/saves/slot1").status, 404);
  EXPECT_EQ(phone.send("PUT", "/v1/saves/slot1", R"({"description":"x","played_ticks":1,"data":"***"})").status, 400);
}

TEST_F(Service, HealthAndMetricsAreServed) {
  Player p;
  p.port = server_->port();
  EXPECT_EQ(p.raw("GET", "/healthz", "", {}).status, 200);
  httplib::Client c("127.0.0.1", server_->port());
  auto m = c.Get("/metrics");
  ASSERT_TRUE(m);
  // The space after each name makes the match end there, so a longer metric name with the same
  // beginning does not count.
  EXPECT_NE(m->body.find("ud_verification_queue "), std::string::npos);
  EXPECT_NE(m->body.find("ud_request_seconds_count "), std::string::npos);
}

TEST_F(Service, ConnectionsArrivingWhileTheServerIsBusyWaitForIt) {
  // Stopped, the server accepts nothing: what the kernel queues for it is all it will answer
  // without the clients' retries a second or more later.
  constexpr int kClients = 200;
  // The kernel completes handshakes for a listening socket up to its backlog even while the
  // process is stopped, so the connections counted below measure that queue.
  server_->signal(SIGSTOP);
  std::vector<int> socks;
  for (int i = 0; i < kClients; ++i) {
    // Non-blocking, so that a connect the queue has no room for does not hold up the loop.
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(server_->port()));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socks.push_back(s);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int connected = 0;
  for (int s : socks) {
    pollfd p{s, POLLOUT, 0};
    int err = 1;
    socklen_t len = sizeof err;
    // A failed connect also polls as writable, so SO_ERROR must confirm success. err starts at 1
    // so that only a value really read as 0 counts.
    if (poll(&p, 1, 0) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ++connected;
  }
  // Nothing between the stop and this line may return early, or the shared server would stay
  // stopped for the tests after this one.
  server_->signal(SIGCONT);
  EXPECT_EQ(connected, kClients);
  int answered = 0;
  const std::string ask = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  // One deadline for all the clients together, not 20 seconds each.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto left_ms = [&] {
    // Clamped at 0, because poll takes a negative timeout as waiting without end.
    return int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          give_up - std::chrono::steady_clock::now()).count()));
  };
  for (int s : socks) {
    pollfd p{s, POLLOUT, 0};
    // MSG_NOSIGNAL turns a connection closed by the server into a failed send; otherwise SIGPIPE
    // could end the test program.
    if (poll(&p, 1, left_ms()) == 1 && send(s, ask.data(), ask.size(), MSG_NOSIGNAL) == ssize_t(ask.size())) {
      char reply[64] = {};
      p = {s, POLLIN, 0};
      // At most 63 of the 64 zeroed bytes are filled, so reply always ends in a zero and can be
      // read as a string.
      if (poll(&p, 1, left_ms()) == 1 && recv(s, reply, sizeof reply - 1, 0) > 0 &&
          std::string(reply).rfind("HTTP/1.1 200", 0) == 0)
        ++answered;
    }
    close(s);
  }
  EXPECT_EQ(answered, kClients);
}

// A plain TEST, since the refusal needs neither the cluster nor the shared server. It can be seen
// only when the tests themselves run as root, hence the skip.
TEST(ServerProgram, RefusesToRunAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "not root";
  Process p = Process::start({UD_SERVER_PROGRAM}, "/tmp/ud-server-root-" + std::to_string(getpid()));
  EXPECT_EQ(p.wait(30), 1);
  EXPECT_NE(p.err().find("refusing to run as root"), std::string::npos) << p.err();
}

}  // namespace
}  // namespace ud::test
