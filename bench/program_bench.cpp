// The program as a player meets it, headless: one frame of play on day 100 with ten zombies
// walking and attacking and a shotgun firing (goal: at most 0.15 ms of CPU); start-up to the
// first frame of the main menu
// (goal: at most 50 ms), and a whole day played by the bot against the real time it took
// (goal: at least 100 times faster than the day's game time); the peak memory of the program
// while its bot plays ten days headless (goal: at most 100 MB).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actors/weapon_script.h"
#include "actors/zombie_script.h"
#include "bench_support.h"
#include "bot/autoplay.h"
#include "combat/gamecamera_script.h"
#include "core/link_script.h"
#include "content/content.h"
#include "flow/gameplay_script.h"
#include "platform/engine.h"
#include "platform/navigation.h"

namespace {

using ud::bench::controller;
using ud::bench::fresh_folder;

using Clock = std::chrono::steady_clock;

// Day 100: the day's ten standing, two or more striking, the pump shotgun firing eight rays a round
// with its traces, reloading when empty; the player cannot fall.
void BM_PlayFrameDay100ShotgunFiring(benchmark::State& state) {
  const std::string data = fresh_folder("day100");
  ud::Engine engine(ud::EngineConfig{"", data, 9});
  if (!ud::bench::load_game(engine, state)) return;
  ud::GAMEPLAY_Script* g = controller(engine);
  engine.run_frames(5);
  ud::Link_Script& link = ud::Link_Script::of(engine);
  link.User_MAX_Day = link.User_Play_Day = 100;
  link.Play_Select_Weapon_Index = g->Use_Weapon_Index[2];
  g->GamePlay_State = ud::GAME_STATE::GAME_READY_INIT;
  for (int i = 0; i < 10 && g->GamePlay_State != ud::GAME_STATE::GAME_PLAY; ++i) engine.step(1.0f / 60);
  ud::WEAPON_Script* gun = g->Weapon_Script.at(g->Now_Weapon_Index);
  // Up at the sky with the fire button held, so the rounds go on whatever stands in front.
  g->Camera_Script->set_enabled(false);
  g->Camera_Script->Camera_Transform->set_euler({-80, 0, 0});
  auto hold = [&] {
    g->Player_HP = 1e9f;
    g->Shot_Button_Down_Check = true;
    gun->Totoal_Bullet = 100;
  };
  int attacking = 0;
  for (int i = 0; i < 60 * 60 && attacking < 2; ++i) {
    hold();
    engine.step(1.0f / 60);
    attacking = 0;
    for (auto& [id, z] : g->Zombie_Script)
      attacking += z && z->Zombie_Move_State == ud::ZOMBIE_MOVE_STATE::STOP ? 1 : 0;
  }
  if (g->Zombie_Script.size() != 10 || attacking < 2) {
    state.SkipWithError(("the day never had ten with two striking: " + std::to_string(g->Zombie_Script.size()) + " made, " + std::to_string(attacking) + " striking, state " + std::to_string(static_cast<int>(g->GamePlay_State))).c_str());
    return;
  }
  int64_t fired = 0;
  int last = gun->Magazine_NOW;
  for (auto _ : state) {
    hold();
    engine.step(1.0f / 60);
    fired += gun->Magazine_NOW < last ? 1 : 0;
    last = gun->Magazine_NOW;
  }
  state.counters["rounds_per_frame"] = static_cast<double>(fired) / static_cast<double>(state.iterations());
  state.counters["zombies"] = static_cast<double>(g->Zombie_Script.size());
  std::filesystem::remove_all(data);
}
BENCHMARK(BM_PlayFrameDay100ShotgunFiring)->Unit(benchmark::kMicrosecond);

// Everything from nothing to the main menu's first frame: the engine, the content, the scene with
// its data files and saved data, and the frames the menu takes to come up.
void BM_StartupToMainMenu(benchmark::State& state) {
  const std::string data = fresh_folder("startup");
  int frames = 0;
  for (auto _ : state) {
    ud::EngineConfig config;
    config.data_dir = data;
    ud::Engine engine(config);
    if (!ud::bench::load_game(engine, state)) return;
    ud::GAMEPLAY_Script* g = controller(engine);
    frames = 0;
    while (g && g->GamePlay_State != ud::GAME_STATE::MAIN_MENU && frames < 600) {
      engine.step(1.0f / 60);
      ++frames;
    }
    if (!g || g->GamePlay_State != ud::GAME_STATE::MAIN_MENU) {
      state.SkipWithError("the main menu never came");
      return;
    }
  }
  state.counters["frames"] = frames;
  std::filesystem::remove_all(data);
}
BENCHMARK(BM_StartupToMainMenu)->Unit(benchmark::kMillisecond);

// Day 1 from the main menu to its result panel, played by the bot at the fixed step.
void BM_HeadlessDayAgainstRealTime(benchmark::State& state) {
  double game_s = 0, real_s = 0;
  int days = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string data = fresh_folder("day");
    auto engine = std::make_unique<ud::Engine>(ud::EngineConfig{"", data, 7});
    if (!ud::bench::load_game(*engine, state)) return;
    // The navigation mesh builds beside the start-up and is taken in when the first zombie
    // walks: a player needs seconds to get there, the bot a few milliseconds. The day starts
    // with it built, as it does for a player.
    if (!ud::navigation(*engine).built()) {
      state.SkipWithError("the level has no navigation mesh");
      return;
    }
    ud::Autoplay bot(*engine, {1, true});
    state.ResumeTiming();
    auto t0 = Clock::now();
    for (int i = 0; i < 60 * 60 * 30 && !bot.done(); ++i) {
      bot.before_frame();
      engine->step(1.0f / 60);
    }
    real_s += std::chrono::duration<double>(Clock::now() - t0).count();
    if (!bot.done()) {
      state.SkipWithError("the bot did not finish the day");
      return;
    }
    game_s += bot.reports()[0].game_seconds;
    ++days;
    state.PauseTiming();
    engine.reset();
    std::filesystem::remove_all(data);
    state.ResumeTiming();
  }
  if (days == 0) return;
  state.counters["game_s_per_day"] = game_s / days;
  state.counters["times_real_time"] = game_s / real_s;
}
BENCHMARK(BM_HeadlessDayAgainstRealTime)->Unit(benchmark::kMillisecond)->Iterations(3);

// The program itself, as a player or CI starts it; the peak is the child's resident set.
void BM_TenDayBotPeakMemory(benchmark::State& state) {
  const std::string data = fresh_folder("memory");
  const std::string program = std::string(UD_BINARY_DIR) + "/undead-days";
  double peak_mb = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(data);
    std::vector<std::string> args = {program, "--headless", "--autoplay", "--days", "10", "--json", "--seed", "3",
                                     "--data-dir", data};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
      state.SkipWithError(("cannot start " + program).c_str());
      return;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the ten-day run failed");
      return;
    }
    peak_mb = std::max(peak_mb, static_cast<double>(usage.ru_maxrss) / 1024.0);
  }
  state.counters["peak_MB"] = peak_mb;
  std::filesystem::remove_all(data);
}
BENCHMARK(BM_TenDayBotPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
