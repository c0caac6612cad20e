// Queries against the game's level (its static geometry as mesh colliders) with 100 capsule
// colliders standing in the street like a crowd (goal: one nearest-hit ray cast under 2 µs), and
// the cost of bringing a walking crowd's hit boxes up to date.
#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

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

// A walking crowd's hit boxes brought up to date, as the first query of a frame does: 1,000
// figures of a root, a hip bone and two limb bones, with 11 boxes on the bones; each frame every
// root steps (back and forth along the street) and every limb swings. Per collider: the time
// over 11,000.
void BM_SyncWalkingCrowd(benchmark::State& state) {
  ud::Engine engine;
  ud::PhysicsWorld& physics = engine.physics();
  std::vector<ud::SceneObject*> roots, limbs;
  std::vector<ud::Vec3> start;
  for (int i = 0; i < 1000; ++i) {
    ud::SceneObject& root = engine.create("zombie" + std::to_string(i));
    root.set_position({-20.0f + 0.8f * static_cast<float>(i % 50), 0, 10.0f + 0.8f * static_cast<float>(i / 50)});
    ud::SceneObject& hips = engine.create("hips", &root);
    hips.set_local_position({0, 1, 0});
    for (int side = 0; side < 2; ++side) {
      ud::SceneObject& limb = engine.create("limb", &hips);
      limb.set_local_position({side ? 0.2f : -0.2f, 0, 0});
      limbs.push_back(&limb);
      for (int k = 0; k < 4; ++k) {
        ud::SceneObject& box = engine.create("box", &limb);
        box.set_local_position({0, -0.2f * static_cast<float>(k), 0});
        box.set_local_scale({0.15f, 0.2f, 0.15f});
        box.add<ud::BoxCollider>();
      }
    }
    for (int k = 0; k < 3; ++k) {
      ud::SceneObject& box = engine.create("box", &hips);
      box.set_local_position({0, 0.3f * static_cast<float>(k), 0});
      box.set_local_scale({0.4f, 0.3f, 0.25f});
      box.add<ud::BoxCollider>();
    }
    roots.push_back(&root);
    start.push_back(root.position());
  }
  physics.sync_moved();
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    const float swing = 30 * std::sin(static_cast<float>(frame) * 0.2f);
    const float step = 2.5f * std::sin(static_cast<float>(frame) * 0.01f);  // up to 1.5 m/s
    for (size_t i = 0; i < roots.size(); ++i) roots[i]->set_position(start[i] + ud::Vec3{0, 0, step});
    for (size_t i = 0; i < limbs.size(); ++i) limbs[i]->set_local_euler({i % 2 ? swing : -swing, 0, 0});
    physics.sync_moved();
  }
  state.counters["per_collider"] = benchmark::Counter(static_cast<double>(state.iterations()) * 11000,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SyncWalkingCrowd)->Unit(benchmark::kMillisecond);

// The check every query starts with, when nothing moved: its share of the ray cast above.
void BM_SyncNothingMoved(benchmark::State& state) {
  Crowd c;
  for (auto _ : state) c.physics.sync_moved();
}
BENCHMARK(BM_SyncNothingMoved);

}  // namespace
