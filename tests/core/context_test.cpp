// The app context: start-up and its effects, language choice, drag threshold, data-version
// reset, the scene change behind the loading panel, and the device services.
#include <gtest/gtest.h>

#include "actors/alldata.h"
#include "core/link_script.h"
#include "core/save_script.h"
#include "platform/audio.h"
#include "platform/ui.h"
#include "support/app_fixture.h"
#include "support/engine_fixture.h"
#include "ui/loading_panel_script.h"
#include "ui/sound_manager.h"

using namespace ud;

namespace {

// The values the fixture hands out, such as next_language and next_dpi, take effect at the next
// start, so the tests set them first and then call restart().
class Context : public test::AppFixture {};

TEST_F(Context, LanguageFollowsTheSystemAndReplacesTheStoredOne) {
  struct Case {
    SystemLanguage system;
    int index;
  };
  // The index is both the stored number and the row in ALLDATA::Language_Kind. A system language
  // outside the table, here Other, falls back to 0.
  for (Case c : {Case{SystemLanguage::ChineseTraditional, 4}, Case{SystemLanguage::ChineseSimplified, 3},
                 Case{SystemLanguage::Other, 0}, Case{SystemLanguage::Korean, 1}, Case{SystemLanguage::Thai, 12},
                 Case{SystemLanguage::French, 8}, Case{SystemLanguage::Vietnamese, 14}}) {
    next_language = c.system;
    EXPECT_EQ(restart().Option_Language, c.index) << static_cast<int>(c.system);
    EXPECT_EQ(engine->ui().text_language(), ALLDATA::Language_Kind[static_cast<size_t>(c.index)])
        << "the window's faces follow";
  }
  // A stored Korean on a French device is French after start-up, in memory.
  SAVE_Script::of(*engine).Save_Set_Data("Language", 1);
  // Flushes the stored 1, so the French start really has a different saved language to override.
  SAVE_Script::of(*engine).Save_Data();
  next_language = SystemLanguage::French;
  Link_Script& link = restart();
  EXPECT_EQ(link.Option_Language, 8);
  EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data("Language"), 1) << "written back only at the next options save";
}

TEST_F(Context, StartUpSetsDisplayPlayDayAndVolumeBeforeTheFirstFrame) {
  Link_Script& first = start_context();
  // 12 and 0.2 differ from the first-run values 1 and 0.5, so the checks below pass only if
  // start-up read them from the store.
  first.User_MAX_Day = 12;
  first.Player_Data_Save();
  SAVE_Script::of(*engine).Save_Set_Data("Sound", 0.2f);
  SAVE_Script::of(*engine).Save_Data();
  Link_Script& link = restart();
  // No frame has run yet, which shows that the settings below come from start-up itself and not
  // from a first update.
  EXPECT_EQ(engine->frame_count(), 0u);
  EXPECT_EQ(engine->display().target_frame_rate, 60);
  EXPECT_TRUE(engine->display().never_sleep);
  EXPECT_EQ(link.User_Play_Day, 12);
  EXPECT_FLOAT_EQ(link.Option_Sound, 0.2f);
  EXPECT_FLOAT_EQ(SoundManager::of(*engine).Sound_Volume, 0.2f);
}

TEST_F(Context, AccessorUsedBeforeTheCreationHookRunsStartUpOnce) {
  struct Early : Component {
    int play_day_seen = -1;
    void on_create() override {
      // The accessor has to finish the whole start-up on demand here, or the play day would still
      // be unset when it is read.
      Link_Script& link = Link_Script::of(engine());
      play_day_seen = link.User_Play_Day;
      link.User_Play_Day = 7;  // a second start-up would put it back to 1
    }
  };
  Early* early = nullptr;
  make_engine();
  // The callback runs inside start_context, so early is set by the time the call returns.
  Link_Script& link = start_context([&](Engine& e) { early = &e.create("Early").add<Early>(); });
  EXPECT_EQ(early->play_day_seen, 1);
  EXPECT_EQ(link.User_Play_Day, 7);
}

TEST_F(Context, DragThresholdIsHalfACentimetre) {
  // Half a centimetre is dpi / 2.54 / 2 pixels, cut down to a whole number and not rounded: 160
  // gives 31.5 and so 31, 320 gives 62.99 and still 62, 480 gives 94.49 and so 94.
  for (auto [dpi, pixels] : {std::pair{160.0f, 31}, {320.0f, 62}, {480.0f, 94}}) {
    next_dpi = dpi;
    restart();
    EXPECT_EQ(engine->ui().drag_threshold(), pixels) << dpi;
  }
}

TEST_F(Context, DataVersionResetOnlyOffTheReleaseFlag) {
  Link_Script& link = start_context();
  SAVE_Script& save = SAVE_Script::of(*engine);
  // 100 differs from the 101 that the check writes, so the check has a mismatch to act on.
  save.Save_Set_Data("Test_Version", 100);
  save.Save_Data();
  link.Test_Version_Check();  // release build: untouched
  // An absent key reads as 0, so the 1 shows that the progress is still stored.
  EXPECT_EQ(save.Load_INT_Data("User_MAX_Day"), 1);
  link.Serive_ON = false;
  link.Test_Version_Check();
  EXPECT_EQ(save.Load_INT_Data("Test_Version"), 101);
  // With this flag reading 0, the next start takes the first-run path and writes the defaults
  // again.
  EXPECT_EQ(save.Load_INT_Data("Player_Data_Check"), 0);
  Link_Script& again = restart();
  EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data("Test_Version"), 101) << "flushed";
  EXPECT_EQ(again.User_Flashbang, 10) << "a first run again";
}

TEST_F(Context, DeviceServices) {
  Link_Script& link = start_context();
  EXPECT_EQ(link.Get_Device_Unique_ID(), next_device_id);
  EXPECT_EQ(link.User_ID, "A1B2C3D4E5F6");
  network->set(false);
  EXPECT_FALSE(link.Network_Connect_Check());
  link.Open_URL("https://example.org/review");
  EXPECT_EQ(urls->opened(), std::vector<std::string>{"https://example.org/review"});
  // The upper bound is exclusive: Random(0, 4) gives 0, 1, 2 or 3.
  int a = link.Random(0, 4);
  EXPECT_TRUE(a >= 0 && a < 4);
}

// The scene change: percentages that chase the load and fill to 100 %, and the loop sound kept
// for the main menu only.
class SceneChange : public test::AppFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(SceneChange, PercentagesRiseToAHundredAndTheLoopRuleHolds) {
  const std::string target = GetParam();
  make_engine();
  // Four small build steps give the load several stages to report.
  auto step = [](Engine& e) { e.create("piece"); };
  engine->register_scene(target, {step, step, step, step});
  Link_Script& link = start_context();
  SoundManager& sound = SoundManager::of(*engine);
  // Stops the test if the source is missing, since it is dereferenced again after the scene
  // change.
  ASSERT_TRUE(sound.Audio_Source_Loop && sound.Audio_Source_Loop->is_playing()) << "ambience plays from creation";
  link.Loading_Panel_View(true);
  SceneObject* panel = engine->find("Loading_Panel");
  ASSERT_NE(panel, nullptr);
  // The panel lives under the old scene's canvas and goes with it.
  Ref<Text> progress(panel->get_in_children<LOADING_Panel_Script>().front()->Progress_Text);
  link.Scene_Move(target);
  EXPECT_EQ(progress->text, "0%");
  std::vector<int> shown;
  // The limit of 600 frames, ten seconds at 60 a second, turns a change that never ends into a
  // failed assertion instead of a hang.
  for (int i = 0; i < 600 && engine->scene_name() != target; ++i) {
    engine->step(1.0f / 60);
    // The reference becomes empty once the old scene is destroyed, so the text is read only while
    // the panel lives. stoi stops at the percent sign, so "45%" gives 45.
    if (progress) shown.push_back(std::stoi(progress->text));
  }
  EXPECT_FALSE(progress) << "the old scene's panel is gone";
  ASSERT_EQ(engine->scene_name(), target);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_EQ(shown.back(), 100);
  // Together with the next check this wants values on both sides of 90, so a jump straight from 0
  // to 100 fails.
  EXPECT_GT(std::count_if(shown.begin(), shown.end(), [](int p) { return p > 0 && p < 90; }), 0);
  EXPECT_GT(std::count_if(shown.begin(), shown.end(), [](int p) { return p >= 90 && p < 100; }), 0);
  EXPECT_FLOAT_EQ(link.loading_value(), 1);
  EXPECT_EQ(sound.Audio_Source_Loop->is_playing(), target == "0_MainMenu");
  EXPECT_EQ(&Link_Script::of(*engine), &link) << "the context survives the change";
}

// One scene for each side of the loop rule: the sound goes on in the main menu and stops in the
// game.
INSTANTIATE_TEST_SUITE_P(Scenes, SceneChange, ::testing::Values("0_MainMenu", "1_GameScene"));

}  // namespace
