// Game services as the player meets them: the ranking button's sign-in, report and leaderboard,
// a cancelled sign-in reporting nothing; the wrapper's refusals while signed out or without an
// id; and saves, each answered with its own write's outcome.
#include <gtest/gtest.h>

#include "core/link_script.h"
#include "services/gpgs.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

// The tests drive this fixture in two ways. Those that call use_local_game_services() press
// buttons and look at the GS_ objects on screen. The others start a bare context and read what the
// fake client in services recorded, where answers to requests that reach the client wait for
// deliver().
class Ranking : public test::GameFixture {};

TEST_F(Ranking, TheButtonSignsInReportsTheBestScoreAndShowsTheLeaderboard) {
  use_local_game_services();
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  // The score is set straight on the link, with no game played, so the 340 expected in row 1 can
  // come only from the report made after the sign-in.
  Link_Script::of(*engine).User_Score = 340;

  tap_button("Ranking_Button");
  frames();
  ASSERT_TRUE(live("GS_SignIn"));
  tap_button("GS_SignIn_Cancel_Button");
  frames(3);
  EXPECT_FALSE(live("GS_SignIn"));
  EXPECT_FALSE(live("GS_Leaderboard")) << "a cancelled sign-in shows nothing more";
  EXPECT_FALSE(GPGS::of(*engine).Authenticated());

  // The cancelled attempt left the player signed out, so a second press has to bring the sign-in
  // up again. Accepting it carries on to the report and the board without another press.
  tap_button("Ranking_Button");
  frames();
  tap_button("GS_SignIn_Accept_Button");
  frames(3);
  EXPECT_TRUE(GPGS::of(*engine).Authenticated());
  ASSERT_TRUE(live("GS_Leaderboard"));
  EXPECT_EQ(engine->find("GS_Leaderboard_Row_1_Score")->get<Text>()->text, "340");
  EXPECT_NE(engine->find("GS_Leaderboard_Row_1_Name")->get<Text>()->text.find("(you)"), std::string::npos);
  EXPECT_TRUE(live("GS_Popup")) << "the greeting";
  tap_button("GS_Leaderboard_Close_Button");
  frames();
  EXPECT_FALSE(live("GS_Leaderboard"));

  // Signed in, a lower best score changes nothing on the board; the view opens again at once.
  Link_Script::of(*engine).User_Score = 120;
  tap_button("Ranking_Button");
  frames(2);
  EXPECT_FALSE(live("GS_SignIn"));
  ASSERT_TRUE(live("GS_Leaderboard"));
  EXPECT_EQ(engine->find("GS_Leaderboard_Row_1_Score")->get<Text>()->text, "340");
}

// The greeting after the sign-in stands where it hides nothing of the leaderboard or of the menu
// under it, and the back key closes the leaderboard, leaving the menu as it was.
TEST_F(Ranking, TheGreetingCoversNothingAndTheBackKeyClosesTheBoard) {
  use_local_game_services();
  use_local_ads();
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  // The banner has to be showing before the layout is compared, because clear_of fails on a name
  // whose object is missing or not live.
  engine->run_seconds(1);  // the banner is up
  tap_button("Ranking_Button");
  frames();
  tap_button("GS_SignIn_Accept_Button");
  frames(3);
  ASSERT_TRUE(live("GS_Leaderboard"));
  ASSERT_TRUE(live("GS_Popup_Box"));
  // The rectangle is taken once and serves both checks, over the leaderboard and later over the
  // menu.
  const Rect greeting = engine->find("GS_Popup_Box")->get<UIRect>()->canvas_rect();
  // ASSERT_TRUE leaves just the lambda, so a missing object ends that call's remaining names while
  // the test itself goes on.
  auto clear_of = [&](const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      SceneObject* o = engine->find(name);
      ASSERT_TRUE(o && o->live()) << name;
      EXPECT_FALSE(greeting.overlaps(o->get<UIRect>()->canvas_rect())) << "the greeting covers " << name;
    }
  };
  clear_of({"GS_Leaderboard_Title", "GS_Leaderboard_Board", "GS_Leaderboard_Close_Button", "GS_Leaderboard_Row_1",
            "Ad_Banner_Strip"});
  test::press_back(*engine);
  EXPECT_FALSE(live("GS_Leaderboard"));
  EXPECT_EQ(state(), GAME_STATE::MAIN_MENU);
  ASSERT_TRUE(live("GS_Popup_Box")) << "still greeting over the menu";
  clear_of({"Title_Plate", "Top_Gold_Button", "Option_Button", "Ad_Banner_Strip"});
}

TEST_F(Ranking, TheViewOpensEvenWhenTheReportFailsAndZeroIsReported) {
  start_context();
  // The client will answer the report with a failure. The view is still expected to open, so
  // showing it must not depend on the report's success.
  services->report_answer = false;
  Link_Script& link = Link_Script::of(*engine);
  link.User_Score = 0;
  link.GPGS_Leaderboard_Record();
  EXPECT_EQ(services->sign_in_requests, 1);
  EXPECT_EQ(services->initializations, 1);
  EXPECT_EQ(services->activations, 1);
  EXPECT_FALSE(services->debug_log);
  // Until this call the sign-in is requested but unanswered. Delivering the answer sets off the
  // rest of the chain: the popup position, the report and the view.
  services->deliver();
  EXPECT_EQ(services->popup_position, PopupPosition::Top);
  ASSERT_EQ(services->scores.size(), 1u);
  EXPECT_EQ(services->scores[0].id, GPGSIds::leaderboard_score);
  // A best score of 0 is sent like any other value, not skipped as if there were nothing to
  // report.
  EXPECT_EQ(services->scores[0].value, 0);
  EXPECT_EQ(services->leaderboard_views, 1);
  // Signed in: no sign-in again, and no client set-up.
  link.GPGS_Leaderboard_Record();
  EXPECT_EQ(services->sign_in_requests, 1);
  EXPECT_EQ(services->initializations, 1);
  // The second view is counted with no further deliver(), so a signed-in player's board opens
  // within the call itself.
  EXPECT_EQ(services->leaderboard_views, 2);
}

TEST_F(Ranking, SignedOutOrWithoutAnIdTheWrapperAnswersFalseAtOnce) {
  start_context();
  std::vector<bool> answers;
  auto note = [&](bool ok) { answers.push_back(ok); };
  GPGS::of(*engine).ReportLeaderboard(GPGSIds::leaderboard_score, 5, note);
  GPGS::of(*engine).UnlockAchievement("first_day", note);
  GPGS::of(*engine).SaveGame("slot", "data", note);
  // It starts with a text so that the nullopt expected below proves the callback ran. Had it
  // started empty, a callback that was never called would pass too.
  std::optional<std::string> loaded = "untouched";
  GPGS::of(*engine).LoadGame("slot", [&](std::optional<std::string> text) { loaded = text; });
  GPGS::of(*engine).ShowLeaderboardUI();
  // Comparing the whole list checks the number of answers as well as their value: one false for
  // each of the three calls, with no deliver() in between.
  EXPECT_EQ(answers, std::vector<bool>(3, false));
  EXPECT_EQ(loaded, std::nullopt);
  EXPECT_EQ(services->leaderboard_views, 0);

  // With the player now signed in, the empty id is the one reason left for a refusal, and the
  // empty scores and progress show that nothing reached the client.
  services->signed_in = true;
  answers.clear();
  GPGS::of(*engine).ReportLeaderboard("", 5, note);
  GPGS::of(*engine).UnlockAchievement("", note);
  EXPECT_EQ(answers, std::vector<bool>(2, false)) << "at once, before any delivery";
  EXPECT_TRUE(services->scores.empty());
  EXPECT_TRUE(services->progress.empty());
}

TEST_F(Ranking, EachSaveHearsItsOwnWriteAndCarriesALongerPlayedTime) {
  start_context();
  services->signed_in = true;
  // The answers are used in the order of the writes. Both saves go to the same slot before
  // anything is delivered, so a callback shared between them, or overwritten by the later save,
  // would show up as a wrong or repeated answer.
  services->commit_answers = {SavedGameStatus::Failure, SavedGameStatus::Success};
  std::vector<bool> first, second;
  GPGS::of(*engine).SaveGame("slot", "one", [&](bool ok) { first.push_back(ok); });
  GPGS::of(*engine).SaveGame("slot", "two", [&](bool ok) { second.push_back(ok); });
  services->deliver();
  EXPECT_EQ(first, std::vector<bool>{false}) << "the first write failed";
  EXPECT_EQ(second, std::vector<bool>{true}) << "the second write succeeded, and only that is said";
  ASSERT_EQ(services->commits.size(), 2u);
  EXPECT_EQ(services->commits[0].description.rfind("Saved game at ", 0), 0u);
  // The bound is the start of 1970 counted in 100 ns ticks from year 1: 719,162 days of
  // 864,000,000,000 ticks. A count taken from 1970 would fall far below it.
  EXPECT_GT(services->commits[0].played_time.count(), 621'355'968'000'000'000) << "ticks since year 1";
  EXPECT_EQ(std::string(services->committed_data[1].begin(), services->committed_data[1].end()), "two");
  // A write a second later carries a played time a second longer.
  pass_time(1000);
  // A save may come without a callback; the write is still committed.
  GPGS::of(*engine).SaveGame("slot", "three", nullptr);
  services->deliver();
  ASSERT_EQ(services->commits.size(), 3u);
  // One second is 1,000 ms of 10,000 ticks each, hence 10,000,000.
  EXPECT_EQ((services->commits[2].played_time - services->commits[1].played_time).count(), 10'000'000);

  services->saved_bytes = {'h', 'i'};
  std::optional<std::string> text;
  GPGS::of(*engine).LoadGame("slot", [&](std::optional<std::string> t) { text = t; });
  services->deliver();
  EXPECT_EQ(text, "hi");
  // Loading and deleting both open the slot first, so this one failure stops both. The text still
  // holds "hi" from the load before, which makes the nullopt below a real answer.
  services->open_answer = SavedGameStatus::Failure;
  GPGS::of(*engine).LoadGame("slot", [&](std::optional<std::string> t) { text = t; });
  GPGS::of(*engine).DeleteGameData("slot");
  services->deliver();
  EXPECT_EQ(text, std::nullopt);
  EXPECT_TRUE(services->deleted.empty()) << "deleted only once opened";
}

}  // namespace
