// A player's first minutes, end to end: the game in its window on a virtual X server, driven
// by real mouse and key events sent through the server (XTest), with a screenshot of every
// screen checked against the same scene run headless beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/device.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"
#include "support/program.h"
#include "ui/button_script.h"
#include "ui/sound_manager.h"


// Last: Xlib's macros would rename the engine's own words.
#include "support/x_driver.h"

extern char** environ;

using namespace ud;
using test::pause_for;
using test::XDriver;

namespace {

// Saved progress both the game and its headless twin start from: day 5 reached, review done.
void seed_progress(const std::string& data_dir) {
  PreferenceStore store(data_dir);
  for (auto [key, value] : {std::pair<const char*, int>{"Player_Data_Check", 1}, {"User_MAX_Day", 5},
                            {"User_Flashbang", 10}, {"User_Gun_Buy_Check_0", 1}, {"User_Review", 1},
                            {"Option_Check", 1}})
    store.set_int(key, value);
  store.set_float("Sound", 0.5f);
  store.set_float("Control", 0.5f);
  store.set_string("User_ID", "E2E");
  ASSERT_TRUE(store.flush());
}

class ClickThrough : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    dir = test::make_temp_dir("ud-xtest");
    std::filesystem::create_directories(dir + "/game-data");
    seed_progress(dir + "/game-data");
    seed_progress(data_dir);
  }
  void TearDown() override {
    GameFixture::TearDown();
    // UD_E2E_KEEP=1 keeps the screenshots to look at.
    if (std::getenv("UD_E2E_KEEP"))
      std::printf("screenshots kept in %s\n", dir.c_str());
    else
      std::filesystem::remove_all(dir);
  }

  // Starts the game in a window on `display`, in the language of `locale`. Its ads never fill,
  // as the twin's doubles never do, so both show the same screens.
  std::unique_ptr<test::Program> launch(const std::string& display, const std::string& locale) {
    auto p = std::make_unique<test::Program>(
        std::vector<std::string>{"--data-dir", dir + "/game-data", "--screenshot", dir + "/shot.png", "--seconds", "300"},
        dir, std::vector<std::string>{"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                      "UNDEAD_DAYS_ADS=fail", "LC_ALL=" + locale, "LC_MESSAGES=", "LANG=" + locale, "WAYLAND_DISPLAY="});
    return p;
  }
  // Asks the running game for a screenshot and keeps it as `name`.
  test::Picture shoot(test::Program& game, const std::string& name) {
    int before = game.log_count("screenshot " + dir + "/shot.png");
    game.signal(SIGUSR1);
    for (int i = 0; i < 300 && game.log_count("screenshot " + dir + "/shot.png") == before; ++i) pause_for(0.05);
    std::filesystem::copy_file(dir + "/shot.png", dir + "/" + name + ".png",
                               std::filesystem::copy_options::overwrite_existing);
    return test::load_picture(dir + "/" + name + ".png");
  }
  // The screen is drawn, and every button the headless twin shows on top has a look of its own
  // in the picture.
  void check_screen(const test::Picture& p, const std::string& screen) {
    SCOPED_TRACE(screen);
    ASSERT_EQ(p.w, 1280);
    ASSERT_EQ(p.h, 720);
    EXPECT_GT(p.variance(), 100) << "blank";
    const uint32_t background = p.most_common();
    int checked = 0;
    for (SceneObject* root : engine->roots())
      for (Button_Script* b : root->get_in_children<Button_Script>()) {
        SceneObject& o = b->object();
        const UIRect* r = o.get<UIRect>();
        if (!o.live() || !r) continue;
        Rect s = r->screen_rect();
        UIRect* top = engine->ui().hit_test(s.center());
        if (!top || &top->object() != &o) continue;
        ++checked;
        // Locked entries are drawn dim on purpose: a tenth of the area is enough to tell.
        EXPECT_GT(p.share_differing(s.x, s.y, s.w, s.h, background), 0.1) << o.name() << " is not drawn";
      }
    EXPECT_GT(checked, 0);
  }
  // The twin and the game take the same click.
  void click(XDriver& x, const std::string& button, double settle = 0.4) {
    SceneObject* b = engine->find(button);
    ASSERT_TRUE(b && b->live()) << button;
    x.click(test::screen_center(*b));
    tap_button(button);
    pause_for(settle);
    engine->run_seconds(static_cast<float>(settle));
  }

  std::string dir;
};

double share_changed(const test::Picture& a, const test::Picture& b, const Rect& r) {
  int total = 0, changed = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) {
      Vec2 p{static_cast<float>(x), static_cast<float>(y)};
      ++total;
      changed += test::channel_gap(a.at(p), b.at(p)) > 24 ? 1 : 0;
    }
  return total ? static_cast<double>(changed) / total : 0;
}

TEST_F(ClickThrough, MenuOptionsGunListDayPauseGiveUpAndBackInEnglishAndRussian) {
  ASSERT_TRUE(std::filesystem::exists(test::program_path()));
  test::Xvfb server("1600x900x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  std::unique_ptr<XDriver> driver;
  for (int i = 0; i < 100 && !(driver && driver->ok()); ++i, pause_for(0.1))
    driver = std::make_unique<XDriver>(server.display());
  ASSERT_TRUE(driver->ok()) << "the X server takes no connection";
  XDriver& x = *driver;
  auto app = launch(server.display(), "en_US.UTF-8");
  ASSERT_TRUE(app->started());
  ASSERT_TRUE(app->log_shows("window: ", 60)) << app->stderr_text();
  ASSERT_TRUE(x.find_window("Undead Days", 30));
  pause_for(1.0);
  start_game();
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));

  test::Picture menu = shoot(*app, "menu");
  check_screen(menu, "main menu");
  click(x, "Left_Button");
  EXPECT_EQ(app->stderr_text().find("error"), std::string::npos) << app->stderr_text();
  ASSERT_EQ(game->Player_Day->text, "4");
  test::Picture day4 = shoot(*app, "menu-day4");
  Rect day_label = game->Player_Day->object().get<UIRect>()->screen_rect();
  EXPECT_GT(share_changed(menu, day4, day_label), 0.01) << "the play day shown did not change";

  click(x, "Option_Button");
  ASSERT_EQ(state(), GAME_STATE::OPTION);
  test::Picture options = shoot(*app, "options");
  check_screen(options, "options");
  Rect slider = game->Sound_Slider->object().get<UIRect>()->screen_rect();
  Vec2 from{slider.x + slider.w * 0.5f, slider.center().y}, to{slider.x + slider.w * 0.9f, slider.center().y};
  x.drag(from, to, 6);
  test::drag(*engine, from, to, 6);
  pause_for(0.3);
  EXPECT_NEAR(game->Sound_Slider->value, 0.9f, 0.02);
  test::Picture dragged = shoot(*app, "options-dragged");
  EXPECT_GT(share_changed(options, dragged, slider), 0.02) << "the slider did not follow the finger";
  click(x, "Option_Exit_Button");

  click(x, "Tap_To_Start_Button");
  ASSERT_EQ(state(), GAME_STATE::GUN_SELECT);
  check_screen(shoot(*app, "gun-select"), "gun selection");

  click(x, "Gun_List_0", 0.8);
  ASSERT_EQ(state(), GAME_STATE::GAME_PLAY);
  test::Picture play = shoot(*app, "play");
  check_screen(play, "play");
  // The crosshair sits at the centre, in its image colour.
  Rect spot = game->Aim_Spot->get<UIRect>()->screen_rect();
  EXPECT_NEAR(spot.center().x, 640, 2);
  EXPECT_NEAR(spot.center().y, 360, 2);
  EXPECT_GT(play.share_differing(spot.x, spot.y, spot.w, spot.h, play.most_common()), 0.3) << "no crosshair";

  x.key(XK_Escape);
  test::press_back(*engine);
  pause_for(0.5);
  engine->run_seconds(0.5f);
  ASSERT_EQ(state(), GAME_STATE::GAME_PAUSE);
  check_screen(shoot(*app, "pause"), "pause");
  click(x, "GIVEUP_Button", 3.8);
  ASSERT_TRUE(game->GameOver_UI_OJ->live());
  check_screen(shoot(*app, "game-over"), "game over");
  click(x, "GameOver_Tap_Button", 0.6);
  ASSERT_EQ(state(), GAME_STATE::MAIN_MENU);
  test::Picture back = shoot(*app, "menu-again");
  check_screen(back, "main menu again");

  app->signal(SIGTERM);
  EXPECT_EQ(app->wait(60), 0) << app->stderr_text();

  // The same menu in Russian: the start button's label reads otherwise.
  auto russian = launch(server.display(), "ru_RU.UTF-8");
  ASSERT_TRUE(russian->log_shows("window: ", 60)) << russian->stderr_text();
  pause_for(1.5);
  test::Picture ru = shoot(*russian, "menu-ru");
  check_screen(ru, "main menu in Russian");
  SceneObject* start = engine->find("Tap_To_Start_Button");
  Rect label = start->children().empty() ? start->get<UIRect>()->screen_rect()
                                         : start->children().front()->get<UIRect>()->screen_rect();
  EXPECT_GT(share_changed(back, ru, label), 0.02) << "the label did not change with the language";
  russian->signal(SIGTERM);
  EXPECT_EQ(russian->wait(60), 0) << russian->stderr_text();
}

}  // namespace
