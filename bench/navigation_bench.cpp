// The navigation on the shipped level: building its mesh, and one crowd update with 10, 100 and
// 1,000 agents walking up and down the street (each turns back when it arrives).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/model.h"
#include "platform/navigation.h"

namespace {

constexpr float kStep = 1.0f / 60;

void load_level(ud::Engine& engine) {
  auto model = ud::load_model(engine, "models/level");
  if (!model) {
    std::fprintf(stderr, "navigation_bench: %s\n", model.reason().c_str());
    std::abort();
  }
  ud::instantiate_model(engine, **model);
}

void BM_BuildLevelMesh(benchmark::State& state) {
  ud::Engine engine;
  load_level(engine);
  ud::Navigation& nav = ud::navigation(engine);
  for (auto _ : state) {
    ud::Status s = nav.build();
    if (!s) state.SkipWithError(s.reason().c_str());
  }
  state.counters["polygons"] = nav.stats().polygons;
  state.counters["triangles"] = nav.stats().source_triangles;
}
BENCHMARK(BM_BuildLevelMesh)->Unit(benchmark::kMillisecond);

struct Walker {
  ud::NavMeshAgent* agent;
  ud::Vec3 ends[2];
  int heading = 1;
};

void BM_CrowdUpdate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ud::Engine engine;
  load_level(engine);
  ud::Navigation& nav = ud::navigation(engine);
  ud::NavBuildSettings settings;
  settings.max_agents = std::max(n, settings.max_agents);
  if (ud::Status s = nav.build(settings); !s) {
    state.SkipWithError(s.reason().c_str());
    return;
  }
  // Spread over the road and pavements (x -6.5..6.5, z -8..60), each walking to the spot of
  // the agent at the other end of the list, so paths cross and run round the obstacles.
  ud::Random random(7);
  std::vector<ud::Vec3> spots;
  while (static_cast<int>(spots.size()) < n) {
    auto p = nav.nearest_point({random.range(-6.5f, 6.5f), 0.2f, random.range(-8.0f, 60.0f)});
    if (p) spots.push_back(*p);
  }
  std::vector<Walker> walkers;
  for (int i = 0; i < n; ++i) {
    ud::SceneObject& o = engine.create("Zombie_" + std::to_string(i));
    o.set_position(spots[static_cast<size_t>(i)]);
    auto& a = o.add<ud::NavMeshAgent>();
    a.speed = 2;
    a.stopping_distance = 0.5f;
    Walker w{&a, {spots[static_cast<size_t>(i)], spots[static_cast<size_t>(n - 1 - i)]}};
    (void)a.set_destination(w.ends[1]);
    walkers.push_back(w);
  }
  for (int i = 0; i < 30; ++i) nav.update(kStep);  // paths planned, everyone under way

  for (auto _ : state) {
    nav.update(kStep);
    for (Walker& w : walkers)
      if (w.agent->arrived()) {
        w.heading = 1 - w.heading;
        (void)w.agent->set_destination(w.ends[w.heading]);
      }
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["per_agent"] = benchmark::Counter(static_cast<double>(state.iterations() * n),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CrowdUpdate)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
