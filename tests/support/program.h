// The game program as a separate process for end-to-end tests, and its screenshots as pictures.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace ud::test {

/// The undead-days program of the build these tests belong to (UD_BINARY_DIR).
std::string program_path();

/// Runs a command (found on PATH when it has no '/') without a shell and waits for it; its
/// standard output and error go to `output`. Returns the exit status, -1 when it did not start
/// or was killed.
int run_command(const std::vector<std::string>& args, std::string& output);

/// The program, started without a shell, its output in files under `dir`. `env` entries
/// ("NAME=value") replace the same names of this process's environment; a bare "NAME=" removes it.
class Program {
 public:
  Program(const std::vector<std::string>& args, const std::string& dir, const std::vector<std::string>& env = {});
  /// Kills it if it still runs.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  bool started() const { return pid_ > 0; }
  /// The exit status (128 + signal when killed), or -1 when it did not end within the time.
  int wait(double seconds);
  /// Waits until its log holds `text`.
  bool log_shows(const std::string& text, double seconds) const;
  /// How often its log holds `text` now.
  int log_count(const std::string& text) const;
  void signal(int sig) const;
  std::string stderr_text() const;
  std::string stdout_text() const;

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

/// Turns the immutable flag of a folder on or off; false where the file system or the user
/// cannot. Unlike a mode, it binds root too.
bool set_immutable(const std::string& dir, bool on);

/// A virtual X server of its own, on the display number it picks itself; stopped with the object.
class Xvfb {
 public:
  /// `screen` as Xvfb takes it: width x height x depth.
  explicit Xvfb(const std::string& screen = "1280x720x24");
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  /// ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

/// A window manager (openbox) on an X display, as a desktop has one: fullscreen and the windows'
/// frames need it. Stopped with the object.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

/// A screenshot: 8-bit RGB, looked up with y up like screen points.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  uint32_t at(Vec2 p) const;
  /// The colour most pixels have.
  uint32_t most_common() const;
  /// The brightness variance over the picture (0 for one colour).
  double variance() const;
  /// Part of the pixels inside `r` (screen points) whose colour differs from `c` by more than
  /// `gap` in some channel.
  double share_differing(float x, float y, float w, float h, uint32_t c, int gap = 12) const;
};

/// Reads a PNG; an empty picture when it cannot.
Picture load_picture(const std::string& path);
/// The largest difference of one channel between two colours.
int channel_gap(uint32_t a, uint32_t b);

}  // namespace ud::test
