// Queries against the game's level (its static geometry as mesh colliders) with 100 capsule
// colliders standing in the street like a crowd. Goal: one nearest-hit ray cast under 2 µs.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "platform/engine.h"
#include "platform/model.h"
#include "platform/physics.h"

namespace {

struct Crowd {
  ud::Engine engine;
  ud::PhysicsWorld& physics = engine.physics();
  Crowd() {
    auto level = ud::load_model(engine, "models/level");
    if (!level) throw std::runtime_error(level.reason());
    ud::instantiate_model(engine, **level);
    // A 10 × 10 crowd on the road, 1 m across and 2 m apart, from z = 10 to z = 28.
    for (int i = 0; i < 100; ++i) {
      ud::SceneObject& z = engine.create("zombie" + std::to_string(i));
      z.set_position({-4.5f + 1.0f * (i % 10), 0.9f, 10.0f + 2.0f * (i / 10)});
      z.add<ud::CapsuleCollider>(0.3f, 1.8f);
    }
  }
};

// The targeting ray: from the player's eye, forward along a column of the crowd, slightly down.
constexpr ud::Vec3 kEye{0.5f, 1.6f, 0};
constexpr ud::Vec3 kLook{0, -0.05f, 1};

void BM_RayCastNearest(benchmark::State& state) {
  Crowd c;
  int hits = 0;
  for (auto _ : state) {
    auto hit = c.physics.ray_cast(kEye, kLook);
    hits += hit ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  if (hits != static_cast<int>(state.iterations())) state.SkipWithError("the ray missed the crowd");
}
BENCHMARK(BM_RayCastNearest);

void BM_RayCastAll(benchmark::State& state) {
  Crowd c;
  size_t hits = 0;
  for (auto _ : state) {
    auto all = c.physics.ray_cast_all(kEye, kLook);
    hits += all.size();
    benchmark::DoNotOptimize(all);
  }
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RayCastAll);

void BM_OverlapSphere4m(benchmark::State& state) {
  Crowd c;
  size_t found = 0;
  for (auto _ : state) {
    auto near = c.physics.overlap_sphere({0, 1, 8}, 4);
    found += near.size();
    benchmark::DoNotOptimize(near);
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OverlapSphere4m);

// The check every query starts with, when nothing moved: its share of the ray cast above.
void BM_SyncNothingMoved(benchmark::State& state) {
  Crowd c;
  for (auto _ : state) c.physics.sync_moved();
}
BENCHMARK(BM_SyncNothingMoved);

}  // namespace
