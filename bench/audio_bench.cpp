// The sound's cost at N playing audio sources: the game's frame (each source asked whether it
// plays, some firing one-shots, the mixer advanced) and one callback buffer mixed.
// Goal: at most 20 us for the frame at 1,000 sources; the mix is measured beside it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"

namespace {

// A second of mono sound at the game's file rate.
std::shared_ptr<ud::AudioClip> clip(double seconds, float pitch) {
  std::vector<float> s(static_cast<size_t>(seconds * 44100));
  for (size_t i = 0; i < s.size(); ++i) s[i] = 0.01f * std::sin(pitch * static_cast<float>(i));
  return ud::AudioClip::from_samples("bench", 44100, 1, std::move(s));
}

struct Sources {
  explicit Sources(int n) {
    auto loop = clip(1.0, 0.05f);
    shot = clip(0.2, 0.3f);
    for (int i = 0; i < n; ++i) {
      auto& s = engine.create("s" + std::to_string(i)).add<ud::AudioSource>();
      s.clip = loop;
      s.loop = true;
      s.volume = 0.5f;
      s.play();
      all.push_back(&s);
    }
  }
  ud::Engine engine;
  std::shared_ptr<ud::AudioClip> shot;
  std::vector<ud::AudioSource*> all;
};

// What the game's frame asks of the sound: every source's state, a one-shot from one source in
// 60 (gunfire), and the voices moved on by the frame's time.
void run_game_frames(benchmark::State& state, Sources& s) {
  size_t next_shot = 0;
  int playing = 0;
  for (auto _ : state) {
    for (ud::AudioSource* a : s.all) playing += a->is_playing() + a->voice_count();
    for (size_t i = next_shot % 60; i < s.all.size(); i += 60) s.all[i]->play_one_shot(s.shot, 0.5f);
    ++next_shot;
    s.engine.mixer().advance(1.0f / 60);
  }
  benchmark::DoNotOptimize(playing);
}

void BM_AudioFrame(benchmark::State& state) {
  Sources s(static_cast<int>(state.range(0)));
  run_game_frames(state, s);
  state.counters["voices"] = s.engine.mixer().voice_count();
}
BENCHMARK(BM_AudioFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A sound card's pace: a 1,024-frame stereo buffer at 48 kHz every 21.3 ms, on its own thread.
struct PacedOutput : ud::AudioOutput {
  ud::Status start(ud::Mixer& mixer) override {
    thread = std::thread([this, &mixer] {
      std::vector<float> buffer(2 * 1024);
      auto next = std::chrono::steady_clock::now();
      while (!quit) {
        mixer.mix(buffer.data(), 1024, 2, 48000);
        next += std::chrono::microseconds(21333);
        std::this_thread::sleep_until(next);
      }
    });
    return ud::Status::Ok();
  }
  void stop() override {
    quit = true;
    if (thread.joinable()) thread.join();
  }
  std::string_view name() const override { return "paced"; }
  std::thread thread;
  std::atomic<bool> quit{false};
};

// The same frame while the output mixes every voice on its own thread: the game waits only
// while the output copies the voices, not while it renders them.
void BM_AudioFrameWhileMixing(benchmark::State& state) {
  Sources s(static_cast<int>(state.range(0)));
  s.engine.mixer().set_output(std::make_unique<PacedOutput>());
  run_game_frames(state, s);
  s.engine.mixer().set_output(nullptr);
}
BENCHMARK(BM_AudioFrameWhileMixing)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One callback buffer (frames at 48 kHz stereo, the device's usual format) over N playing
// sources; 1 frame shows what taking the voices costs apart from rendering them.
void BM_AudioMix(benchmark::State& state) {
  Sources s(static_cast<int>(state.range(0)));
  const int frames = static_cast<int>(state.range(1));
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  for (auto _ : state) {
    s.engine.mixer().mix(out.data(), frames, 2, 48000);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ns_per_voice"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(s.all.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AudioMix)->Args({1000, 1})->Args({100, 1024})->Args({1000, 1024})->Unit(benchmark::kMicrosecond);

}  // namespace
