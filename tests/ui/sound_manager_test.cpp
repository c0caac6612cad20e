// The sound player: one-shots that overlap and switch looping off, loops, -1 that touches
// nothing, faulty indices logged once, volume (the saved one heard from start-up on), its
// template with the game's own sound files, a new player for every engine, and Sound_Event on
// an object's own source.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "core/save_script.h"
#include "engine/backend/sdl/audio_sdl.h"
#include "support/app_fixture.h"
#include "ui/sound_event.h"
#include "ui/ui_fixture.h"

using namespace ud;
using test::tone;

namespace {

// A player made by hand with clips of known lengths: 0.5 s, 2 s, and an empty place.
class Player : public ::testing::Test {
 protected:
  // Index 0 and 1 hold clips, 2 is in range but null, and 3 and up or below -1 is outside, so each
  // way an index can fail has a value to test. The tests call this player directly rather than
  // through SoundManager::i().
  Player() {
    SceneObject& o = engine.create("Player");
    source = &o.add<AudioSource>();
    player = &o.add<SoundManager>();
    player->Audio_Clip = {tone(0.5, "short"), tone(2, "long"), nullptr};
  }
  Engine engine;
  AudioSource* source = nullptr;
  SoundManager* player = nullptr;
};

// Each setting differs from what a real play would leave behind: clip "tone" is not in Audio_Clip,
// loop is on, and 0.3 is not the player's 0.8. Any write by either call would therefore show, and
// a voice count still at 1 means nothing was started or stopped.
TEST_F(Player, MinusOneLeavesTheSourceExactlyAsItWas) {
  source->clip = tone(1);
  source->loop = true;
  source->volume = 0.3f;
  source->play();
  player->Sound_Volume = 0.8f;
  test::LogCapture logs;
  player->Sound_One_Play(source, -1);
  player->Sound_Loop_Play(source, -1);
  EXPECT_TRUE(source->loop);
  EXPECT_FLOAT_EQ(source->volume, 0.3f);
  EXPECT_EQ(source->voice_count(), 1);
  EXPECT_EQ(source->clip->name(), "tone");
  EXPECT_TRUE(logs.lines().empty()) << logs.all();
}

// Timeline: the 0.5 s loop starts at 0 and wraps at 0.5. The 2 s one-shot joins at 0.8, when the
// loop is 0.3 s into its second pass. At 1.1 the loop's voice has ended, and the one-shot runs on
// until 2.8.
TEST_F(Player, OneShotAfterALoopSwitchesLoopingOffSoTheLoopEndsAtItsNextEnd) {
  player->Sound_Volume = 0.5f;
  player->Sound_Loop_Play(source, 0);
  EXPECT_TRUE(source->loop);
  EXPECT_FLOAT_EQ(source->volume, 0.5f);
  EXPECT_EQ(source->clip, player->Audio_Clip[0]);
  engine.run_seconds(0.8f);  // wrapped once: still looping
  EXPECT_EQ(source->voice_count(), 1);

  player->Sound_Volume = 0.2f;
  player->Sound_One_Play(source, 1);
  EXPECT_FALSE(source->loop);
  EXPECT_FLOAT_EQ(source->volume, 0.2f);
  // The one-shot adds a voice and does not replace the looping one, which is still finishing its
  // pass.
  EXPECT_EQ(source->voice_count(), 2);
  engine.run_seconds(0.3f);  // the loop's clip reaches its end at 1.0 s and stops there
  EXPECT_EQ(source->voice_count(), 1);
  // This reaches 3.1 s, past the one-shot's end at 2.8, so the source must be quiet.
  engine.run_seconds(2);
  EXPECT_FALSE(source->is_playing());
}

// The clicks sound from 0 to 0.5 s and from 0.2 to 0.7 s. The last check falls at 0.55 s, when
// only the second is left.
TEST_F(Player, TwoClicksInQuickSuccessionBothSound) {
  player->Sound_One_Play(source, 0);
  engine.run_seconds(0.2f);
  player->Sound_One_Play(source, 0);
  EXPECT_EQ(source->voice_count(), 2);  // the second did not cut the first
  engine.run_seconds(0.35f);
  EXPECT_EQ(source->voice_count(), 1);  // each ends at its own length
}

TEST_F(Player, IndexWithNoClipIsLoggedOncePerIndexAndTouchesNothing) {
  source->loop = true;
  source->volume = 0.4f;
  test::LogCapture logs;
  // Index 3 comes back after others have failed, so remembering just the last faulty index would
  // log it again. Every index also goes through both methods, which must share that memory: twelve
  // calls, three lines.
  for (int index : {3, 3, -2, 2, 2, 3}) {
    player->Sound_One_Play(source, index);
    player->Sound_Loop_Play(source, index);
  }
  EXPECT_EQ(logs.count(LogLevel::Error, "sound index 3 is outside"), 1) << logs.all();
  EXPECT_EQ(logs.count(LogLevel::Error, "sound index -2 is outside"), 1) << logs.all();
  EXPECT_EQ(logs.count(LogLevel::Error, "sound index 2 holds no clip"), 1) << logs.all();
  EXPECT_EQ(logs.lines().size(), 3u) << logs.all();
  EXPECT_FALSE(source->is_playing());
  EXPECT_TRUE(source->loop);
  EXPECT_FLOAT_EQ(source->volume, 0.4f);

  // Index 0 has a clip, so the null source is the only thing wrong. The two calls together add a
  // single line.
  player->Sound_One_Play(nullptr, 0);
  player->Sound_Stop_Play(nullptr);
  EXPECT_EQ(logs.count(LogLevel::Error, "no audio source"), 1) << logs.all();
}

// The player as the game has it: from its template, with assets/sounds/.
using Template = test::UiScene;

TEST_F(Template, PlayerHoldsEverySoundInOrderAndItsLoopSourcePlaysTheAmbienceFromCreation) {
  test::LogCapture logs;
  SoundManager& player = SoundManager::of(engine);
  EXPECT_EQ(&SoundManager::of(engine), &player);
  EXPECT_TRUE(logs.lines().empty()) << logs.all();
  ASSERT_EQ(player.Audio_Clip.size(), static_cast<size_t>(sound::kCount));
  for (int i = 0; i < sound::kCount; ++i) {
    ASSERT_NE(player.Audio_Clip[i], nullptr) << i;
    EXPECT_EQ(player.Audio_Clip[i]->name(), "sounds/" + std::string(sound::kFiles[i]) + ".wav");
  }
  AudioSource& loop = *player.Audio_Source_Loop;
  AudioSource& effect = *player.Audio_Source_Effect;
  ASSERT_NE(&loop, &effect);
  EXPECT_TRUE(loop.is_playing());  // before any frame
  EXPECT_TRUE(loop.loop);
  EXPECT_EQ(loop.clip, player.Audio_Clip[sound::kMenuAmbience]);
  EXPECT_FALSE(effect.is_playing());
  EXPECT_FLOAT_EQ(player.Sound_Volume, 1.0f);

  // It survives a scene change and the ambience keeps looping past its length.
  engine.register_scene("Other", {[](Engine& e) { e.create("Something"); }});
  ASSERT_TRUE(engine.load_scene("Other").ok());
  engine.run_seconds(loop.clip->length() + 0.5);
  EXPECT_EQ(&SoundManager::of(engine), &player);
  EXPECT_TRUE(loop.is_playing());
  EXPECT_EQ(engine.find("Canvas"), nullptr);  // the old scene did go
}

TEST_F(Template, OptionsVolumeReachesBothSourcesAtOnce) {
  SoundManager& player = SoundManager::of(engine);
  player.Sound_Volume = 0.7f;
  player.Sound_Volume_Init(player.Audio_Source_Effect);
  player.Sound_Volume_Init(player.Audio_Source_Loop);
  EXPECT_FLOAT_EQ(player.Audio_Source_Effect->volume, 0.7f);
  EXPECT_FLOAT_EQ(player.Audio_Source_Loop->volume, 0.7f);
  player.Sound_Stop_Play(player.Audio_Source_Loop);
  EXPECT_FALSE(player.Audio_Source_Loop->is_playing());
}

// The gain the mixer gives the only voice playing, `clip` from its start: one buffer rendered at
// the clip's own rate and channels, set against the clip's samples.
float heard_gain(Engine& engine, const AudioClip& clip) {
  // Using the clip's own rate and channel count makes output sample i match clip sample i. The
  // clip must hold at least 2048 frames, since its samples are read up to the size of the buffer.
  const int frames = 2048;
  std::vector<float> out(static_cast<size_t>(frames) * static_cast<size_t>(clip.channels()));
  engine.mixer().mix(out.data(), frames, clip.channels(), clip.sample_rate());
  // If the output is the clip times g, then along is g times own and the quotient is g. Samples
  // 0.5 and -0.5 heard as 0.1 and -0.1 give 0.1 / 0.5 = 0.2. The clip needs some sound in these
  // frames, or own is zero.
  double along = 0, own = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    along += static_cast<double>(out[i]) * clip.samples()[i];
    own += static_cast<double>(clip.samples()[i]) * clip.samples()[i];
  }
  return static_cast<float>(along / own);
}

class StartUp : public test::AppFixture {};

TEST_F(StartUp, TheAmbienceIsHeardAtTheSavedVolumeFromTheFirstFrame) {
  struct Case {
    const char* what;
    float saved;  // < 0: nothing saved yet
    float heard;
  };
  // The new install comes first, on the fixture's empty store; the others write to it.
  for (Case c : {Case{"a new install", -1, 0.5f}, Case{"a saved volume", 0.2f, 0.2f}, Case{"muted", 0, 0}}) {
    SCOPED_TRACE(c.what);
    if (c.saved >= 0) {
      SAVE_Script::of(*engine).Save_Set_Data("Sound", c.saved);
      SAVE_Script::of(*engine).Save_Data();
    }
    restart();
    engine->step(1.0f / 60);
    SoundManager& player = SoundManager::of(*engine);
    AudioSource& loop = *player.Audio_Source_Loop;
    ASSERT_TRUE(loop.is_playing());
    ASSERT_EQ(engine->mixer().voice_count(), 1) << "the ambience alone";
    EXPECT_NEAR(heard_gain(*engine, *loop.clip), c.heard, 1e-4f);
    EXPECT_FLOAT_EQ(player.Audio_Source_Effect->volume, c.heard) << "the clicks' source too";
  }
}

// What the sound card gets from start-up on, recorded by SDL's disk driver running flat out: a
// saved volume of 0 is silent from the first buffer, and a saved 0.5 is heard (so the recording
// does hold the game's sound).
TEST_F(StartUp, ASavedVolumeOfZeroIsSilentOnTheSoundCardFromTheFirstBuffer) {
  const std::string file = data_dir + "/out.raw";
  struct DiskAudio {
    explicit DiskAudio(const std::string& file) {
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
      setenv("SDL_DISKAUDIODELAY", "0", 1);
    }
    ~DiskAudio() {
      unsetenv("SDL_DISKAUDIOFILE");
      unsetenv("SDL_DISKAUDIODELAY");
      setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
  } disk(file);
  // The output's thread races the start-up: silence is asked of three starts, not one.
  for (float saved : {0.0f, 0.0f, 0.0f, 0.5f}) {
    SCOPED_TRACE(saved);
    restart();
    SAVE_Script::of(*engine).Save_Set_Data("Sound", saved);
    SAVE_Script::of(*engine).Save_Data();
    make_engine();
    ASSERT_TRUE(engine->mixer().set_output(std::make_unique<SdlAudioOutput>()).ok());
    start_context();
    engine->run_frames(3);
    // The frames take no real time; the card plays on meanwhile, past the start-up's buffers.
    auto size = [&] {
      std::error_code ec;
      auto n = std::filesystem::file_size(file, ec);
      return ec ? 0 : n;
    };
    const auto started = size();
    for (int i = 0; i < 400 && size() < started + 64 * 1024; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    engine->mixer().set_output(nullptr);  // the file is complete

    std::ifstream in(file, std::ios::binary);
    std::vector<float> samples(size() / sizeof(float));
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    size_t loud = 0, first = samples.size();
    for (size_t i = 0; i < samples.size(); ++i)
      if (std::abs(samples[i]) > 1e-6f) {
        ++loud;
        first = std::min(first, i);
      }
    if (saved == 0)
      EXPECT_EQ(loud, 0u) << "heard from sample " << first << " of " << samples.size();
    else
      EXPECT_GT(loud, 0u) << "nothing recorded of " << samples.size() << " samples";
  }
}

TEST(SoundPlayerTemplate, MissingFilesAreLoggedAndKeepTheirPlaceSoTheOrderStays) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(UD_BINARY_DIR) / "ui_sound_manager_assets";
  fs::remove_all(dir);
  fs::create_directories(dir / "sounds");
  fs::copy_file(fs::path(UD_SOURCE_DIR) / "assets/sounds/click.wav", dir / "sounds/click.wav");
  std::ofstream(dir / "sounds/coin.wav") << "not a wave file";

  test::LogCapture logs;
  EngineConfig config;
  config.assets_dir = dir.string();
  Engine engine(config);
  content::register_common_templates(engine);
  SoundManager& player = SoundManager::of(engine);

  ASSERT_EQ(player.Audio_Clip.size(), static_cast<size_t>(sound::kCount));
  EXPECT_NE(player.Audio_Clip[sound::kClick], nullptr);
  EXPECT_EQ(player.Audio_Clip[sound::kCoin], nullptr);
  EXPECT_EQ(player.Audio_Clip[sound::kMenuAmbience], nullptr);
  EXPECT_EQ(logs.count(LogLevel::Error, "sounds/reload.wav"), 1) << logs.all();
  EXPECT_EQ(logs.count(LogLevel::Error, "sounds/coin.wav"), 1) << logs.all();
  EXPECT_EQ(logs.count(LogLevel::Error, "sound player:"), sound::kCount - 1) << logs.all();
  EXPECT_FALSE(player.Audio_Source_Loop->is_playing());

  player.Sound_One_Play(player.Audio_Source_Effect, sound::kClick);
  player.Sound_One_Play(player.Audio_Source_Effect, sound::kCoin);
  player.Sound_One_Play(player.Audio_Source_Effect, sound::kCoin);
  EXPECT_EQ(player.Audio_Source_Effect->voice_count(), 1);
  EXPECT_EQ(logs.count(LogLevel::Error, "sound index 13 holds no clip"), 1) << logs.all();
  fs::remove_all(dir);
}

TEST(SoundPlayerTemplate, EveryEngineGetsItsOwnPlayer) {
  std::optional<Engine> engine;  // the second engine takes the first one's place in memory
  engine.emplace();
  content::register_common_templates(*engine);
  EXPECT_EQ(&SoundManager::of(*engine).engine(), &*engine);
  engine.reset();
  engine.emplace();
  content::register_common_templates(*engine);
  SoundManager& player = SoundManager::of(*engine);
  EXPECT_EQ(engine->find("SoundManager"), &player.object());
  EXPECT_TRUE(player.Audio_Source_Loop->is_playing());
}

TEST(SoundPlayerTemplate, WithoutATemplateThePlayerIsSilentAndSaysSo) {
  Engine engine;
  test::LogCapture logs;
  SoundManager& player = SoundManager::of(engine);
  EXPECT_GE(logs.count(LogLevel::Error, "100_Common_Prefab/SoundManager"), 1) << logs.all();
  player.Sound_One_Play(player.Audio_Source_Effect, sound::kClick);
  EXPECT_EQ(logs.count(LogLevel::Error, "no audio source"), 1) << logs.all();
}

TEST_F(Template, SoundEventPlaysOnItsOwnSourceAtThePlayersVolumeAlsoFromClipEvents) {
  SoundManager::of(engine).Sound_Volume = 0.6f;
  SceneObject& zombie = engine.create("Zombie");
  auto& own = zombie.add<AudioSource>();
  auto& events = zombie.add<Sound_Event>();
  EXPECT_EQ(events.Audio_Source, &own);

  events.Sound_One_Play(sound::kZombieGroan);
  EXPECT_EQ(own.voice_count(), 1);
  EXPECT_FLOAT_EQ(own.volume, 0.6f);
  EXPECT_FALSE(SoundManager::of(engine).Audio_Source_Effect->is_playing());

  engine.send_message(zombie, "Sound_One_Play", std::to_string(sound::kZombieBite));
  EXPECT_EQ(own.voice_count(), 2);
  engine.send_message(zombie, "Sound_Loop_Play", std::to_string(sound::kMenuAmbience));
  EXPECT_TRUE(own.loop);
  EXPECT_EQ(own.clip, SoundManager::of(engine).Audio_Clip[sound::kMenuAmbience]);

  test::LogCapture logs;
  engine.send_message(zombie, "Sound_One_Play", "groan");
  EXPECT_EQ(logs.count(LogLevel::Error, "\"groan\" is not a sound index"), 1) << logs.all();
  engine.create("Mute").add<Sound_Event>();
  EXPECT_EQ(logs.count(LogLevel::Error, "has no audio source"), 1) << logs.all();
}

}  // namespace
