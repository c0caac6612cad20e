// The program's window as a player first sees it, through SDL's offscreen driver on a fresh data
// folder: a picture that is not blank, with the visible buttons drawn where the layout puts them;
// a screenshot on a signal while it runs, as a driving test takes them; and no window at all
// when the English texts, which every language falls back on, cannot be read.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"
#include "support/program.h"
#include "ui/button_script.h"

using namespace ud;

namespace {

// The program on SDL's offscreen driver: no display, no sound card.
const std::vector<std::string> kOffscreen = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

class Screenshot : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    ASSERT_TRUE(std::filesystem::exists(test::program_path())) << test::program_path() << " is not built";
    dir = test::make_temp_dir("ud-e2e");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    GameFixture::TearDown();
  }
  std::string dir;
};

TEST_F(Screenshot, TheFirstScreenIsDrawnWithItsButtons) {
  const std::string shot = dir + "/first.png";
  test::Program game({"--screenshot", shot, "--at", "1.5", "--data-dir", dir + "/data"}, dir, kOffscreen);
  ASSERT_TRUE(game.started());
  ASSERT_EQ(game.wait(60), 0) << game.stderr_text();
  EXPECT_NE(game.stderr_text().find("screenshot " + shot + ": 1280x720, frame "), std::string::npos)
      << game.stderr_text();

  test::Picture p = test::load_picture(shot);
  ASSERT_EQ(p.w, 1280) << "no picture at " << shot;
  ASSERT_EQ(p.h, 720);
  EXPECT_GT(p.variance(), 100) << "the picture is (nearly) one colour";
  const uint32_t background = p.most_common();

  // The same scene headless at the same time tells where its visible buttons are.
  start_game();
  engine->run_seconds(1.5f);
  int checked = 0;
  for (SceneObject* root : engine->roots())
    for (Button_Script* b : root->get_in_children<Button_Script>()) {
      SceneObject& o = b->object();
      const Image* look = o.get<Image>();
      const UIRect* r = o.get<UIRect>();
      if (!o.live() || !look || look->color.a < 0.5f || !r) continue;
      const Vec2 centre = r->screen_rect().center();
      UIRect* top = engine->ui().hit_test(centre);
      if (!top || &top->object() != &o) continue;  // covered by something else
      ++checked;
      EXPECT_GT(test::channel_gap(p.at(centre), background), 12)
          << o.name() << " at (" << centre.x << ", " << centre.y << ") looks like the background";
    }
  EXPECT_GT(checked, 0) << "no visible button on the first screen";
}

TEST_F(Screenshot, ASignalTakesAScreenshotWhileTheGameRuns) {
  const std::string shot = dir + "/signal.png";
  test::Program game({"--screenshot", shot, "--seconds", "30", "--data-dir", dir + "/data"}, dir, kOffscreen);
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.log_shows("window: ", 30)) << game.stderr_text();
  EXPECT_FALSE(std::filesystem::exists(shot)) << "no picture before it is asked for";
  game.signal(SIGUSR1);
  ASSERT_TRUE(game.log_shows("screenshot " + shot + ": 1280x720, frame ", 30)) << game.stderr_text();
  EXPECT_EQ(test::load_picture(shot).w, 1280);
  EXPECT_EQ(game.wait(0.5), -1) << "the game goes on after the picture";
  game.signal(SIGTERM);
  EXPECT_NE(game.wait(30), -1);
}

// Every asset but the English table, which is `english` (or missing).
std::string assets_with_english(const std::string& dir, const char* english) {
  namespace fs = std::filesystem;
  const std::string root = dir + "/assets";
  fs::copy(std::string(UD_SOURCE_DIR) + "/assets", root, fs::copy_options::recursive);
  fs::remove(root + "/111_LanguageFile/en/TextData");
  if (english) std::ofstream(root + "/111_LanguageFile/en/TextData") << english;
  return root;
}

TEST_F(Screenshot, WithoutEnglishTextsTheProgramEndsAtOnceSayingWhichFile) {
  for (const char* english : {static_cast<const char*>(nullptr), "[{\"IDX\": 2.9, \"Text\": \"DAY\"}]"}) {
    SCOPED_TRACE(english ? english : "no file");
    const std::string run = test::make_temp_dir("ud-e2e-texts");
    const std::string assets = assets_with_english(run, english);
    test::Program game({"--screenshot", run + "/never.png", "--at", "1", "--assets-dir", assets, "--data-dir",
                        run + "/data"},
                       run, kOffscreen);
    ASSERT_TRUE(game.started());
    // A missing file is the assets folder's check (1), a faulty one the refused asset's stop.
    EXPECT_EQ(game.wait(60), english ? kRefusedAssetExit : 1) << game.stderr_text();
    // A missing file stops at the start-up check of the assets folder, a faulty one in the text
    // loader: one line either way, naming the file.
    EXPECT_EQ(game.log_count("cannot start: the English text table 111_LanguageFile/en/TextData") +
                  game.log_count("lacks what the game needs: 111_LanguageFile/en/TextData"),
              1)
        << game.stderr_text();
    EXPECT_EQ(game.log_count("window: "), 0) << "it stops before it opens a window";
    EXPECT_FALSE(std::filesystem::exists(run + "/never.png"));
    std::filesystem::remove_all(run);
  }
}

}  // namespace

