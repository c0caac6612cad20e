// The cost of particles per frame: a few effects keeping about 500 particles alive, stepped once
// a frame and turned into camera-facing quads (headless), and a window's frame with them drawn
// against the same frame with them drawn at size 0 (skipped), under Xvfb (DISPLAY) or SDL's
// offscreen driver. Goal: the 500 cost a fraction of a millisecond a frame. The window's frame
// runs with sparks of 0.1 to 0.4 units and with specks of a thousandth: the gap between the two
// is the software rasteriser filling pixels, which a GPU does for next to nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "engine/render/effects_render.h"
#include "engine/backend/sdl/window.h"
#include "platform/camera.h"

namespace {

using namespace ud;

// Four effects of 125 particles each, alive for a second, some see-through so the sort runs.
struct Scene {
  explicit Scene(float size = 0.1f) : size(size) { make(); }
  float size;
  Engine engine;
  Camera* camera = nullptr;
  std::vector<ParticleEffect*> effects;
  std::vector<ParticleSettings> looks;
  void make() {
    camera = &engine.create("Camera").add<Camera>();
    for (int k = 0; k < 4; ++k) {
      ParticleSettings s;
      s.rate = 125;
      s.lifetime = 1;
      s.speed = 3;
      s.speed_spread = 0.5f;
      s.cone_angle = 40;
      s.gravity = k % 2 ? -1.0f : 9.8f;
      s.start_size = size;
      s.end_size = size * 4;
      s.blend = k % 2 ? EffectBlend::Alpha : EffectBlend::Additive;
      auto& e = engine.create("Effect").add<ParticleEffect>();
      e.loop = true;
      e.set_settings(s);
      e.object().set_position({static_cast<float>(k) - 1.5f, 0, 6});
      e.play();
      effects.push_back(&e);
      looks.push_back(s);
    }
    engine.run_seconds(1.5f);  // past one lifetime: as many die each frame as are born
  }
  size_t alive() const {
    size_t n = 0;
    for (const SceneObject* o : engine.roots())
      if (const ParticleEffect* e = o->get<ParticleEffect>()) n += e->particles().size();
    return n;
  }
};

void BM_AdvanceParticles(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) advance_particles(scene.engine, ParticleEffect::kStep);
  state.counters["alive"] = static_cast<double>(scene.alive());
}
BENCHMARK(BM_AdvanceParticles);

void BM_BuildEffectQuads(benchmark::State& state) {
  Scene scene;
  EffectQuads quads;
  for (auto _ : state) {
    build_effect_quads(scene.engine, *scene.camera, quads);
    benchmark::DoNotOptimize(quads.alpha.data());
    benchmark::DoNotOptimize(quads.additive.data());
  }
  state.counters["quads"] = static_cast<double>((quads.alpha.size() + quads.additive.size()) / 4);
}
BENCHMARK(BM_BuildEffectQuads);

void BM_FrameWithParticlesAgainstWithout(benchmark::State& state) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  Scene scene(static_cast<float>(state.range(0)) / 1000);
  WindowOptions options;
  options.sound = false;
  auto window = Window::open(scene.engine, options);
  if (!window) {
    state.SkipWithError(window.reason().c_str());
    return;
  }
  Window& w = **window;
  // Zero-sized particles still live and step, but make no quad.
  auto show = [&](bool on) {
    for (size_t k = 0; k < scene.effects.size(); ++k) {
      ParticleSettings s = scene.looks[k];
      if (!on) s.start_size = s.end_size = 0;
      scene.effects[k]->set_settings(s);
    }
  };
  for (int i = 0; i < 10; ++i) w.frame_now();
  using Clock = std::chrono::steady_clock;
  double without_s = 0, with_s = 0;
  int64_t frames = 0;
  constexpr int kBlock = 5;
  for (auto _ : state) {
    show(false);
    w.frame_now();
    auto t0 = Clock::now();
    for (int i = 0; i < kBlock; ++i) w.frame_now();
    auto t1 = Clock::now();
    show(true);
    w.frame_now();
    auto t2 = Clock::now();
    for (int i = 0; i < kBlock; ++i) w.frame_now();
    auto t3 = Clock::now();
    without_s += std::chrono::duration<double>(t1 - t0).count();
    with_s += std::chrono::duration<double>(t3 - t2).count();
    frames += kBlock;
  }
  if (frames == 0) return;
  state.counters["without_ms"] = without_s / static_cast<double>(frames) * 1e3;
  state.counters["with_ms"] = with_s / static_cast<double>(frames) * 1e3;
  state.counters["particles_ms"] = (with_s - without_s) / static_cast<double>(frames) * 1e3;
  state.counters["alive"] = static_cast<double>(scene.alive());
  window->reset();
}
// Side of a spark at birth in thousandths of a unit.
BENCHMARK(BM_FrameWithParticlesAgainstWithout)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
