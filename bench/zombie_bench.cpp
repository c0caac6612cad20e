// Zombies in the game scene, headless: one frame of play with the day's ten walking and attacking
// (goal: at most 0.15 ms), and with 100 and 1,000 made directly past the limit of ten (goal:
// 1,000 in at most 8 ms, growing no faster than linearly), with and without an aimed ray a frame.
// A play frame with no zombie is the baseline the zombies' share is read against.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "actors/weapon_script.h"
#include "actors/zombie_script.h"
#include "content/content.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace {

constexpr float kStep = 1.0f / 60;

// The game scene on a fresh data folder, in a day of play that nobody can lose.
struct Play {
  std::string data;
  std::unique_ptr<ud::Engine> engine;
  ud::GAMEPLAY_Script* game = nullptr;

  explicit Play(const std::string& name) {
    data = std::filesystem::temp_directory_path() / ("ud-bench-" + name);
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    ud::EngineConfig config;
    config.data_dir = data;
    engine = std::make_unique<ud::Engine>(config);
    ud::content::register_all(*engine);
    if (auto s = engine->load_scene(ud::content::kGameScene); !s) fail(s.reason());
    game = ud::GAMEPLAY_Script::Find(*engine);
    if (!game) fail("no controller");
    engine->run_frames(5);
    ud::Link_Script::of(*engine).User_Play_Day = 1;
    game->GamePlay_State = ud::GAME_STATE::GAME_READY_INIT;
    for (int i = 0; i < 10 && game->GamePlay_State != ud::GAME_STATE::GAME_PLAY; ++i) engine->step(kStep);
    if (game->GamePlay_State != ud::GAME_STATE::GAME_PLAY) fail("the day did not start");
    game->Player_HP = 1e9f;
    // Nobody shoots: these frames are the zombies' own.
    for (auto& [index, w] : game->Weapon_Script) w->Magazine_NOW = w->Totoal_Bullet = 0;
  }
  ~Play() {
    engine.reset();
    std::filesystem::remove_all(data);
  }
  static void fail(const std::string& why) {
    std::fprintf(stderr, "zombie_bench: %s\n", why.c_str());
    std::abort();
  }
  int attacking() const {
    int n = 0;
    for (auto& [id, z] : game->Zombie_Script) n += z && z->Zombie_Move_State == ud::ZOMBIE_MOVE_STATE::STOP ? 1 : 0;
    return n;
  }
};

void report(benchmark::State& state, const Play& p, int zombies) {
  state.counters["zombies"] = zombies;
  state.counters["attacking"] = p.attacking();
  // Seconds of frame per zombie.
  if (zombies > 0)
    state.counters["per_zombie"] = benchmark::Counter(static_cast<double>(state.iterations()) * zombies,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The day's own pace: ten made by the spawner, walking up the street and attacking at reach.
void BM_PlayFrameTenZombies(benchmark::State& state) {
  Play p("zombies-ten");
  for (int i = 0; i < 60 * 45 && p.attacking() < 3; ++i) p.engine->step(kStep);
  if (p.game->Zombie_Script.size() != 10) Play::fail("the day did not make ten");
  for (auto _ : state) p.engine->step(kStep);
  report(state, p, static_cast<int>(p.game->Zombie_Script.size()));
}
BENCHMARK(BM_PlayFrameTenZombies)->Unit(benchmark::kMicrosecond);

// The same frame of play before any zombie comes.
void BM_PlayFrameNoZombie(benchmark::State& state) {
  Play p("zombies-none");
  p.game->Zombie_Make_MAX = 0;
  for (auto _ : state) p.engine->step(kStep);
  report(state, p, 0);
}
BENCHMARK(BM_PlayFrameNoZombie)->Unit(benchmark::kMicrosecond);

// N made at once at the respawn points, past the limit, walking and crowding to the player. With
// a second argument of 0 their hit-point colliders are switched off, to show the physics' share;
// with a third of 1 the player also aims one ray a frame down the street, which brings every
// moved hit box up to date.
void BM_PlayFrameManyZombies(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool hit_boxes = state.range(1) != 0;
  const bool aim = state.range(2) != 0;
  Play p("zombies-many");
  p.game->Zombie_Make_MAX = p.game->Zombie_Make_Count = 1 << 20;  // the spawner stands aside
  ud::Navigation& nav = ud::navigation(*p.engine);
  ud::NavBuildSettings settings = nav.settings();
  settings.max_agents = n + 16;
  if (auto s = nav.build(settings); !s) Play::fail(s.reason());
  for (int i = 0; i < n; ++i) p.game->Make_Zombie();
  if (!hit_boxes)
    for (auto& [id, z] : p.game->Zombie_Script)
      for (auto& h : z->Hit_Point) h->get<ud::BoxCollider>()->set_enabled(false);
  // Under way, out of the piles they were made in at the respawn points.
  p.engine->run_seconds(2);
  ud::SceneObject* goal = p.game->Death_Point_OJ.get();
  if (!goal) Play::fail("no goal");
  const ud::Vec3 eye = goal->position() + ud::Vec3{0, 1.6f, 0};
  const ud::Vec3 look = p.game->Zombie_Script.begin()->second->object().position() + ud::Vec3{0, 1.2f, 0} - eye;
  int hits = 0;
  for (auto _ : state) {
    p.engine->step(kStep);
    if (aim) hits += p.engine->physics().ray_cast(eye, look) ? 1 : 0;
  }
  if (aim && hits == 0) state.SkipWithError("the aim ray hit nothing");
  report(state, p, static_cast<int>(p.game->Zombie_Script.size()));
}
BENCHMARK(BM_PlayFrameManyZombies)
    ->Args({100, 1, 0})
    ->Args({1000, 1, 0})
    ->Args({100, 0, 0})
    ->Args({1000, 0, 0})
    ->Args({100, 1, 1})
    ->Args({1000, 1, 1})
    // Every size over the same three seconds of the walk: timed runs gave the hundred half a
    // minute, by the end of which most stood at the player striking, a cheaper crowd to compare.
    ->Iterations(180)
    ->Unit(benchmark::kMillisecond);

}  // namespace
