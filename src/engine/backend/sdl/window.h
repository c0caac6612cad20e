// The desktop (and later Android) window: an SDL2 window with a GL context, the variable-step
// frame loop around Engine::step, input events, sound and screenshots. app/ uses only this.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"

namespace ud {

struct WindowOptions {
  std::string title = "Undead Days";
  /// Window size in screen points at the start; the player may resize it.
  int width = 1280;
  int height = 720;
  /// Where the window opens, in screen points; WindowPlacement::kUnplaced centres it, and so
  /// does a place on no display that is connected now.
  int x = WindowPlacement::kUnplaced;
  int y = WindowPlacement::kUnplaced;
  bool fullscreen = false;
  /// Where screenshots go; empty: no screenshots.
  std::string screenshot_path;
  /// Where each screenshot's 3D pass goes alone, at the resolution it was drawn at; empty: not
  /// written.
  std::string world_screenshot_path;
  /// Real seconds after which one screenshot is written and the program ends; < 0: never.
  double screenshot_at = -1;
  /// Frame after which one screenshot is written and the program ends; 0: never.
  uint64_t screenshot_frame = 0;
  /// Real seconds after which the loop ends; < 0: when the window is closed.
  double run_seconds = -1;
  /// Frames after which the loop ends; 0: no limit.
  uint64_t run_frames = 0;
  /// A counter a signal handler bumps: each change writes a screenshot and the game goes on.
  const volatile std::sig_atomic_t* screenshot_signal = nullptr;
  /// False keeps the game silent without trying the sound card.
  bool sound = true;
  /// True when the game's screen size comes from elsewhere (a replay's journal): the window
  /// resizes itself to it.
  bool follow_display = false;
  /// Called before each frame, after the window's own events are queued (the autoplay bot
  /// queues its fingers there).
  std::function<void()> before_frame;
};

/// The window and everything that needs it. One at a time; the engine must outlive it.
class Window {
 public:
  /// Opens the window on `engine` and installs it as the engine's backend and sound output
  /// (silent, with one log line, when there is no sound card); the reason says what is missing
  /// (no display, no OpenGL 3.3 or ES 3.0, no fonts).
  static Result<std::unique_ptr<Window>> open(Engine& engine, WindowOptions options);
  /// From now on a required asset refused (stop_on_refused_asset) also shows its line in a
  /// message box, before any window opens too (the scene loads first); nothing is shown on
  /// SDL's offscreen and dummy drivers, which have no screen to show it on.
  static void tell_refusals_in_a_box();
  /// Gives the engine back its headless backend and silent output, then closes SDL.
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Runs frames until the window is closed, the engine is asked to quit or the options end
  /// it; fails when a screenshot could not be written.
  Status run();
  /// One frame at once, with no frame cap, finished by the GPU before it returns (for
  /// benchmarks); fails when a screenshot could not be written.
  Status frame_now();
  /// Frames drawn so far.
  uint64_t frames() const;
  /// Bytes of vertex and index data the last frame sent to the GPU.
  size_t uploaded_bytes() const;
  /// Triangles the last frame's world pass asked the GPU to draw.
  size_t drawn_triangles() const;

 private:
  Window();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ud
