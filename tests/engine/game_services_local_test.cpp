// The local game-services client: the sign-in prompt accepted or cancelled, scores kept best per
// player with their time in their own table of the preference database (across a restart, and
// beside the preferences), the leaderboard view with the player's own row marked, and saved
// games where the longer played time wins.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "engine/services/local/game_services_local.h"
#include "support/app_fixture.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

// Drives the local client inside an engine built by the app fixture. client() starts an engine,
// puts a client with a stopped clock into its device and returns a reference that the test goes on
// calling. Answers come through callbacks on a later frame, so the tests make a call, run frames,
// and only then look at answers and scene objects. Calling client() again starts an engine on the
// same data folder, which is how a restart is played out; references taken before that must not be
// used afterwards.
class LocalServices : public test::AppFixture {
 protected:
  LocalGameServicesClient& client(int64_t now_ms = 1'700'000'000'000) {
    make_engine();
    start_context();
    auto c = std::make_unique<LocalGameServicesClient>(*engine, engine->device(), [now_ms] { return now_ms; });
    // Taken before the move: from then on the device owns the client and c is null.
    LocalGameServicesClient& ref = *c;
    engine->device().set_game_services_client(std::move(c));
    return ref;
  }
  bool live(const char* name) {
    // An object that was never built is not found at all, and counts as not live just like one
    // that was switched off.
    SceneObject* o = engine->find(name);
    return o && o->live();
  }
  // Signs in through the prompt, unless an earlier run's sign-in still holds.
  void sign_in(LocalGameServicesClient& c) {
    if (c.authenticated()) return;
    c.authenticate({});
    engine->run_frames(1);
    test::tap(*engine, *engine->find("GS_SignIn_Accept_Button"));
    engine->run_frames(2);
    // A failed assertion here returns from this helper only; the calling test runs on.
    ASSERT_TRUE(c.authenticated());
  }
};

TEST_F(LocalServices, TheSignInPromptIsAcceptedOrCancelled) {
  // Cancelled goes first: an accepted sign-in is kept in the data folder both rounds share, so the
  // second round would get no prompt.
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accepted" : "cancelled");
    LocalGameServicesClient& c = client();
    std::vector<bool> answers;
    c.authenticate([&](bool ok) { answers.push_back(ok); });
    c.authenticate([&](bool ok) { answers.push_back(ok); });  // while it is open: one prompt
    EXPECT_TRUE(answers.empty()) << "never inside the call";
    engine->run_frames(1);
    ASSERT_TRUE(live("GS_SignIn"));
    test::tap(*engine, *engine->find(accept ? "GS_SignIn_Accept_Button" : "GS_SignIn_Cancel_Button"));
    engine->run_frames(2);
    EXPECT_FALSE(live("GS_SignIn"));
    // Both calls get the one prompt's outcome: {false, false} when cancelled, {true, true} when
    // accepted.
    EXPECT_EQ(answers, std::vector<bool>(2, accept));
    EXPECT_EQ(c.authenticated(), accept);
    EXPECT_EQ(c.user_id(), accept ? "local-a1b2c3d4e5f6" : "");
  }
}

TEST_F(LocalServices, AScoreReportedTwiceKeepsTheBetterWithItsTimeInItsOwnTable) {
  LocalGameServicesClient& c = client(1'000);
  std::vector<bool> answers;
  auto note = [&](bool ok) { answers.push_back(ok); };
  c.report_score("best_score", 10, note);  // signed out
  sign_in(c);
  c.report_score("best_score", 100, note);
  // 80 does not beat the 100 before it, yet the answer is still true: it says the report was
  // handled, not that the score was a new best.
  c.report_score("best_score", 80, note);
  engine->run_frames(1);
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));
  // The preferences go on being saved beside the table.
  engine->device().preferences().set_int("Gold", 7);
  ASSERT_TRUE(engine->device().preferences().flush());

  auto& c2 = client(2'000);  // a restart on the same data
  sign_in(c2);
  c2.report_score("best_score", 150, {});
  // The apostrophe would end a quoted string if the name were pasted into the SQL text. The score
  // 0 must still make a row of its own.
  c2.report_score("it's a board", 0, {});  // values are bound, whatever they hold
  engine->run_frames(1);
  EXPECT_EQ(engine->device().preferences().get_int("Gold"), 7);
  // The engine goes first, so the checks below read what reached the disk and not what it holds in
  // memory.
  engine.reset();

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((data_dir + "/prefs.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT board, score, at_ms FROM leaderboard ORDER BY board", -1, &st, nullptr),
            SQLITE_OK);
  std::vector<std::tuple<std::string, int64_t, int64_t>> rows;
  // SQLite's text pointer lasts only until the next step, so each row is copied into a string at
  // once. An error also ends the loop, and then shows as missing rows in the comparison.
  while (sqlite3_step(st) == SQLITE_ROW)
    rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_int64(st, 1),
                      sqlite3_column_int64(st, 2));
  // Finalized before the close, because sqlite3_close refuses while a statement is still open.
  sqlite3_finalize(st);
  sqlite3_close(db);
  // One row per board: 150 at 2'000 has replaced 100 at 1'000, time and score together.
  EXPECT_EQ(rows, (std::vector<std::tuple<std::string, int64_t, int64_t>>{{"best_score", 150, 2'000},
                                                                          {"it's a board", 0, 2'000}}));
}

TEST_F(LocalServices, TheLeaderboardListsTheBestFirstWithThePlayersOwnMarked) {
  LocalGameServicesClient& c = client();
  // A second store on the same preferences writes other players' rows directly, since the client
  // reports for its own player. With the 300 reported below, the order is 900, 300, 50, which puts
  // the player in row 2.
  GameServicesStore others(engine->device().preferences());
  ASSERT_TRUE(others.report("best_score", "local-other1", "Player OTH1", 900, 5));
  ASSERT_TRUE(others.report("best_score", "local-other2", "Player OTH2", 50, 6));
  c.show_leaderboards();
  EXPECT_FALSE(live("GS_Leaderboard")) << "signed out: no view";
  sign_in(c);
  c.report_score("best_score", 300, {});
  c.show_leaderboards();
  engine->run_frames(1);
  ASSERT_TRUE(live("GS_Leaderboard"));
  auto text = [&](const std::string& name) { return engine->find(name)->get<Text>()->text; };
  EXPECT_EQ(text("GS_Leaderboard_Row_1_Score"), "900");
  EXPECT_EQ(text("GS_Leaderboard_Row_2_Score"), "300");
  EXPECT_EQ(text("GS_Leaderboard_Row_2_Name"), c.player_name() + " (you)");
  EXPECT_EQ(text("GS_Leaderboard_Row_3_Name"), "Player OTH2");
  EXPECT_NE(engine->find("GS_Leaderboard_Row_2")->get<Image>()->color,
            engine->find("GS_Leaderboard_Row_1")->get<Image>()->color)
      << "the player's row stands out";
  test::tap(*engine, *engine->find("GS_Leaderboard_Close_Button"));
  engine->run_frames(1);
  EXPECT_FALSE(live("GS_Leaderboard"));
}

// Accepted once, the sign-in holds at the next start without asking again; signing out forgets it.
TEST_F(LocalServices, TheSignInIsKeptAcrossARestartUntilSignOut) {
  sign_in(client());
  LocalGameServicesClient& again = client();  // a restart on the same data
  EXPECT_TRUE(again.authenticated());
  EXPECT_EQ(again.user_id(), "local-a1b2c3d4e5f6");
  std::vector<bool> answers;
  again.authenticate([&](bool ok) { answers.push_back(ok); });
  engine->run_frames(1);
  EXPECT_FALSE(live("GS_SignIn")) << "no prompt for a player already signed in";
  // The caller is still answered, though no prompt was shown.
  EXPECT_EQ(answers, std::vector<bool>{true});
  again.sign_out();
  EXPECT_FALSE(client().authenticated()) << "signed out stays signed out";
}

// With tables that cannot be opened (the data folder is a file) the view still opens, says why it
// lists nothing, and the back key closes it as the close button does.
TEST_F(LocalServices, TheLeaderboardOpensSayingWhyWhenItsTablesCannotBeUsed) {
  // Puts the real folder back even when an assertion leaves the test early. The first member
  // refers to data_dir itself, the second keeps a copy of its old value.
  struct Restore {
    std::string& dir;
    std::string kept;
    ~Restore() { dir = kept; }
  } restore{data_dir, data_dir};
  data_dir = restore.kept + "/not-a-folder";
  std::ofstream(data_dir) << "a file";
  // Capturing starts before the client exists, so an error from opening its tables is counted too.
  test::LogCapture log;
  LocalGameServicesClient& c = client();
  sign_in(c);
  c.report_score("best_score", 300, {});
  c.show_leaderboards();
  engine->run_frames(1);
  ASSERT_TRUE(live("GS_Leaderboard"));
  ASSERT_TRUE(live("GS_Leaderboard_Note"));
  EXPECT_NE(engine->find("GS_Leaderboard_Note")->get<Text>()->text.find("cannot be read"), std::string::npos);
  // Reporting a score and showing the view both need the tables, but the failure is logged once.
  EXPECT_EQ(log.count(LogLevel::Error, "game services: the tables in"), 1) << log.all();
  test::press_back(*engine);
  EXPECT_FALSE(live("GS_Leaderboard"));
}

TEST_F(LocalServices, ASavedGameKeepsTheVersionPlayedLonger) {
  LocalGameServicesClient& c = client();
  std::vector<SavedGameStatus> statuses;
  c.open_saved_game("slot", SavedGameSource::CacheOrNetwork, SavedGameConflict::LongestPlayedTime,
                    [&](SavedGameStatus s, SavedGameMeta) { statuses.push_back(s); });
  engine->run_frames(1);
  EXPECT_EQ(statuses, std::vector<SavedGameStatus>{SavedGameStatus::NotSignedIn});
  sign_in(c);
  SavedGameMeta meta;
  meta.filename = "slot";
  auto commit = [&](const char* text, int64_t played) {
    std::string s = text;
    c.commit_saved_game(meta, {std::string("at ") + text, PlayedTime(played)}, std::vector<uint8_t>(s.begin(), s.end()),
                        [&](SavedGameStatus st, SavedGameMeta) { statuses.push_back(st); });
  };
  // All three requests are made before a frame runs. The later commit has 100 played against 200,
  // so it loses and the read gives "long".
  commit("long", 200);
  commit("short", 100);
  std::string read;
  c.read_saved_game(meta, [&](SavedGameStatus, std::vector<uint8_t> b) { read.assign(b.begin(), b.end()); });
  engine->run_frames(1);
  EXPECT_EQ(read, "long");
  c.open_saved_game("slot", SavedGameSource::CacheOrNetwork, SavedGameConflict::LongestPlayedTime,
                    [&](SavedGameStatus, SavedGameMeta m) { meta = m; });
  engine->run_frames(1);
  EXPECT_TRUE(meta.exists);
  EXPECT_EQ(meta.description, "at long");
  EXPECT_EQ(meta.played_time.count(), 200);
  c.delete_saved_game(meta);
  c.read_saved_game(meta, [&](SavedGameStatus, std::vector<uint8_t> b) { read.assign(b.begin(), b.end()); });
  engine->run_frames(1);
  // read still held "long" from before, so the empty result proves that the callback ran and
  // brought no bytes.
  EXPECT_EQ(read, "");
}

}  // namespace
