// The sound card output through SDL: what the mixer renders reaches the device (SDL's disk
// driver writes it to a file), and a machine with no sound device plays on silently.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/backend/sdl/audio_sdl.h"
#include "platform/audio.h"
#include "support/app_fixture.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

class SdlAudio : public ::testing::Test {
 protected:
  void SetUp() override { dir = test::make_temp_dir("ud-audio"); }
  void TearDown() override {
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::filesystem::remove_all(dir);
  }
  std::string dir;
};

TEST_F(SdlAudio, TheDeviceGetsTheMixedVoicesAsFloatStereo) {
  const std::string file = dir + "/out.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  Engine engine;
  // A constant mono clip at 22.05 kHz, looping at half volume: every output sample is 0.2.
  auto clip = AudioClip::from_samples("dc", 22050, 1, std::vector<float>(2205, 0.4f));
  auto& source = engine.create("Speaker").add<AudioSource>();
  source.clip = clip;
  source.loop = true;
  source.volume = 0.5f;
  source.play();
  auto output = std::make_unique<SdlAudioOutput>();
  SdlAudioOutput& out = *output;
  ASSERT_TRUE(engine.mixer().set_output(std::move(output)).ok());
  EXPECT_EQ(engine.mixer().output().name(), "sdl");
  EXPECT_TRUE(out.rate() == 44100 || out.rate() == 48000) << out.rate();
  auto size = [&] {
    std::error_code ec;
    auto n = std::filesystem::file_size(file, ec);
    return ec ? 0 : n;
  };
  for (int i = 0; i < 400 && size() < 64 * 1024; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  engine.mixer().set_output(nullptr);  // closes (and frees) the device: the file is complete

  std::ifstream in(file, std::ios::binary);
  std::vector<float> samples(size() / sizeof(float));
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  ASSERT_EQ(samples.size() % 2, 0u) << "stereo frames";
  // SDL opens the device paused and writes silence until it is started: on a busy machine a
  // buffer or more of it comes first. From the first sound on, every sample is ours.
  size_t first = 0;
  while (first < samples.size() && samples[first] == 0.0f) ++first;
  ASSERT_GE(samples.size() - first, 4096u) << first << " silent samples";
  int wrong = 0;
  for (size_t i = first; i < samples.size(); ++i) wrong += std::abs(samples[i] - 0.2f) > 1e-4f;
  EXPECT_EQ(wrong, 0) << "of " << samples.size() - first << " samples";
}

TEST_F(SdlAudio, NoSoundDeviceMeansSilenceWithOneLogLine) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Engine engine;
  test::LogCapture log;
  Status s = engine.mixer().set_output(std::make_unique<SdlAudioOutput>());
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.reason().find("audio"), std::string::npos) << s.reason();
  EXPECT_EQ(engine.mixer().output().name(), "discard");
  EXPECT_EQ(log.lines().size(), 1u) << log.all();
  // The game goes on: voices still advance as real state.
  auto& source = engine.create("Speaker").add<AudioSource>();
  source.clip = AudioClip::from_samples("beep", 1000, 1, std::vector<float>(100, 0.5f));
  source.play();
  engine.run_frames(3);
  EXPECT_TRUE(source.is_playing());
  engine.run_frames(4);
  EXPECT_FALSE(source.is_playing()) << "a 0.1 s clip ended after 7 frames";
}

}  // namespace
