// The day watch.
#include "bot/day_watch.h"

#include "core/link_script.h"
#include "flow/gameplay_script.h"

namespace ud {

// Turns the game's state into one report per day: a ready or play state opens the day and stores
// its starting marks, and a live end panel closes it and hands the differences to on_day.
void DayWatch::after_frame() {
  GAMEPLAY_Script* g = GAMEPLAY_Script::Find(engine_);
  if (!g) return;
  auto shown = [](SceneObject* o) { return o && o->live(); };
  Link_Script& link = Link_Script::of(engine_);
  switch (g->GamePlay_State) {
    case GAME_STATE::GAME_READY_INIT:
    case GAME_STATE::GAME_READY:
    case GAME_STATE::GAME_PLAY:
      if (!in_day_) {
        in_day_ = true;
        day_ = link.User_Play_Day;
        start_frame_ = engine_.frame_count();
        start_time_ = engine_.time();
      }
      return;
    case GAME_STATE::GAME_OVER:
    case GAME_STATE::GAME_CLEAR: {
      const bool clear = g->GamePlay_State == GAME_STATE::GAME_CLEAR;
      // The end state alone is not enough: the day stays open until its panel is live, and
      // clearing in_day_ then keeps later frames from reporting again.
      if (!in_day_ || !shown(clear ? g->Result_UI_OJ : g->GameOver_UI_OJ)) return;
      in_day_ = false;
      DayReport r;
      r.day = day_;
      r.result = clear ? "clear" : "over";
      r.kills = g->Zombie_Kill_Count;
      r.weak_point_kills = g->WeakPoint_Kill_Count;
      r.score = g->Player_Score;
      r.best_score = link.User_Score;
      r.gold = link.User_Gold;
      r.flashbangs = link.User_Flashbang;
      // to_text adds one, so this prints as gun 0.
      r.weapon = -1;  // the gun list is the bot's own knowledge
      r.frames = engine_.frame_count() - start_frame_;
      r.game_seconds = engine_.time() - start_time_;
      if (on_day) on_day(r);
      return;
    }
    default:
      // Other states, such as a pause, leave an open day open, so their frames count in its total.
      return;
  }
}

}  // namespace ud
