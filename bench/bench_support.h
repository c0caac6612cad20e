// What the benchmarks that run the game share: a fresh data folder, the controller, a display.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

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
inline GAMEPLAY_Script* controller(Engine& e) {
  SceneObject* op = e.find("Operation_Script");
  return op ? op->get<GAMEPLAY_Script>() : nullptr;
}

/// The window goes to Xvfb when DISPLAY is set, else to SDL's offscreen driver; no sound card.
inline void use_display() {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

}  // namespace ud::bench
