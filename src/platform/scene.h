// Scenes and templates as content describes them, the display settings the window applies and
// the engine's configuration.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ud {

class Engine;
class SceneObject;

/// One step of building a scene: makes some of its objects. Steps run one per frame.
using SceneStep = std::function<void(Engine&)>;
/// Builds an object template and returns its top object.
using TemplateBuilder = std::function<SceneObject&(Engine&)>;

/// An asynchronous scene load in progress.
class SceneLoad {
 public:
  /// Steps done over steps total, scaled to 0..0.9; 0.9 while activation is held back; 1 when done.
  float progress() const { return progress_; }
  /// True once the new scene replaced the old one.
  bool done() const { return done_; }
  /// While false the load stops at 0.9 and the current scene stays.
  bool allow_activation = true;
  /// The scene being loaded.
  const std::string& scene_name() const { return name_; }

 private:
  friend class Engine;
  std::string name_;
  float progress_ = 0;
  bool done_ = false;
};

/// Where a window stands on the desktop and how large it is, in screen points.
struct WindowPlacement {
  /// x and y at kUnplaced: the platform centres the window.
  static constexpr int kUnplaced = -1000000;
  int x = kUnplaced;
  int y = kUnplaced;
  /// Size, 320 x 180 at least.
  int width = 1280;
  int height = 720;
  bool operator==(const WindowPlacement&) const = default;
};

/// Screen and device settings that the window applies. Headless, they are only kept: nothing
/// reads them but the game.
struct DisplaySettings {
  /// Frames per second the window aims at; 0 sets no cap, -1 leaves it to the platform.
  int target_frame_rate = -1;
  /// True: the buffer swaps wait for the display's refresh, where the driver can.
  bool vsync = true;
  /// True: the window covers its display; false: a window as `window` says. The window writes
  /// it back when the player switches with its own key.
  bool fullscreen = false;
  /// The window's place and size while it is not fullscreen; the window writes back where the
  /// player moved or resized it, so the game can keep that for the next start.
  WindowPlacement window;
  /// The 3D pass's resolution as a fraction of the screen's, 0.5..1 (values outside are held
  /// there); the UI is always drawn at the screen's own.
  float render_scale = 1;
  /// True when the screen must never dim or sleep while the game runs.
  bool never_sleep = false;
  /// Screen size in pixels.
  int width = 1280;
  int height = 720;
  /// Screen density in dots per inch.
  float dpi = 160;
};

/// How an engine is made.
struct EngineConfig {
  /// Root folder of the resources; empty means the repository's assets/.
  std::string assets_dir;
  /// Folder of the preference store; empty means $XDG_DATA_HOME/undead-days/.
  std::string data_dir;
  /// Seed of the random source.
  uint64_t seed = 1;
};

}  // namespace ud
