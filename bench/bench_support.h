// What the benchmarks that run the game share: a fresh data folder, the controller, a display.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "content/content.h"
#include "flow/gameplay_script.h"
#include "platform/engine.h"

namespace ud::bench {

/// An empty folder under the system's temporary folder, named after the benchmark.
inline std::string fresh_folder(const std::string& name) {
  std::string dir = std::filesystem::temp_directory_path() / ("ud-bench-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

/// The game scene's controller, or nullptr before the scene is loaded.
inline GAMEPLAY_Script* controller(Engine& e) { return GAMEPLAY_Script::Find(e); }

/// Registers the content and loads the game scene; false, with the benchmark skipped for the
/// reason, when the scene does not load.
inline bool load_game(Engine& e, benchmark::State& state) {
  content::register_all(e);
  if (auto s = e.load_scene(content::kGameScene); !s) {
    state.SkipWithError(s.reason().c_str());
    return false;
  }
  return true;
}

/// The window goes to Xvfb when DISPLAY is set, else to SDL's offscreen driver; no sound card.
inline void use_display() {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

}  // namespace ud::bench
