// The game's online game-services client against the real server and PostgreSQL: bot days of two
// game processes ranked on the shared board, a post kept across a run without the server, a post
// sent twice stored once, saved games of two devices of one player, the queue draining after
// PostgreSQL restarts, and the ranking view online and offline.
#include <sqlite3.h>

#include <future>

#include "bot/autoplay.h"
#include "engine/journal.h"
#include "engine/services/online/game_services_online.h"
#include "platform/version.h"
#include "server/service_fixture.h"
#include "support/app_fixture.h"
#include "support/game_fixture.h"

namespace ud::test {
namespace {

class OnlineServices : public AppFixture {
 protected:
  static void SetUpTestSuite() {
    pg_ = new PgCluster();
    ASSERT_TRUE(pg_->ok()) << Process::slurp(pg_->dir() + "/initdb.err") << Process::slurp(pg_->dir() + "/pg.log");
    server_ = new ServerProcess(*pg_);
    ASSERT_TRUE(server_->start_api()) << server_->err();
    day_ = new BotDay(bot_day(pg_->dir(), 31));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete pg_;
    delete day_;
  }
  void SetUp() override {
    AppFixture::SetUp();
    scratch_.push_back(data_dir);  // the tests move the engine to folders of their own
    ASSERT_TRUE(pg_->ok());
  }
  void TearDown() override {
    online = nullptr;
    AppFixture::TearDown();
    std::error_code ec;
    for (const std::string& d : scratch_) std::filesystem::remove_all(d, ec);
  }
  // A new folder, removed after the test.
  std::string scratch(const std::string& prefix) { return scratch_.emplace_back(make_temp_dir(prefix)); }

  static std::string url() { return "http://127.0.0.1:" + std::to_string(server_->port()); }
  // An address where nothing listens.
  static std::string dead_url() { return "http://127.0.0.1:9"; }

  // A new engine on `dir` (data_dir when empty) with the online client on `address`.
  OnlineGameServicesClient& client(const std::string& address, const std::string& dir = {}) {
    online = nullptr;
    if (!dir.empty()) data_dir = dir;
    make_engine();
    start_context();
    auto c = std::make_unique<OnlineGameServicesClient>(*engine, engine->device(), *parse_server_url(address),
                                                        OnlineBackoff{0.2, 1});
    online = c.get();
    engine->device().set_game_services_client(std::move(c));
    return *online;
  }
  // Steps frames until `done` or `seconds` of real time pass.
  bool until(const std::function<bool()>& done, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      engine->run_frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  static OnlineGameServicesClient::DayPost post_of(const BotDay& d) {
    OnlineGameServicesClient::DayPost p;
    const json j = score_post(d, "unused-id");
    p.version = j["version"];
    p.day = j["day"];
    p.kills = j["kills"];
    p.score = j["score"];
    p.start_day = 1;
    p.start_flashbangs = 10;
    p.start_guns = {0};
    p.journal = d.journal;
    return p;
  }
  static long long count(const std::string& sql, const std::string& param) {
    pqxx::connection c(pg_->conninfo());
    pqxx::work tx(c);
    return tx.exec_params(sql, param)[0][0].as<long long>();
  }
  static void verify_all() {
    ServerProcess worker(*pg_, {}, "worker");
    worker.start_worker(true);
    ASSERT_EQ(worker.wait(600), 0) << worker.err();
  }
  static json board() {
    Player anyone;
    anyone.port = server_->port();
    return anyone.raw("GET", "/v1/boards/best?limit=100", "", {}).body["entries"];
  }
  std::string text_of(const char* name) {
    SceneObject* o = engine->find(name);
    Text* t = o ? o->get<Text>() : nullptr;
    return t ? t->text : std::string("(no ") + name + ")";
  }

  OnlineGameServicesClient* online = nullptr;
  std::vector<std::string> scratch_;
  static PgCluster* pg_;
  static ServerProcess* server_;
  static BotDay* day_;
};
PgCluster* OnlineServices::pg_ = nullptr;
ServerProcess* OnlineServices::server_ = nullptr;
BotDay* OnlineServices::day_ = nullptr;

// Two game processes, each with its own data folder and so its own device key, play a bot day
// with the server set; the second first runs with the server away and sends its day at its next
// start. Both days are replayed and ranked by score.
TEST_F(OnlineServices, BotDaysOfTwoGamesAreRankedOnTheSharedBoard) {
  const std::string root = scratch("ud-online-games");
  auto game = [&](const std::string& name, const std::vector<std::string>& extra, const std::string& address) {
    const std::string dir = root + "/" + name;
    std::vector<std::string> args = {UD_GAME_PROGRAM, "--headless", "--data-dir", dir, "--server", address};
    args.insert(args.end(), extra.begin(), extra.end());
    return Process::start(args, root + "/" + name + "-" + std::to_string(extra.size()),
                          {"XDG_STATE_HOME=" + dir + "/state"});
  };
  auto day_line = [](const Process& p) {
    std::istringstream lines(p.out());
    json last = json::object();
    for (std::string line; std::getline(lines, line);)
      if (auto j = json::parse(line, nullptr, false); j.is_object() && j.contains("day")) last = j;
    return last;
  };
  Process a = game("a", {"--autoplay", "--json", "--seed", "41"}, url());
  Process b = game("b", {"--autoplay", "--json", "--seed", "42"}, dead_url());
  ASSERT_EQ(a.wait(300), 0) << a.err();
  ASSERT_EQ(b.wait(300), 0) << b.err();
  const json day_a = day_line(a), day_b = day_line(b);
  ASSERT_EQ(day_a.value("result", ""), "clear") << a.out();
  ASSERT_EQ(day_b.value("result", ""), "clear") << b.out();
  EXPECT_EQ(count("SELECT count(*) FROM scores WHERE status = $1", "pending"), 1) << "b had no server";
  // b's next start, with the server there: its queue is still in its store.
  Process b_again = game("b", {"--seconds", "1"}, url());
  ASSERT_EQ(b_again.wait(120), 0) << b_again.err();
  EXPECT_EQ(count("SELECT count(*) FROM scores WHERE status = $1", "pending"), 2);

  verify_all();
  const json entries = board();
  ASSERT_EQ(entries.size(), 2u) << entries.dump() << "\n" << a.err() << b_again.err();
  const long long sa = day_a["score"], sb = day_b["score"];
  EXPECT_EQ(entries[0]["score"].get<long long>(), std::max(sa, sb));
  EXPECT_EQ(entries[1]["score"].get<long long>(), std::min(sa, sb));
  EXPECT_NE(entries[0]["player"], entries[1]["player"]) << "each data folder has its own key";
  EXPECT_EQ(count("SELECT count(*) FROM scores WHERE status = $1", "verified"), 2);
}

// A post whose answer never came back is sent again by the copy of the device that still holds
// it: the server keeps one, and the copy's queue lets it go.
TEST_F(OnlineServices, APostSentTwiceIsStoredOnce) {
  const std::string first = scratch("ud-online-once"), copy = scratch("ud-online-copy");
  OnlineGameServicesClient& away = client(dead_url(), first);
  away.post_day(post_of(*day_));
  ASSERT_EQ(away.queued(), 1);
  engine.reset();  // the client stops; the post stays queued
  std::filesystem::copy_file(first + "/prefs.db", copy + "/prefs.db");

  OnlineGameServicesClient& sender = client(url(), first);
  ASSERT_TRUE(until([&] { return sender.queued() == 0; }));
  const std::string key = sender.user_id();
  OnlineGameServicesClient& again = client(url(), copy);
  EXPECT_EQ(again.user_id(), key);
  ASSERT_TRUE(until([&] { return again.queued() == 0; })) << "a repeat is taken, not retried for ever";
  EXPECT_EQ(count("SELECT count(*) FROM scores s JOIN players p ON p.id = s.player_id WHERE p.public_key = $1", key),
            1);
}

// A post the server refuses for good (another player's journal) leaves the queue instead of
// being sent again for ever, and what was queued after it still goes.
TEST_F(OnlineServices, APostRefusedForGoodLeavesTheQueue) {
  OnlineGameServicesClient& owner = client(url(), scratch("ud-online-owner"));
  owner.post_day(post_of(*day_));
  ASSERT_TRUE(until([&] { return owner.queued() == 0; }));
  OnlineGameServicesClient& thief = client(url(), scratch("ud-online-thief"));
  thief.post_day(post_of(*day_));
  ASSERT_TRUE(thief.set_display_name("Second Hand"));
  ASSERT_TRUE(until([&] { return thief.queued() == 0; }));
  EXPECT_EQ(count("SELECT count(*) FROM scores s JOIN players p ON p.id = s.player_id WHERE p.public_key = $1",
                  thief.user_id()),
            0);
  EXPECT_EQ(count("SELECT count(*) FROM players WHERE name = $1", "Second Hand"), 1);
}

// The device key's secret half is kept enciphered in the store and reaches neither the server's
// tables nor its log; the public half names the player there.
TEST_F(OnlineServices, TheSecretKeyStaysOnTheDeviceEnciphered) {
  const std::string dir = scratch("ud-online-key");
  OnlineGameServicesClient& c = client(url(), dir);
  ASSERT_TRUE(c.authenticated());
  ASSERT_TRUE(until([&] { return c.queued() == 0 && count("SELECT count(*) FROM players WHERE public_key = $1",
                                                         c.user_id()) == 1; }));
  const std::string secret = engine->device().protected_preferences().get_string("Game_Services_Device_Key");
  ASSERT_EQ(secret.size(), 128u);
  EXPECT_EQ(secret.substr(64), c.user_id()) << "libsodium's secret key ends with its public half";
  const std::string own_half = secret.substr(0, 64);
  EXPECT_EQ(Process::slurp(dir + "/prefs.db").find(own_half), std::string::npos);
  EXPECT_EQ(server_->err().find(own_half), std::string::npos);
  pqxx::connection db(pg_->conninfo());
  pqxx::work tx(db);
  for (const char* table : {"players", "nonces", "scores", "saved_games", "achievements"})
    EXPECT_EQ(tx.exec_params("SELECT count(*) FROM " + std::string(table) + " t WHERE strpos(t::text, $1) > 0",
                             own_half)[0][0]
                  .as<long long>(),
              0)
        << table;
}

// One player on two devices (two data folders, one key): of two versions the one played longer
// is opened on either device, whichever wrote last.
TEST_F(OnlineServices, SavedGamesOfTwoDevicesResolveByTheLongestPlayedTime) {
  const std::string phone_dir = scratch("ud-online-phone"), tablet_dir = scratch("ud-online-tablet");
  {
    OnlineGameServicesClient& phone = client(url(), phone_dir);
    ASSERT_TRUE(phone.authenticated());  // the key is made and kept
    engine.reset();
  }
  std::filesystem::copy_file(phone_dir + "/prefs.db", tablet_dir + "/prefs.db");

  auto open = [&](OnlineGameServicesClient& c) {
    std::optional<SavedGameMeta> meta;
    c.open_saved_game("slot1", SavedGameSource::CacheOrNetwork, SavedGameConflict::LongestPlayedTime,
                      [&](SavedGameStatus s, SavedGameMeta m) {
                        EXPECT_EQ(s, SavedGameStatus::Success);
                        meta = m;
                      });
    EXPECT_TRUE(until([&] { return meta.has_value(); }));
    return meta.value_or(SavedGameMeta{});
  };
  auto commit = [&](OnlineGameServicesClient& c, int64_t ticks, const std::string& text) {
    SavedGameMeta meta = open(c);
    std::optional<SavedGameMeta> kept;
    c.commit_saved_game(meta, {"Saved game", PlayedTime(ticks)}, std::vector<uint8_t>(text.begin(), text.end()),
                        [&](SavedGameStatus, SavedGameMeta m) { kept = m; });
    EXPECT_TRUE(until([&] { return kept.has_value() && c.queued() == 0; }));
    return kept.value_or(SavedGameMeta{}).played_time.count();
  };
  auto read = [&](OnlineGameServicesClient& c) {
    SavedGameMeta meta = open(c);
    std::optional<std::string> text;
    c.read_saved_game(meta, [&](SavedGameStatus, std::vector<uint8_t> b) { text = std::string(b.begin(), b.end()); });
    EXPECT_TRUE(until([&] { return text.has_value(); }));
    return text.value_or("");
  };

  EXPECT_EQ(commit(client(url(), phone_dir), 2000, "phone progress"), 2000);
  // The tablet writes later but has played less: the phone's version stays, there and here.
  OnlineGameServicesClient& tablet = client(url(), tablet_dir);
  EXPECT_EQ(commit(tablet, 1000, "tablet progress"), 2000);
  EXPECT_EQ(read(tablet), "phone progress");
  EXPECT_EQ(commit(tablet, 3000, "tablet played on"), 3000);
  // The phone's own copy is older than the server's now.
  EXPECT_EQ(read(client(url(), phone_dir)), "tablet played on");
  // Without the server the device's copy still opens.
  OnlineGameServicesClient& away = client(dead_url(), phone_dir);
  EXPECT_EQ(read(away), "tablet played on");
  // A name that cannot go into a request's path is refused at once.
  std::optional<SavedGameStatus> refused;
  away.open_saved_game("../slot1", SavedGameSource::CacheOrNetwork, SavedGameConflict::LongestPlayedTime,
                       [&](SavedGameStatus s, SavedGameMeta) { refused = s; });
  ASSERT_TRUE(until([&] { return refused.has_value(); }));
  EXPECT_EQ(*refused, SavedGameStatus::Failure);
}

// PostgreSQL goes away while a post waits: the server answers that its database is away, the
// client backs off, and once PostgreSQL is back the queue drains.
TEST_F(OnlineServices, TheQueueDrainsOncePostgresIsBack) {
  OnlineGameServicesClient& c = client(url(), scratch("ud-online-restart"));
  ASSERT_TRUE(c.authenticated());
  ASSERT_TRUE(until([&] { return c.queued() == 0; }));  // signed up
  BotDay other = bot_day(pg_->dir(), 32);
  ASSERT_EQ(other.report.value("result", ""), "clear");
  ASSERT_TRUE(pg_->stop());
  c.post_day(post_of(other));
  engine->run_frames(30);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  engine->run_frames(30);
  EXPECT_EQ(c.queued(), 1) << "kept while the database is away";
  ASSERT_TRUE(pg_->start());
  ASSERT_TRUE(until([&] { return c.queued() == 0; }, 60));
  EXPECT_EQ(count("SELECT count(*) FROM scores s JOIN players p ON p.id = s.player_id WHERE p.public_key = $1",
                  c.user_id()),
            1);
}

// The ranking view lists the shared board with the player's own row marked; without the server
// it lists the device's own scores under the note in the player's language.
TEST_F(OnlineServices, TheRankingViewShowsTheSharedBoardOrTheDeviceBoardWithTheNote) {
  const std::string dir = scratch("ud-online-view");
  {
    OnlineGameServicesClient& c = client(url(), dir);
    ASSERT_TRUE(c.set_display_name("Viewer One"));
    EXPECT_FALSE(c.set_display_name("bad name!"));
    c.post_day(post_of(bot_day(pg_->dir(), 33)));
    c.report_score("best_score", 1234, {});
    ASSERT_TRUE(until([&] { return c.queued() == 0; }));
  }
  verify_all();
  {
    OnlineGameServicesClient& c = client(url(), dir);
    c.show_leaderboards();
    engine->run_frames(1);
    ASSERT_TRUE(engine->find("GS_Leaderboard"));
    bool own_found = false;
    ASSERT_TRUE(until([&] {
      for (int i = 1; i <= 8 && !own_found; ++i)
        own_found = text_of(("GS_Leaderboard_Row_" + std::to_string(i) + "_Name").c_str()) == "Viewer One (you)";
      return own_found;
    })) << "the shared board names the player";
    EXPECT_EQ(engine->find("GS_Leaderboard_Note"), nullptr);
  }
  {
    OnlineGameServicesClient& c = client(dead_url(), dir);
    c.set_offline_note("Offline: this device's scores");
    c.show_leaderboards();
    ASSERT_TRUE(until([&] { return engine->find("GS_Leaderboard_Note") != nullptr; }));
    EXPECT_EQ(text_of("GS_Leaderboard_Note"), "Offline: this device's scores");
    EXPECT_EQ(text_of("GS_Leaderboard_Row_1_Score"), "1,234");
  }
}

}  // namespace
}  // namespace ud::test

namespace ud::test {
namespace {

class OnlineReplay : public GameFixture {};

// A session online opens the ranking view, closes it and plays a day; the day's replay as the
// server runs it (--replay with the session's start) gives the same day: the view opens there
// too instead of a sign-in prompt that would take the taps of the day.
TEST_F(OnlineReplay, ADayPlayedAfterTheRankingViewReplaysAsPlayed) {
  const std::string dir = make_temp_dir("ud-online-replay");
  struct Gone {
    std::string dir;
    ~Gone() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } gone{dir};
  const std::string path = dir + "/session.journal";
  make_engine();
  auto recorder = JournalRecorder::open(*engine, path, {std::string(program_version()), 1, true, 1.0f / 60});
  ASSERT_TRUE(recorder) << recorder.reason();
  auto c = std::make_unique<OnlineGameServicesClient>(*engine, engine->device(), *parse_server_url("http://127.0.0.1:9"));
  engine->device().set_game_services_client(std::move(c));
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  tap_button("Ranking_Button");
  frames(3);
  ASSERT_TRUE(live("GS_Leaderboard"));
  tap_button("GS_Leaderboard_Close_Button");
  frames(2);
  ASSERT_FALSE(live("GS_Leaderboard"));
  Autoplay bot(*engine, {1, true});
  while (!bot.done() && engine->frame_count() < 3600 * 60) {
    bot.before_frame();
    engine->step(1.0f / 60);
  }
  ASSERT_TRUE(bot.done());
  const DayReport played = bot.reports()[0];
  ASSERT_EQ(played.result, "clear");
  ASSERT_TRUE((*recorder)->close());

  Process replay = Process::start({UD_GAME_PROGRAM, "--headless", "--replay", path, "--data-dir", dir + "/scratch",
                                   "--start", "1,0,10,0", "--json"},
                                  dir + "/replay");
  ASSERT_EQ(replay.wait(300), 0) << replay.err();
  json last = json::object();
  std::istringstream lines(replay.out());
  for (std::string line; std::getline(lines, line);)
    if (auto j = json::parse(line, nullptr, false); j.is_object() && j.contains("day")) last = j;
  EXPECT_EQ(last.value("result", ""), "clear") << replay.out();
  EXPECT_EQ(last.value("kills", -1), played.kills);
  EXPECT_EQ(last.value("score", -1), played.score);
}

}  // namespace
}  // namespace ud::test
