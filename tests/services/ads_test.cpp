// The ads as the player meets them: rewarded videos from the result panel, the game-over panel
// and the gold panel with the gold each pays, a video left early, a failed load and no network,
// the interstitial on leaving a day, the banner over play; and the two mended paths (a video
// loaded but never shown, a failing banner's reloads).
#include <gtest/gtest.h>

#include "core/link_script.h"
#include "engine/services/local/ads_local.h"
#include "services/admob_script.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

class Ads : public test::GameFixture {
 protected:
  // Play day `day` up to its result panel, the local client answering as `mode` says.
  void clear_day(int day, AdsMode mode = AdsMode::Fill) {
    use_local_ads(mode);
    ASSERT_NO_FATAL_FAILURE(start_day(day));
    while (game->Zombie_Kill_Count < game->Zombie_Make_MAX) game->Zombie_Kill_Init(false);
    ASSERT_TRUE(run_until(GAME_STATE::GAME_CLEAR));
    for (int i = 0; i < 400 && !game->Result_UI_OJ->live(); ++i) frames();
    ASSERT_TRUE(game->Result_UI_OJ->live());
  }
  // Gives up a day of play (the game-over panel).
  void lose_day(AdsMode mode = AdsMode::Fill) {
    use_local_ads(mode);
    start_game();
    ASSERT_NO_FATAL_FAILURE(enter_day());
    tap_button("Option_Button");
    ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
    tap_button("GIVEUP_Button");
    ASSERT_TRUE(run_until(GAME_STATE::GAME_OVER));
    for (int i = 0; i < 400 && !game->GameOver_UI_OJ->live(); ++i) frames();
    ASSERT_TRUE(game->GameOver_UI_OJ->live());
  }
  // Taps `button`, waits for the video, watches it to the end or for a second, closes it.
  void watch(const std::string& button, bool to_end) {
    tap_button(button);
    EXPECT_TRUE(game->Loading_OJ->live()) << "the overlay stands while the video loads";
    for (int i = 0; i < 60 && !live("Ad_Rewarded"); ++i) frames();
    ASSERT_TRUE(live("Ad_Rewarded")) << "no video came";
    engine->run_seconds(to_end ? LocalAdsClient::kVideoSeconds + 0.1f : 1.0f);
    tap_button("Ad_Rewarded_Close_Button");
    frames(2);
    EXPECT_FALSE(live("Ad_Rewarded"));
  }
};

TEST_F(Ads, AVideoOnTheDayFourResultPaysOnceAndHidesItsButton) {
  clear_day(4);
  Link_Script& link = Link_Script::of(*engine);
  EXPECT_EQ(link.User_Play_Day, 5);
  EXPECT_EQ(game->Result_Gold_Count_Text->text, "50");
  const int gold = link.User_Gold;
  watch("AD_Button", true);
  EXPECT_EQ(link.User_Gold, gold + 100);
  EXPECT_EQ(game->Result_Gold_Count_Text->text, "150");
  EXPECT_FALSE(game->AD_Button_OJ->live()) << "the bonus is earned once per panel";
  EXPECT_FALSE(game->Loading_OJ->live());
  restart_game();
  EXPECT_EQ(Link_Script::of(*engine).User_Gold, gold + 100) << "the gold was saved";
}

// The back key while the video loads, and while it plays, leaves the player on the panel the
// video was asked from: it pays that panel's bonus once, and no overlay is left over the menu.
TEST_F(Ads, TheBackKeyWaitsForTheVideoOfTheResultPanel) {
  clear_day(4);
  Link_Script& link = Link_Script::of(*engine);
  const int gold = link.User_Gold;
  tap_button("AD_Button");
  ASSERT_TRUE(game->Loading_OJ->live());
  test::press_back(*engine);  // loading
  EXPECT_EQ(state(), GAME_STATE::GAME_CLEAR);
  for (int i = 0; i < 60 && !live("Ad_Rewarded"); ++i) frames();
  ASSERT_TRUE(live("Ad_Rewarded"));
  test::press_back(*engine);  // playing
  EXPECT_EQ(state(), GAME_STATE::GAME_CLEAR);
  engine->run_seconds(LocalAdsClient::kVideoSeconds + 0.1f);
  tap_button("Ad_Rewarded_Close_Button");
  frames(2);
  EXPECT_EQ(link.User_Gold, gold + 100) << "the day's bonus, not the free gold";
  EXPECT_EQ(game->Result_Gold_Count_Text->text, "150");
  EXPECT_FALSE(game->AD_Button_OJ->live());
  EXPECT_FALSE(game->GetGold_Popup_OJ->live());
  ASSERT_FALSE(game->Loading_OJ->live());

  test::press_back(*engine);  // now it leaves the panel
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  EXPECT_FALSE(game->Loading_OJ->live());
  EXPECT_EQ(link.User_Gold, gold + 100);
}

TEST_F(Ads, AVideoFromTheGameOverPanelOrTheGoldPanelPaysFreeGold) {
  for (bool from_game_over : {true, false}) {
    SCOPED_TRACE(from_game_over ? "game over" : "gold panel");
    if (from_game_over) {
      ASSERT_NO_FATAL_FAILURE(lose_day());
    } else {
      make_engine();
      use_local_ads();
      start_game();
      ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
      tap_button("FreeGold_Button");
      frames();
      EXPECT_EQ(engine->find("Shop_Gold_Amount")->get<Text>()->text, "x500") << "the panel says what it pays";
    }
    const int gold = Link_Script::of(*engine).User_Gold;
    watch(from_game_over ? "GameOver_FreeGold_Button" : "Shop_FreeGold_Button", true);
    EXPECT_EQ(Link_Script::of(*engine).User_Gold, gold + 500);
    EXPECT_TRUE(game->GetGold_Popup_OJ->live());
    EXPECT_EQ(game->GetGold_Popup_Text->text, "500");
    EXPECT_FALSE(game->Loading_OJ->live());
  }
}

TEST_F(Ads, AVideoLeftEarlyPaysNothingAndLeavesTheButton) {
  clear_day(4);
  const int gold = Link_Script::of(*engine).User_Gold;
  watch("AD_Button", false);
  EXPECT_EQ(Link_Script::of(*engine).User_Gold, gold);
  EXPECT_EQ(game->Result_Gold_Count_Text->text, "50");
  EXPECT_TRUE(game->AD_Button_OJ->live());
  EXPECT_FALSE(game->Loading_OJ->live());
}

TEST_F(Ads, AFailedLoadSaysSoAndNoNetworkDoesNothing) {
  clear_day(4, AdsMode::Fail);
  const int gold = Link_Script::of(*engine).User_Gold;
  tap_button("AD_Button");
  engine->run_seconds(LocalAdsClient::kLoadSeconds + 0.1f);
  EXPECT_TRUE(game->AdFail_OJ->live());
  EXPECT_FALSE(game->Loading_OJ->live()) << "no overlay is left up";
  tap_button("NotAd_Exit_Button");
  frames();
  EXPECT_FALSE(game->AdFail_OJ->live());

  network->set(false);
  tap_button("AD_Button");
  EXPECT_FALSE(game->Loading_OJ->live());
  engine->run_seconds(1);
  EXPECT_FALSE(game->Loading_OJ->live());
  EXPECT_FALSE(game->AdFail_OJ->live());
  EXPECT_FALSE(live("Ad_Rewarded"));
  EXPECT_EQ(Link_Script::of(*engine).User_Gold, gold);
  EXPECT_TRUE(game->AD_Button_OJ->live()) << "the game is as it was";
}

TEST_F(Ads, LeavingTheResultShowsTheInterstitialOverTheMenuAndATapCloses) {
  clear_day(2);
  tap_button("Result_Tap_Button");
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  ASSERT_TRUE(live("Ad_Interstitial"));
  EXPECT_TRUE(game->Title_UI_OJ->live()) << "the menu is already behind it";
  // It takes every finger: the menu's buttons under it cannot be pressed.
  EXPECT_EQ(&engine->ui().hit_test(test::screen_center(*engine->find("Tap_To_Start_Button")))->object(),
            engine->find("Ad_Interstitial"));
  tap_object(*engine->find("Ad_Interstitial"));
  frames(2);
  EXPECT_FALSE(live("Ad_Interstitial"));
  tap_button("Tap_To_Start_Button");
  EXPECT_TRUE(run_until(GAME_STATE::GUN_SELECT));
}

TEST_F(Ads, TheBannerStandsAtTheTopDuringPlayClearOfTheStatus) {
  use_local_ads();
  start_game();
  ASSERT_NO_FATAL_FAILURE(enter_day());
  engine->run_seconds(1);
  SceneObject* strip = engine->find("Ad_Banner_Strip");
  ASSERT_TRUE(strip && strip->live());
  Rect banner = strip->get<UIRect>()->canvas_rect();
  EXPECT_NEAR(banner.y + banner.h, 720, 0.5f) << "at the top";
  EXPECT_NEAR(banner.center().x, 640, 0.5f);
  for (const char* name : {"Now_Day_UI_Text", "HP_Bar_Back", "Score_Caption", "Player_Score_UI_Text",
                           "Zombies_Caption", "Zombie_Die_Count_UI_Text", "Option_Button"}) {
    SceneObject* o = engine->find(name);
    ASSERT_TRUE(o && o->live()) << name;
    EXPECT_FALSE(banner.overlaps(o->get<UIRect>()->canvas_rect())) << "the banner covers " << name;
  }
}

// With the double: the test decides what the client reports.
TEST_F(Ads, AVideoLoadedButNotShownIsShownAtOnce) {
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  // Loaded, its loaded event gone by without a show (as the client may keep one ready).
  ads->rewarded->loaded = true;
  const int loads = ads->rewarded->loads;
  tap_button("FreeGold_Button");
  frames();
  tap_button("Shop_FreeGold_Button");
  EXPECT_EQ(ads->rewarded->shows, 1);
  EXPECT_EQ(ads->rewarded->loads, loads) << "nothing to load";
  test::FakeAdsClient::raise(*ads->rewarded, AdEventKind::Closed);
  EXPECT_FALSE(game->Loading_OJ->live()) << "the overlay goes with the video";
}

TEST_F(Ads, AFailingBannerIsReloadedAfterAWaitThatGrows) {
  start_game();
  AdMob_Script& admob = AdMob_Script::of(*engine);
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  ASSERT_EQ(ads->banner->loads, 1) << "the menu loads it";
  for (float wait : {2.0f, 4.0f, 8.0f}) {
    SCOPED_TRACE(wait);
    const int loads = ads->banner->loads;
    test::FakeAdsClient::raise(*ads->banner, AdEvent{AdEventKind::FailedToLoad, "offline", {}, 0});
    EXPECT_FLOAT_EQ(admob.banner_retry_delay(), wait);
    engine->run_seconds(wait - 0.1f);
    EXPECT_EQ(ads->banner->loads, loads) << "not before the wait";
    engine->run_seconds(0.2f);
    EXPECT_EQ(ads->banner->loads, loads + 1);
  }
  test::FakeAdsClient::raise(*ads->banner, AdEventKind::Loaded);
  test::FakeAdsClient::raise(*ads->banner, AdEvent{AdEventKind::FailedToLoad, "offline", {}, 0});
  EXPECT_FLOAT_EQ(admob.banner_retry_delay(), 2.0f) << "a loaded banner starts the waits afresh";
}

TEST_F(Ads, TheWrapperMakesItsAdsOnceAndDropsOutcomesWithoutAReceiver) {
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  AdMob_Script::of(*engine).AdMob_Init();
  EXPECT_EQ(ads->banners_made, 1);
  EXPECT_EQ(ads->interstitials_made, 1);
  EXPECT_EQ(ads->banner_size.width, 320);
  EXPECT_EQ(ads->banner_size.height, 50);
  EXPECT_EQ(ads->banner_position, AdPosition::Top);
  EXPECT_EQ(ads->app_ids.size(), 1u);
  // An interstitial closing before any video has no receiver to tell, and is not kept for the
  // receiver registered after it.
  test::FakeAdsClient::raise(*ads->interstitial, AdEventKind::Closed);
  std::vector<AD_CALL_BACK_STATE> heard;
  AdMob_Script::of(*engine).AD_Receive_Delegate = [&](AD_CALL_BACK_STATE s) { heard.push_back(s); };
  frames(2);
  EXPECT_TRUE(heard.empty());
  test::FakeAdsClient::raise(*ads->interstitial, AdEventKind::Closed);
  EXPECT_EQ(heard, std::vector<AD_CALL_BACK_STATE>{AD_CALL_BACK_STATE::AD_END});
}

}  // namespace
