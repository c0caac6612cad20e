// Tests of the audio: voices that play, overlap, loop and end by real time, sources that stop
// with their object, WAV decoding, the mixed output, and the game's own sound files.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"

namespace {

// A mono clip of `seconds` at 100 Hz, so lengths are exact frame counts.
std::shared_ptr<ud::AudioClip> tone(double seconds, std::string name = "tone") {
  // Rounding rather than truncating keeps a product that lands just under a whole number from
  // losing a frame: 0.3 s gives exactly 30 samples.
  std::vector<float> s(static_cast<size_t>(std::lround(seconds * 100)));
  for (size_t i = 0; i < s.size(); ++i) s[i] = std::sin(static_cast<float>(i) * 0.7f) * 0.8f;
  return ud::AudioClip::from_samples(name, 100, 1, std::move(s));
}

// Each test gets its own engine and mixer, so source and voice counts start from zero. The game's
// time moves only when a test steps the engine or advances the mixer.
class AudioTest : public ::testing::Test {
 protected:
  // Makes a new object on each call and does not start it. The clip may be null for a source that
  // only plays one-shots. The engine owns the result, so the reference must not be used once the
  // object is destroyed.
  ud::AudioSource& source(std::shared_ptr<ud::AudioClip> clip, bool loop = false) {
    auto& o = engine.create("src");
    auto& s = o.add<ud::AudioSource>();
    s.clip = std::move(clip);
    s.loop = loop;
    return s;
  }
  ud::Engine engine;
};

TEST_F(AudioTest, ClipPlaysForItsRealLength) {
  auto& s = source(tone(0.3));
  s.play();
  engine.run_seconds(0.2f);
  EXPECT_TRUE(s.is_playing());
  EXPECT_NEAR(s.playback_time(), 0.2, 1e-3);
  // The two runs add up to 0.4 s, past the clip's 0.3 s, so the voice has ended by itself.
  engine.run_seconds(0.2f);
  EXPECT_FALSE(s.is_playing());
  EXPECT_EQ(s.voice_count(), 0);
  // With no main voice left the time reads 0, not the clip's length.
  EXPECT_EQ(s.playback_time(), 0);
}

TEST_F(AudioTest, OneShotsOverlapAndEndAtTheirOwnLengths) {
  auto& s = source(nullptr, /*loop=*/true);  // loop must not hold a one-shot
  s.play_one_shot(tone(0.2));
  s.play_one_shot(tone(0.5));
  EXPECT_EQ(s.voice_count(), 2);
  // 0.3 s is past the first clip's 0.2 s but short of the second's 0.5 s; the next 0.3 s passes
  // that too.
  engine.mixer().advance(0.3f);
  EXPECT_EQ(s.voice_count(), 1);
  engine.mixer().advance(0.3f);
  EXPECT_EQ(s.voice_count(), 0);
  EXPECT_FALSE(s.is_playing());
}

TEST_F(AudioTest, PlayRestartsTheMainVoiceAndLeavesOneShots) {
  auto& s = source(tone(1.0));
  s.play();
  s.play_one_shot(tone(0.5));
  // Leaves the main voice at 0.4 s and the one-shot with 0.1 s to go, so the two can be told apart
  // after the restart.
  engine.mixer().advance(0.4f);
  s.play();
  // Still two voices, not three: play() replaces the main voice instead of adding another.
  EXPECT_EQ(s.voice_count(), 2);
  EXPECT_EQ(s.playback_time(), 0);
  engine.mixer().advance(0.2f);  // the one-shot ends at its own 0.5 s
  EXPECT_EQ(s.voice_count(), 1);
  EXPECT_NEAR(s.playback_time(), 0.2, 1e-6);
  s.play_one_shot(tone(0.5));
  // stop() ends the one-shot along with the main voice, unlike play(), which leaves one-shots
  // alone.
  s.stop();
  EXPECT_EQ(s.voice_count(), 0);
}

TEST_F(AudioTest, LoopGoesOnAndEndsAtTheNextEndOnceSwitchedOff) {
  auto& s = source(tone(0.3), /*loop=*/true);
  s.play();
  engine.run_seconds(1.0f);  // past three lengths
  ASSERT_TRUE(s.is_playing());
  // 1.0 s is three whole lengths of 0.3 s plus 0.1 s into the fourth pass.
  EXPECT_NEAR(s.playback_time(), 0.1, 1e-3);
  // The flag is read while the voice runs, not fixed by play(). From 0.1 s the voice goes to 0.25
  // s, still inside the pass, and the next 0.1 s carries it over the end at 0.3 s, where it now
  // stops.
  s.loop = false;
  engine.mixer().advance(0.15f);
  EXPECT_TRUE(s.is_playing());
  EXPECT_NEAR(s.playback_time(), 0.25, 1e-3);
  engine.mixer().advance(0.1f);
  EXPECT_FALSE(s.is_playing());
}

TEST_F(AudioTest, SourceStopsWhenItsObjectIsNotLiveOrItIsDisabled) {
  auto& s = source(tone(1.0), true);
  std::vector<std::string> warnings;
  // The sink writes to a local vector by reference, so the old sink has to be put back before this
  // test returns; otherwise a later warning would write to a vector that is gone.
  auto old = ud::set_log_sink([&](ud::LogLevel l, std::string_view m) {
    if (l == ud::LogLevel::Warning) warnings.emplace_back(m);
  });
  s.play();
  s.object().set_active(false);
  EXPECT_FALSE(s.is_playing());
  s.play();  // a hidden source stays silent, and says why
  EXPECT_FALSE(s.is_playing());
  // The one warning comes from the refused play(); stopping a voice by hiding its object logs
  // none.
  EXPECT_EQ(warnings.size(), 1u);
  s.object().set_active(true);
  EXPECT_FALSE(s.is_playing());  // showing it again does not resume it

  s.play();
  s.set_enabled(false);
  EXPECT_FALSE(s.is_playing());
  ud::set_log_sink(old);

  // Stopped and disabled, the source still counts as registered with the mixer; only the end of
  // its object takes it out.
  EXPECT_EQ(engine.mixer().source_count(), 1);
  s.object().destroy();
  // The count is read after a step, by which time the destroyed object's source has left the
  // mixer. From here on s must not be used.
  engine.step(1.0f / 60);
  EXPECT_EQ(engine.mixer().source_count(), 0);
}

TEST_F(AudioTest, PlayOnCreateStartsWhenCreatedOrFirstShown) {
  auto& parent = engine.create("parent");
  auto& shown = engine.create("shown");
  auto& hidden = engine.create("hidden", &parent);
  // Only the parent is switched off. The child is hidden through it, which must hold back its
  // start just as well.
  parent.set_active(false);
  ud::AudioSource* a;
  ud::AudioSource* b;
  {
    // The hooks run when this block ends, so the clip and both flags must be set inside it. Set
    // later, play_on_create would be looked at too late for the source that is already shown.
    ud::Engine::Build build(engine);  // configured before its hooks run, as a template is
    a = &shown.add<ud::AudioSource>();
    b = &hidden.add<ud::AudioSource>();
    for (auto* s : {a, b}) {
      s->clip = tone(1.0);
      s->loop = true;
      s->play_on_create = true;
    }
  }
  EXPECT_TRUE(a->is_playing());
  EXPECT_FALSE(b->is_playing());
  parent.set_active(true);
  EXPECT_TRUE(b->is_playing());
}

// A neighbour that plays the source from its own creation hook.
struct Starter : ud::Component {
  // Must be set before the Build block ends, since on_create() uses it without a null check.
  ud::AudioSource* source = nullptr;
  void on_create() override { source->play(); }
};

TEST_F(AudioTest, PlaysWhenStartedBeforeItsOwnCreationHook) {
  auto& o = engine.create("player");
  ud::AudioSource* s;
  {
    ud::Engine::Build build(engine);
    auto& starter = o.add<Starter>();  // its hook runs first
    s = &o.add<ud::AudioSource>();
    s->clip = tone(1.0);
    starter.source = s;
  }
  EXPECT_TRUE(s->is_playing());
  // Playing ahead of its own hook and then running that hook must register the source once, not
  // twice.
  EXPECT_EQ(engine.mixer().source_count(), 1);

  o.remove(*s);  // a removed source stays silent
  s->play();
  EXPECT_FALSE(s->is_playing());
  EXPECT_EQ(engine.mixer().source_count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Mixed output

TEST_F(AudioTest, MixGivesTheSamplesTimesTheVolume) {
  // The two renders below ask for 40 + 30 = 70 frames of a 64-frame clip, so the last 6 must be
  // silent. Clip and output share one rate, so no sample is interpolated and the values can be
  // compared closely.
  std::vector<float> samples(64);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.9f * std::sin(0.3f * static_cast<float>(i));
  auto clip = ud::AudioClip::from_samples("ramp", 44100, 1, samples);
  auto& s = source(clip);
  s.volume = 0.5f;
  s.play();

  std::vector<float> out(40);
  engine.mixer().mix(out.data(), 40, 1, 44100);
  std::vector<float> rest(2 * 30);  // the render goes on where it stopped, in stereo now
  engine.mixer().mix(rest.data(), 30, 2, 44100);
  for (size_t i = 0; i < 40; ++i) EXPECT_FLOAT_EQ(out[i], samples[i] * 0.5f) << i;
  for (size_t f = 0; f < 30; ++f) {
    float want = f + 40 < 64 ? samples[f + 40] * 0.5f : 0.0f;  // silent after the clip's end
    // A mono clip goes to both channels at full value; it is not split between them.
    EXPECT_FLOAT_EQ(rest[2 * f], want) << f;
    EXPECT_FLOAT_EQ(rest[2 * f + 1], want) << f;
  }

  s.stop();
  // The buffer still holds the first render, so zeros here show that mix() overwrites what it is
  // given and does not add to it.
  engine.mixer().mix(out.data(), 40, 1, 44100);
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST_F(AudioTest, MixSumsVoicesWrapsLoopsAndResamples) {
  auto clip = ud::AudioClip::from_samples("steps", 100, 1, {0.1f, 0.2f, 0.3f, 0.4f});
  auto& looped = source(clip, true);
  looped.volume = 0.5f;
  looped.play();
  auto& once = source(nullptr);
  once.play_one_shot(clip, 0.5f);

  std::vector<float> out(10);
  engine.mixer().mix(out.data(), 10, 1, 100);
  for (size_t i = 0; i < 10; ++i) {
    // The loop wraps every 4 frames while the one-shot sounds only once. Frame 1 is 0.1 + 0.1 =
    // 0.2, but frame 5, the same place in the loop, is 0.1 alone.
    float want = clip->samples()[i % 4] * 0.5f + (i < 4 ? clip->samples()[i] * 0.5f : 0.0f);
    EXPECT_FLOAT_EQ(out[i], want) << i;
  }

  once.stop();
  // Restarting puts the render back at the clip's first sample, which the expected values below
  // start from.
  looped.play();
  engine.mixer().mix(out.data(), 6, 1, 200);  // twice the clip's rate: halfway values between
  // Each value is at half volume: 0.1 gives 0.05, 0.2 gives 0.1, and the frame between them is
  // (0.1 + 0.2) / 2 * 0.5 = 0.075.
  const float want[] = {0.05f, 0.075f, 0.1f, 0.125f, 0.15f, 0.175f};
  for (size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << i;
}

TEST_F(AudioTest, EachRenderGoesOnFromWhereItsOwnVoiceWas) {
  std::vector<float> ramp(200);
  // Each sample holds its own frame number. Dividing by 256, a power of two, loses nothing in a
  // float, and the largest value, 199 / 256, stays below full scale.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 256;
  auto clip = ud::AudioClip::from_samples("ramp", 100, 1, ramp);
  std::vector<float> out(10);
  auto first_sample = [&] {
    engine.mixer().mix(out.data(), 10, 1, 100);
    return out[0] * 256;  // which frame of the ramp the render started at
  };

  // A source that goes leaves its place to the next one, which starts at its own beginning.
  auto& kept = source(clip);
  auto& gone = source(clip);
  kept.play();
  gone.play();
  EXPECT_FLOAT_EQ(first_sample(), 0);
  gone.object().destroy();
  // A step of zero length carries out the destroy without moving the game's time, so the render
  // positions are all that differ between the voices.
  engine.step(0);
  auto& next = source(clip);
  next.play();
  // Otherwise the kept voice, now at frame 10, would be added to the sample and hide where the new
  // one starts.
  kept.stop();
  // The stopped source and the new one; the destroyed one no longer counts.
  EXPECT_EQ(engine.mixer().source_count(), 2);
  EXPECT_FLOAT_EQ(first_sample(), 0) << "not where the source before it stopped";
  EXPECT_FLOAT_EQ(first_sample(), 10) << "then on from there";

  // A hitch that parts the render from the game's time by more than a buffering's worth
  // brings the render to the game's time.
  engine.mixer().advance(1.0f);
  // The render had reached frame 20, while 1.0 s of game time at 100 Hz is frame 100. The clip
  // lasts 2 s, so the voice is still playing there.
  EXPECT_NEAR(first_sample(), 100, 1e-3);
}

TEST(AudioClipTest, FromSamplesRejectsWhatIsNotAClip) {
  struct Case {
    int rate, channels;
    size_t samples;
  };
  // In order: no rate, no channels, too many channels although 18 samples divide evenly by 9, and
  // 11 samples that leave half a stereo frame over.
  for (Case c : {Case{0, 1, 10}, Case{44100, 0, 10}, Case{44100, 9, 18}, Case{44100, 2, 11}}) {
    EXPECT_EQ(ud::AudioClip::from_samples("bad", c.rate, c.channels, std::vector<float>(c.samples)),
              nullptr)
        << c.rate << " Hz, " << c.channels << " channels, " << c.samples << " samples";
  }
  auto stereo = ud::AudioClip::from_samples("ok", 48000, 2, std::vector<float>(96000));
  ASSERT_NE(stereo, nullptr);
  EXPECT_EQ(stereo->frames(), 48000u);
  EXPECT_DOUBLE_EQ(stereo->length(), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Outputs

struct RecordingOutput : ud::AudioOutput {
  // Keeps a reference to the test's log, which must outlive the mixer because the mixer's end
  // writes the last "stop".
  RecordingOutput(std::vector<std::string>& log, bool fail) : log(log), fail(fail) {}
  ud::Status start(ud::Mixer&) override {
    log.push_back("start");
    return fail ? ud::Status::Error("no device") : ud::Status::Ok();
  }
  void stop() override { log.push_back("stop"); }
  std::string_view name() const override { return "recording"; }
  std::vector<std::string>& log;
  bool fail;
};

TEST(MixerTest, OutputIsStartedReplacedAndStoppedBeforeTheMixerGoes) {
  std::vector<std::string> log;
  {
    ud::Mixer mixer;
    EXPECT_EQ(mixer.output().name(), "discard");
    EXPECT_TRUE(mixer.set_output(std::make_unique<RecordingOutput>(log, false)).ok());
    EXPECT_EQ(mixer.output().name(), "recording");
    // The running output is stopped before the new one is started, so a failure leaves neither and
    // the mixer falls back to its discarding output.
    ud::Status failed = mixer.set_output(std::make_unique<RecordingOutput>(log, true));
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.reason(), "no device");
    EXPECT_EQ(mixer.output().name(), "discard");
    EXPECT_TRUE(mixer.set_output(std::make_unique<RecordingOutput>(log, false)).ok());
  }
  // First output starts; it stops and the failing one starts, with no stop of its own; the third
  // starts, and stops as the mixer goes out of scope.
  EXPECT_EQ(log, (std::vector<std::string>{"start", "stop", "start", "start", "stop"}));
}

// An output like the sound card's: mixes on its own thread until stopped.
struct ThreadOutput : ud::AudioOutput {
  // The thread uses both the mixer and this object, so stop() has to finish before either of them
  // is freed.
  ud::Status start(ud::Mixer& mixer) override {
    thread = std::thread([this, &mixer] {
      std::vector<float> buffer(2 * 256);
      while (!quit) {
        mixer.mix(buffer.data(), 256, 2, 48000);
        // Written as a negated range test so that a NaN, for which both comparisons are false,
        // counts as bad too.
        for (float v : buffer) bad += !(v >= -1 && v <= 1);
        ++calls;
      }
    });
    return ud::Status::Ok();
  }
  void stop() override {
    // The flag has to be set before the join, or the loop would never end and the join would wait
    // forever. The joinable check allows a stop with no thread running.
    quit = true;
    if (thread.joinable()) thread.join();
  }
  std::string_view name() const override { return "thread"; }
  std::thread thread;
  std::atomic<bool> quit{false};
  std::atomic<int> calls{0}, bad{0};
};

TEST_F(AudioTest, OutputThreadMixesWhileTheGamePlaysStopsAndDestroys) {
  auto output = std::make_unique<ThreadOutput>();
  // Taken before the move: the mixer owns the output afterwards, but the test still reads its
  // counters.
  ThreadOutput& out = *output;
  ASSERT_TRUE(engine.mixer().set_output(std::move(output)).ok());
  std::vector<ud::AudioSource*> live;
  for (int frame = 0; frame < 300; ++frame) {
    // Lengths run from 0.05 s to 0.11 s and every third source loops, so voices end by themselves,
    // by stop() and by destruction while the other thread is mixing.
    auto& s = source(tone(0.05 + 0.01 * (frame % 7)), frame % 3 == 0);
    s.play();
    s.play_one_shot(tone(0.02));  // a fresh clip, freed once the voice ends
    live.push_back(&s);
    if (frame % 4 == 0) live[live.size() / 2]->stop();
    // The list holds 21 for a moment, then drops the oldest, so 20 sources remain at the end, as
    // checked below.
    if (live.size() > 20) {
      live.front()->object().destroy();
      live.erase(live.begin());
    }
    engine.step(1.0f / 60);
  }
  while (out.calls < 10) std::this_thread::yield();
  // Overlapping tones of 0.8 can add up to more than 1, so no bad samples means the mixer keeps
  // the sum within range.
  EXPECT_EQ(out.bad, 0);
  EXPECT_EQ(engine.mixer().source_count(), 20);
  int voices = 0;  // each source asks its own track while the output takes them all
  for (ud::AudioSource* s : live) voices += s->voice_count();
  EXPECT_EQ(voices, engine.mixer().voice_count());
}

// ---------------------------------------------------------------------------------------------
// WAV files

void put16(std::string& s, unsigned v) {
  // Low byte first, as WAV files store numbers: 0x1234 becomes 0x34, 0x12. Shifting makes this
  // independent of the machine's own byte order.
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

std::string wav_file(unsigned format_tag, int channels, int rate, int bits, const std::string& data) {
  std::string w = "RIFF";
  // The size of all that follows this field: 4 bytes for WAVE, 8 + 16 for the format chunk and 8
  // for the data chunk's header make 36, plus the samples.
  put32(w, static_cast<uint32_t>(36 + data.size()));
  w += "WAVEfmt ";
  put32(w, 16);
  put16(w, format_tag);
  put16(w, static_cast<unsigned>(channels));
  put32(w, static_cast<uint32_t>(rate));
  // Bytes per second, then bytes per frame: 16-bit stereo at 22050 Hz gives 88200 and 4.
  put32(w, static_cast<uint32_t>(rate * channels * bits / 8));
  put16(w, static_cast<unsigned>(channels * bits / 8));
  put16(w, static_cast<unsigned>(bits));
  w += "data";
  put32(w, static_cast<uint32_t>(data.size()));
  return w + data;
}

struct WavCase {
  const char* what;
  unsigned format_tag;  // 1 PCM, 3 IEEE float
  int bits, channels, rate, frames;
};

TEST(AudioClipTest, WavRoundTrip) {
  for (const WavCase& c : {WavCase{"16-bit mono", 1, 16, 1, 44100, 441},
                           WavCase{"16-bit stereo", 1, 16, 2, 22050, 100},
                           WavCase{"8-bit mono", 1, 8, 1, 11025, 50},
                           WavCase{"float mono", 3, 32, 1, 8000, 80}}) {
    SCOPED_TRACE(c.what);
    std::vector<float> want;
    std::string data;
    for (int f = 0; f < c.frames; ++f)
      for (int ch = 0; ch < c.channels; ++ch) {
        // The second channel is the first one negated, so swapped or blended channels would not
        // match.
        float v = 0.5f * std::sin(0.05f * static_cast<float>(f)) * (ch == 0 ? 1.0f : -1.0f);
        if (c.format_tag == 3) {
          uint32_t bits;
          // Copies the float's bit pattern, where a cast would convert the value to an integer.
          std::memcpy(&bits, &v, 4);
          put32(data, bits);
        } else if (c.bits == 16) {
          // The step through int16_t and uint16_t keeps a negative sample's two's complement bits:
          // -1 is stored as 0xffff.
          put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
        } else {
          // 8-bit WAV samples are unsigned with silence at 128, so the range of -0.5 to 0.5 is
          // stored as 64 to 192.
          data += static_cast<char>(std::lround(v * 127) + 128);
        }
        want.push_back(v);
      }
    auto clip = ud::AudioClip::from_wav("sounds/test.wav", wav_file(c.format_tag, c.channels, c.rate, c.bits, data));
    ASSERT_TRUE(clip.ok()) << clip.reason();
    EXPECT_EQ(SDL_WasInit(0), 0u) << "decoding must work without SDL_Init";
    EXPECT_EQ((*clip)->name(), "sounds/test.wav");
    EXPECT_EQ((*clip)->channels(), c.channels);
    EXPECT_EQ((*clip)->sample_rate(), c.rate);
    EXPECT_EQ((*clip)->frames(), static_cast<size_t>(c.frames));
    EXPECT_DOUBLE_EQ((*clip)->length(), static_cast<double>(c.frames) / c.rate);
    ASSERT_EQ((*clip)->samples().size(), want.size());
    // Leaves room for rounding and for a decoder that divides by 128 or 32768 where the test
    // multiplied by 127 or 32767. An 8-bit step is 1/128, so this allows two of them.
    const float tolerance = c.bits == 8 ? 1.0f / 64 : 1.0f / 8192;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR((*clip)->samples()[i], want[i], tolerance) << i;
  }
}

TEST(AudioClipTest, BadWavIsAnErrorThatNamesTheClip) {
  std::string good = wav_file(1, 1, 8000, 16, std::string(200, '\0'));
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The full header is 44 bytes; 30 of them end in the middle of the format chunk.
  for (const Case& c : {Case{"empty", ""}, Case{"text", "this is not a sound"},
                        Case{"cut in the header", good.substr(0, 30)},
                        Case{"unknown encoding", wav_file(0x1234, 1, 8000, 16, std::string(200, '\0'))},
                        Case{"no samples", wav_file(1, 1, 8000, 16, "")}}) {
    auto clip = ud::AudioClip::from_wav("sounds/bad.wav", c.bytes);
    EXPECT_FALSE(clip.ok()) << c.what;
    EXPECT_NE(clip.reason().find("sounds/bad.wav"), std::string::npos) << c.what << ": " << clip.reason();
  }
}

// ---------------------------------------------------------------------------------------------
// The game's sound files

std::string read_file(const std::string& path) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
  // which from_wav() turns down, so a missing sound fails its test there.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(GameSoundsTest, EveryFileIsShortMonoAndAudible) {
  for (const char* name :
       {"click", "shot_pistol", "shot_rifle", "shot_shotgun", "shot_minigun", "shot_flame",
        "shot_launcher", "shot_bow", "reload", "zombie_groan", "zombie_bite", "explosion",
        "flashbang", "coin", "menu_ambience"}) {
    SCOPED_TRACE(name);
    std::string path = std::string(UD_SOURCE_DIR) + "/assets/sounds/" + name + ".wav";
    // The path doubles as the clip's name, so a decoding error says which file it was.
    auto clip = ud::AudioClip::from_wav(path, read_file(path));
    ASSERT_TRUE(clip.ok()) << clip.reason();
    const ud::AudioClip& c = **clip;
    EXPECT_EQ(c.channels(), 1);
    EXPECT_EQ(c.sample_rate(), 44100);
    // The ambience is a loop, not a short effect, and so has its own range of lengths.
    if (std::string(name) == "menu_ambience") {
      EXPECT_GE(c.length(), 2.0);
      EXPECT_LE(c.length(), 8.0);
    } else {
      EXPECT_LT(c.length(), 1.0);
    }
    float peak = 0;
    for (float v : c.samples()) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.1f);
  }
}

TEST(GameSoundsTest, AmbienceLoopsWithoutAJumpAtTheSeam) {
  std::string path = std::string(UD_SOURCE_DIR) + "/assets/sounds/menu_ambience.wav";
  auto clip = ud::AudioClip::from_wav(path, read_file(path));
  ASSERT_TRUE(clip.ok()) << clip.reason();
  const std::vector<float>& s = (*clip)->samples();
  ASSERT_GT(s.size(), 2u);
  // The step from the last sample back to the first must look like any other step.
  std::vector<float> steps;
  for (size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
  std::sort(steps.begin(), steps.end());
  // The 99th percentile, so a few sharp steps inside the sound do not loosen the limit: of 1000
  // sorted steps this takes index 990. More than two samples were required above, so the list is
  // not empty.
  float typical_large = steps[steps.size() * 99 / 100];
  EXPECT_LE(std::abs(s.front() - s.back()), typical_large);
}

}  // namespace

TEST(AudioClipResource, LoadsByResourcePathUnderTheAssetsRoot) {
  ud::Engine engine;
  // The path is given without an extension; load() adds .wav, as the clip's name and the error for
  // a missing sound both show.
  auto clip = ud::AudioClip::load(engine, "sounds/click");
  ASSERT_TRUE(clip) << clip.reason();
  EXPECT_EQ((*clip)->name(), "sounds/click.wav");
  EXPECT_GT((*clip)->length(), 0.0);
  auto missing = ud::AudioClip::load(engine, "sounds/no_such_sound");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.reason().find("sounds/no_such_sound.wav"), std::string::npos) << missing.reason();
  EXPECT_FALSE(ud::AudioClip::load(engine, "../CMakeLists.txt")) << "no path outside the assets";
}
