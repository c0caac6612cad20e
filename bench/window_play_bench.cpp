// The game in a real window, each against the same window with nothing in it: start-up to the
// main menu's first frame against opening an empty window and swapping once (goal: at most
// 1.5 times), and a frame of play with ten zombies on the screen against an empty clear-and-swap
// frame (goal: at most 2 times), with the CPU time of all threads per frame and the vertex and
// index bytes it uploads (goal: at most 64 KB) beside it. Runs
// under Xvfb (DISPLAY) or, without a display, on SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "actors/weapon_script.h"
#include "bench_support.h"
#include "actors/zombie_script.h"
#include "combat/gamecamera_script.h"
#include "content/content.h"
#include "core/link_script.h"
#include "engine/backend/sdl/window.h"
#include "flow/gameplay_script.h"
#include "platform/camera.h"
#include "platform/engine.h"

namespace {

using ud::bench::controller;
using ud::bench::fresh_folder;
using ud::bench::use_display;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// CPU seconds of every thread of the process: llvmpipe shades on worker threads, so on a busy
// machine this wanders less than the wall clock.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_WindowStartupAgainstEmptyWindow(benchmark::State& state) {
  use_display();
  const std::string data = fresh_folder("window-startup");
  double empty_s = 0, game_s = 0;
  int runs = 0;
  ud::WindowOptions options;
  options.sound = false;
  for (auto _ : state) {
    {
      // The same window class on an engine with no scene: a window, a context, one swap.
      auto t0 = Clock::now();
      ud::EngineConfig config;
      config.data_dir = data;
      ud::Engine engine(config);
      auto window = ud::Window::open(engine, options);
      if (!window) {
        state.SkipWithError(window.reason().c_str());
        return;
      }
      (*window)->frame_now();
      empty_s += seconds_since(t0);
    }
    {
      auto t0 = Clock::now();
      ud::EngineConfig config;
      config.data_dir = data;
      ud::Engine engine(config);
      if (!ud::bench::load_game(engine, state)) return;
      auto window = ud::Window::open(engine, options);
      if (!window) {
        state.SkipWithError(window.reason().c_str());
        return;
      }
      ud::GAMEPLAY_Script* g = controller(engine);
      for (int i = 0; i < 600 && g && g->GamePlay_State != ud::GAME_STATE::MAIN_MENU; ++i) (*window)->frame_now();
      (*window)->frame_now();  // the menu's first frame on the screen
      game_s += seconds_since(t0);
      if (!g || g->GamePlay_State != ud::GAME_STATE::MAIN_MENU) {
        state.SkipWithError("the main menu never came");
        return;
      }
    }
    ++runs;
  }
  if (runs == 0) return;
  state.counters["empty_ms"] = empty_s / runs * 1e3;
  state.counters["game_ms"] = game_s / runs * 1e3;
  state.counters["ratio"] = game_s / empty_s;
  std::filesystem::remove_all(data);
}
BENCHMARK(BM_WindowStartupAgainstEmptyWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

// Hides every top object that draws, for the empty frame; gives back what each was. The
// controller and the navigation draw nothing and stay, so showing the rest again resumes play.
std::vector<std::pair<ud::SceneObject*, bool>> hide_all(ud::Engine& e) {
  std::vector<std::pair<ud::SceneObject*, bool>> was;
  for (ud::SceneObject* r : e.roots()) {
    if (r->name() == "Operation_Script" || r->name() == "Level_Navigation") continue;
    was.emplace_back(r, r->active_self());
    r->set_active(false);
  }
  return was;
}

void BM_PlayFrameTenZombiesAgainstEmptyFrame(benchmark::State& state) {
  use_display();
  const std::string data = fresh_folder("window-play");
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
  ud::GAMEPLAY_Script* g = controller(engine);
  for (int i = 0; i < 30; ++i) w.frame_now();
  ud::Link_Script::of(engine).User_Play_Day = 1;
  g->GamePlay_State = ud::GAME_STATE::GAME_READY_INIT;
  // The day's ten out and walking up the street, nobody losing: the frame a player sees most.
  ud::Camera* cam = g->Camera_Script ? g->Camera_Script->Camera_Component : nullptr;
  auto in_view = [&] {
    int n = 0;
    for (auto& [id, z] : g->Zombie_Script)
      if (ud::ZOMBIE_Script* zs = z.get(); zs && cam) {
        ud::Vec3 s = cam->world_to_screen_point(zs->object().position());
        n += s.z > 0 && s.x >= 0 && s.x <= engine.display().width ? 1 : 0;
      }
    return n;
  };
  // Nobody loses and fire is held: the frames measured have all ten standing.
  auto hold = [&] {
    g->Player_HP = 1e9f;
    for (auto& [index, w] : g->Weapon_Script) w->Magazine_NOW = w->Totoal_Bullet = 0;
  };
  int on_screen = 0;
  for (int i = 0; i < 60 * 90 && on_screen < 10; ++i) {
    engine.step(1.0f / 60);
    hold();
    on_screen = in_view();
  }
  if (on_screen < 10) {
    state.SkipWithError("ten zombies never stood in view");
    return;
  }
  for (int i = 0; i < 10; ++i) w.frame_now();

  double empty_s = 0, play_s = 0, empty_cpu = 0, play_cpu = 0;
  int64_t frames = 0;
  size_t uploaded = 0, most_uploaded = 0, triangles = 0;
  constexpr int kBlock = 5;
  // Frames after each switch before the measure: hidden and shown again, the level and the held
  // gun rejoin the static batch over the first two, each time lit again, which play does not do
  // every few frames.
  constexpr int kSwitch = 3;
  for (auto _ : state) {
    // Game time runs: the ten walk and play their clips, as in play. Frozen, they would stand
    // still long enough to join the static batch and be drawn as the level is.
    hold();
    auto was = hide_all(engine);
    for (int i = 0; i < kSwitch; ++i) w.frame_now();
    auto t0 = Clock::now();
    double c0 = cpu_seconds();
    for (int i = 0; i < kBlock; ++i) w.frame_now();
    empty_s += seconds_since(t0);
    empty_cpu += cpu_seconds() - c0;
    for (auto& [o, on] : was) o->set_active(on);
    for (int i = 0; i < kSwitch; ++i) w.frame_now();
    auto t1 = Clock::now();
    double c1 = cpu_seconds();
    for (int i = 0; i < kBlock; ++i) {
      w.frame_now();
      uploaded += w.uploaded_bytes();
      most_uploaded = std::max(most_uploaded, w.uploaded_bytes());
      triangles += w.drawn_triangles();
    }
    play_s += seconds_since(t1);
    play_cpu += cpu_seconds() - c1;
    frames += kBlock;
    on_screen = std::min(on_screen, in_view());
  }
  if (frames == 0) return;
  state.counters["empty_ms"] = empty_s / static_cast<double>(frames) * 1e3;
  state.counters["play_ms"] = play_s / static_cast<double>(frames) * 1e3;
  state.counters["ratio"] = play_s / empty_s;
  state.counters["empty_cpu_ms"] = empty_cpu / static_cast<double>(frames) * 1e3;
  state.counters["play_cpu_ms"] = play_cpu / static_cast<double>(frames) * 1e3;
  // Vertex and index bytes sent to the GPU per frame of play (goal: at most 64 KB).
  state.counters["upload_kb"] = static_cast<double>(uploaded) / static_cast<double>(frames) / 1024;
  state.counters["most_upload_kb"] = static_cast<double>(most_uploaded) / 1024;
  // Triangles the world pass draws a frame of play, the level's and the meshes'.
  state.counters["triangles"] = static_cast<double>(triangles) / static_cast<double>(frames);
  // The fewest in view at the end of a round.
  state.counters["zombies_in_view"] = on_screen;
  window->reset();
  std::filesystem::remove_all(data);
}
BENCHMARK(BM_PlayFrameTenZombiesAgainstEmptyFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
