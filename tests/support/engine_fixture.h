// Helpers shared by the tests: a log capture and fingers on laid-out rectangles.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace ud::test {

/// Collects every log line while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  /// Lines containing `text` (at the given level, or any level).
  int count(std::string_view text) const;
  int count(LogLevel level, std::string_view text) const;
  bool contains(std::string_view text) const { return count(text) > 0; }
  std::string all() const;
  const std::vector<std::pair<LogLevel, std::string>>& lines() const { return lines_; }

 private:
  std::vector<std::pair<LogLevel, std::string>> lines_;
  LogSink previous_;
};

/// The centre of an object's laid-out rectangle on the screen.
Vec2 screen_center(const SceneObject& object);
/// A finger goes down at `at` and comes up there again, a frame apart; steps the frames.
void tap_at(Engine& engine, Vec2 at, int finger = 0);
/// Taps the centre of an object's rectangle, through the same path as a finger.
void tap(Engine& engine, const SceneObject& object, int finger = 0);
/// A finger goes down at `from`, moves to `to` over `steps` frames and comes up there.
void drag(Engine& engine, Vec2 from, Vec2 to, int steps = 4, int finger = 0);
/// The back key, then one frame.
void press_back(Engine& engine);

}  // namespace ud::test
