// The world pass's cost in a real window: a frame of the street (the level seen from the game
// camera, no UI) against an empty clear-and-swap frame of the same window, in one run.
// Goal: the street at most 2x the empty frame. Also reports the CPU time of all threads per frame
// (llvmpipe shades on its own threads). A second run sets the street at the full 3D resolution
// against half of it (the options' lowest), UI-less, in a window of 720 and of 1440 pixels' height,
// as a software rasterizer plays it. Runs under
// Xvfb (DISPLAY) or, without a display, on SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_support.h"
#include "content/content.h"
#include "engine/render/world_batch.h"
#include "engine/backend/sdl/window.h"
#include "platform/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU seconds of every thread of the process: llvmpipe shades on worker threads, so on a busy
// machine this wanders less than the wall clock.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Shows only the objects named, or none.
void show_only(ud::Engine& e, std::initializer_list<const char*> names) {
  for (ud::SceneObject* r : e.roots()) {
    bool keep = false;
    for (const char* n : names) keep = keep || r->name() == n;
    r->set_active(keep);
  }
}

void BM_StreetFrameAgainstEmptyFrame(benchmark::State& state) {
  ud::bench::use_display();
  const std::string data = ud::bench::fresh_folder("world");
  ud::EngineConfig config;
  config.data_dir = data;
  ud::Engine engine(config);
  if (!ud::bench::load_game(engine, state)) return;
  ud::WindowOptions options;
  options.sound = false;
  auto window = ud::Window::open(engine, options);
  if (!window) {
    state.SkipWithError(window.reason().c_str());
    return;
  }
  auto& w = **window;
  // Uploads and first-use costs out of the way, and the level standing still long enough to be
  // in the static batch, as it is a moment after the game shows it.
  for (int i = 0; i < ud::StaticBatch::kSettleFrames + 10; ++i) w.frame_now();

  double empty_s = 0, street_s = 0, empty_cpu = 0, street_cpu = 0;
  int64_t frames = 0;
  constexpr int kBlock = 5;
  for (auto _ : state) {
    show_only(engine, {});
    w.frame_now();
    auto t0 = Clock::now();
    double c0 = cpu_seconds();
    for (int i = 0; i < kBlock; ++i) w.frame_now();
    auto t1 = Clock::now();
    double c1 = cpu_seconds();
    show_only(engine, {"level", "Game_Camera"});
    w.frame_now();
    auto t2 = Clock::now();
    double c2 = cpu_seconds();
    for (int i = 0; i < kBlock; ++i) w.frame_now();
    auto t3 = Clock::now();
    double c3 = cpu_seconds();
    empty_s += std::chrono::duration<double>(t1 - t0).count();
    street_s += std::chrono::duration<double>(t3 - t2).count();
    empty_cpu += c1 - c0;
    street_cpu += c3 - c2;
    frames += kBlock;
  }
  if (frames == 0) return;
  state.counters["empty_ms"] = empty_s / static_cast<double>(frames) * 1e3;
  state.counters["street_ms"] = street_s / static_cast<double>(frames) * 1e3;
  state.counters["ratio"] = street_s / empty_s;
  state.counters["empty_cpu_ms"] = empty_cpu / static_cast<double>(frames) * 1e3;
  state.counters["street_cpu_ms"] = street_cpu / static_cast<double>(frames) * 1e3;
  window->reset();
  std::filesystem::remove_all(data);
}
BENCHMARK(BM_StreetFrameAgainstEmptyFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

void BM_StreetFrameAtHalfTheResolution(benchmark::State& state) {
  ud::bench::use_display();
  const std::string data = ud::bench::fresh_folder("world-scale");
  ud::EngineConfig config;
  config.data_dir = data;
  ud::Engine engine(config);
  if (!ud::bench::load_game(engine, state)) return;
  ud::WindowOptions options;
  options.sound = false;
  options.height = static_cast<int>(state.range(0));
  options.width = options.height * 16 / 9;
  auto window = ud::Window::open(engine, options);
  if (!window) {
    state.SkipWithError(window.reason().c_str());
    return;
  }
  auto& w = **window;
  show_only(engine, {"level", "Game_Camera"});
  for (int i = 0; i < ud::StaticBatch::kSettleFrames + 10; ++i) w.frame_now();

  double full_s = 0, half_s = 0, full_cpu = 0, half_cpu = 0;
  int64_t frames = 0;
  constexpr int kBlock = 5;
  for (auto _ : state) {
    for (float scale : {1.0f, 0.5f}) {
      engine.display().render_scale = scale;
      w.frame_now();  // the offscreen target made or resized out of the timing
      auto t0 = Clock::now();
      double c0 = cpu_seconds();
      for (int i = 0; i < kBlock; ++i) w.frame_now();
      const double took = std::chrono::duration<double>(Clock::now() - t0).count(), cpu = cpu_seconds() - c0;
      (scale == 1.0f ? full_s : half_s) += took;
      (scale == 1.0f ? full_cpu : half_cpu) += cpu;
    }
    frames += kBlock;
  }
  if (frames == 0) return;
  state.counters["full_ms"] = full_s / static_cast<double>(frames) * 1e3;
  state.counters["half_ms"] = half_s / static_cast<double>(frames) * 1e3;
  state.counters["ratio"] = half_s / full_s;
  state.counters["full_cpu_ms"] = full_cpu / static_cast<double>(frames) * 1e3;
  state.counters["half_cpu_ms"] = half_cpu / static_cast<double>(frames) * 1e3;
  window->reset();
  std::filesystem::remove_all(data);
}
// Window heights: 720 and 1440 pixels, 16:9.
BENCHMARK(BM_StreetFrameAtHalfTheResolution)->Arg(720)->Arg(1440)->Unit(benchmark::kMillisecond)->Iterations(20);
