// The cost of particles per frame, headless: a few effects keeping about 500 particles alive
// stepped once a frame, and the camera-facing quads built from them for the effects pass.
#include <benchmark/benchmark.h>

#include "engine/effects_render.h"
#include "platform/camera.h"

namespace {

using namespace ud;

// Four effects of 125 particles each, alive for a second, some see-through so the sort runs.
struct Scene {
  Engine engine;
  Camera* camera = nullptr;
  Scene() {
    camera = &engine.create("Camera").add<Camera>();
    for (int k = 0; k < 4; ++k) {
      ParticleSettings s;
      s.rate = 125;
      s.lifetime = 1;
      s.speed = 3;
      s.speed_spread = 0.5f;
      s.cone_angle = 40;
      s.gravity = k % 2 ? -1.0f : 9.8f;
      s.start_size = 0.1f;
      s.end_size = 0.4f;
      s.blend = k % 2 ? EffectBlend::Alpha : EffectBlend::Additive;
      auto& e = engine.create("Effect").add<ParticleEffect>();
      e.loop = true;
      e.set_settings(s);
      e.object().set_position({static_cast<float>(k) - 1.5f, 0, 6});
      e.play();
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

}  // namespace
