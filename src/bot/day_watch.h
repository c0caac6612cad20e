// Watches the game's days from outside, as the bot's reports do, for a run the bot does not
// play: a replayed journal or a player's own run. Reads the screen state, never changes it.
#pragma once

#include <functional>

#include "bot/autoplay.h"
#include "platform/engine.h"

namespace ud {

class DayWatch {
 public:
  explicit DayWatch(Engine& engine) : engine_(engine) {}
  /// Looks at the game after a frame; calls on_day once for each day that ended.
  void after_frame();
  std::function<void(const DayReport&)> on_day;

 private:
  Engine& engine_;
  bool in_day_ = false;
  int day_ = 0;
  uint64_t start_frame_ = 0;
  double start_time_ = 0;
};

}  // namespace ud
