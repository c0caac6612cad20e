// The autoplay bot: plays the real game as a player would, only through the input queue (taps on
// buttons by their rectangles, a dragging finger to aim), and reports every day it finished.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace ud {

class GAMEPLAY_Script;
class ZOMBIE_Script;

/// What one finished day came to.
struct DayReport {
  int day = 0;
  /// "clear" or "over".
  std::string result;
  int kills = 0;
  int weak_point_kills = 0;
  int score = 0;
  int best_score = 0;
  /// Gold owned once the day's pay is in.
  int gold = 0;
  int flashbangs = 0;
  /// Gun-list entry (0..5) the day was played with.
  int weapon = 0;
  uint64_t frames = 0;
  double game_seconds = 0;
  double wall_ms = 0;
};

/// One JSON object on one line, keys in a fixed order.
std::string to_json(const DayReport& r);
/// One line a person reads.
std::string to_text(const DayReport& r);

class Autoplay {
 public:
  struct Settings {
    /// Days to finish (cleared or lost) before done() turns true.
    int days = 1;
    /// False: the bot never aims at a zombie (it looks at the sky), so it never fires.
    bool shoot = true;
  };
  Autoplay(Engine& engine, Settings settings);

  /// Looks at the screen as it is now and queues the input for the next frame. Call it before
  /// every Engine::step.
  void before_frame();
  /// True once the asked-for days are finished.
  bool done() const { return static_cast<int>(reports_.size()) >= settings_.days; }
  const std::vector<DayReport>& reports() const { return reports_; }
  /// Called with each day's report as the day ends.
  std::function<void(const DayReport&)> on_day;

 private:
  GAMEPLAY_Script* game();
  /// Queues a tap at the centre of the live object of that name, if it takes a finger there.
  bool tap(const std::string& name);
  void tap_at(Vec2 at);
  void menus(GAMEPLAY_Script& g);
  void gun_select(GAMEPLAY_Script& g);
  void play(GAMEPLAY_Script& g);
  void aim(GAMEPLAY_Script& g, Vec2 crosshair);
  /// The point of a zombie the bot shoots at, if a player could see it on the screen now.
  bool visible_target(GAMEPLAY_Script& g, ZOMBIE_Script& z, Vec3& world, Vec2& screen);
  void start_day();
  void finish_day(GAMEPLAY_Script& g, bool clear);
  void lift_aim_finger();

  Engine& engine_;
  Settings settings_;
  std::vector<DayReport> reports_;

  // The aiming finger (id 0) and the finger that taps buttons (id 1).
  bool aim_down_ = false;
  Vec2 aim_at_;
  uint64_t aim_down_frame_ = 0;
  bool tap_up_pending_ = false;
  Vec2 tap_pos_;
  uint64_t next_tap_frame_ = 0;
  uint64_t next_flashbang_frame_ = 0;

  // The day in play.
  bool in_day_ = false;
  bool day_reported_ = false;
  int day_ = 0;
  int weapon_entry_ = 0;
  uint64_t day_start_frame_ = 0;
  double day_start_time_ = 0;
  double day_start_real_ = 0;
};

}  // namespace ud
