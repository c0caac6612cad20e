// The autoplay bot. It decides from what is on the screen (the live panels, where zombies stand
// in the view) and acts only by queueing fingers, so it exercises the same path as a player.
#include "bot/autoplay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "actors/weapon_script.h"
#include "actors/zombie_script.h"
#include "combat/gamecamera_script.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace ud {

namespace {
constexpr int kAimFinger = 0;
constexpr int kTapFinger = 1;
// Frames between two taps, so each panel has come up before the next tap.
constexpr uint64_t kTapGap = 12;
// Fraction of the crosshair's error the finger corrects per frame; the camera follows its
// holder with a lag, so a full correction would overshoot.
constexpr float kAimGain = 0.3f;
constexpr float kMaxFingerStep = 50;
// Zombies this close (world units) count as upon the player for a flashbang.
constexpr float kCloseRange = 7;
constexpr int kCloseForFlashbang = 3;

SceneObject* root_of(SceneObject* o) {
  while (o && o->parent()) o = o->parent();
  return o;
}

bool shown(SceneObject* o) { return o && o->live(); }

// Wall time of the run, for the report only: nothing the bot decides depends on it.
double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::string to_json(const DayReport& r) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "{\"day\":%d,\"result\":\"%s\",\"kills\":%d,\"weak_point_kills\":%d,\"score\":%d,"
                "\"best_score\":%d,\"gold\":%d,\"flashbangs\":%d,\"weapon\":%d,\"frames\":%llu,"
                "\"game_seconds\":%.3f,\"wall_ms\":%.1f}",
                r.day, r.result.c_str(), r.kills, r.weak_point_kills, r.score, r.best_score, r.gold, r.flashbangs,
                r.weapon, static_cast<unsigned long long>(r.frames), r.game_seconds, r.wall_ms);
  return buf;
}

std::string to_text(const DayReport& r) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "Day %d %s: %d kills (%d on the weak point), score %d (best %d), gold %d, %d flashbangs, "
                "gun %d, %.1f s of play in %.0f ms",
                r.day, r.result == "clear" ? "cleared" : "lost", r.kills, r.weak_point_kills, r.score, r.best_score,
                r.gold, r.flashbangs, r.weapon + 1, r.game_seconds, r.wall_ms);
  return buf;
}

Autoplay::Autoplay(Engine& engine, Settings settings) : engine_(engine), settings_(settings) {}

GAMEPLAY_Script* Autoplay::game() {
  return GAMEPLAY_Script::Find(engine_);
}

void Autoplay::tap_at(Vec2 at) {
  engine_.input().push(InputEvent::touch(kTapFinger, TouchPhase::Began, at));
  tap_up_pending_ = true;
  tap_pos_ = at;
  next_tap_frame_ = engine_.frame_count() + kTapGap;
}

bool Autoplay::tap(const std::string& name) {
  SceneObject* o = engine_.find(name);
  if (!shown(o)) return false;
  const UIRect* r = o->get<UIRect>();
  if (!r) return false;
  Vec2 at = r->screen_rect().center();
  // Only what a finger really reaches: a covered button is not there for a player.
  UIRect* hit = engine_.ui().hit_test(at);
  bool reaches = false;
  for (SceneObject* p = hit ? &hit->object() : nullptr; p; p = p->parent()) reaches |= p == o;
  if (!reaches) return false;
  tap_at(at);
  return true;
}

void Autoplay::lift_aim_finger() {
  if (!aim_down_) return;
  engine_.input().push(InputEvent::touch(kAimFinger, TouchPhase::Ended, aim_at_));
  aim_down_ = false;
}

void Autoplay::before_frame() {
  if (tap_up_pending_) {
    engine_.input().push(InputEvent::touch(kTapFinger, TouchPhase::Ended, tap_pos_));
    tap_up_pending_ = false;
  }
  if (done()) {
    lift_aim_finger();
    return;
  }
  GAMEPLAY_Script* g = game();
  if (!g) return;
  if (g->GamePlay_State == GAME_STATE::GAME_PLAY) {
    play(*g);
    return;
  }
  lift_aim_finger();
  menus(*g);
}

void Autoplay::menus(GAMEPLAY_Script& g) {
  switch (g.GamePlay_State) {
    case GAME_STATE::GAME_OVER:
      if (shown(g.GameOver_UI_OJ)) finish_day(g, false);
      break;
    case GAME_STATE::GAME_CLEAR:
      if (shown(g.Result_UI_OJ)) finish_day(g, true);
      break;
    case GAME_STATE::GAME_READY_INIT:
    case GAME_STATE::GAME_READY:
      start_day();
      return;
    default:
      break;
  }
  if (engine_.frame_count() < next_tap_frame_ || done()) return;
  // Whatever covers the screen first: ads, then popups, then the screen's own buttons.
  if (SceneObject* ad = engine_.find("Ad_Interstitial"); shown(ad)) {
    if (const UIRect* r = ad->get<UIRect>()) tap_at(r->screen_rect().center());
    return;
  }
  for (const char* close : {"Ad_Rewarded_Close_Button", "GetGold_Exit_Button", "NotAd_Exit_Button",
                            "Review_Exit_Button", "Shop_Exit_Button", "Common_OK_Button"})
    if (tap(close)) return;
  switch (g.GamePlay_State) {
    case GAME_STATE::MAIN_MENU:
      tap("Tap_To_Start_Button");
      break;
    case GAME_STATE::GUN_SELECT:
      gun_select(g);
      break;
    case GAME_STATE::OPTION:
    case GAME_STATE::GAME_PAUSE:
      tap("Option_Exit_Button");
      break;
    case GAME_STATE::GAME_OVER:
      if (day_reported_) tap("GameOver_Tap_Button");
      break;
    case GAME_STATE::GAME_CLEAR:
      if (day_reported_) tap("Result_Tap_Button");
      break;
    default:
      break;
  }
}

void Autoplay::gun_select(GAMEPLAY_Script& g) {
  Link_Script& link = Link_Script::of(engine_);
  auto unlocked = [&](int i) { return i == 0 || link.User_MAX_Day >= link.Gun_Unlock_Day[static_cast<size_t>(i)]; };
  auto owned = [&](int i) { return i == 0 || link.User_Gun_Buy_Check[static_cast<size_t>(i)] == 1; };
  auto price = [&](int i) { return link.Gun_Use_Price[static_cast<size_t>(i)]; };
  if (shown(g.Gunbuy_OJ)) {
    tap(link.User_Gold >= price(g.Gun_Buy_Index) ? "Gunbuy_Buy_Button" : "Gunbuy_Exit_Button");
    return;
  }
  // The next gun first, as soon as it is unlocked and paid for.
  for (int i = 1; i < 6; ++i)
    if (unlocked(i) && !owned(i) && link.User_Gold >= price(i)) {
      tap("Gun_List_" + std::to_string(i));
      return;
    }
  // Flashbangs with what is left, keeping the next gun's price once it is near.
  int keep = 0;
  for (int i = 1; i < 6; ++i)
    if (!owned(i)) {
      if (link.User_MAX_Day + 3 >= link.Gun_Unlock_Day[static_cast<size_t>(i)]) keep = price(i);
      break;
    }
  if (link.User_Flashbang < 2 && link.User_Gold >= link.Flashbang_Price + keep) {
    tap("Flashbang_Button");
    return;
  }
  int best = 0;
  for (int i = 5; i > 0; --i)
    if (unlocked(i) && owned(i)) {
      best = i;
      break;
    }
  if (tap("Gun_List_" + std::to_string(best))) weapon_entry_ = best;
}

bool Autoplay::visible_target(GAMEPLAY_Script& g, ZOMBIE_Script& z, Vec3& world, Vec2& screen) {
  Camera* cam = g.Camera_Script ? g.Camera_Script->Camera_Component : nullptr;
  if (!cam || z.NOW_HP <= 0) return false;
  const DisplaySettings& d = engine_.display();
  // The weak point when it shows, else the chest; the body's other parts as a last resort.
  std::vector<SceneObject*> points;
  SceneObject* weak = nullptr;
  for (const Ref<SceneObject>& p : z.Hit_Point)
    if (SceneObject* o = p.get(); o && o->live()) {
      if (o->name() == z.Weak_Point_Name) weak = o;
      points.push_back(o);
    }
  std::stable_sort(points.begin(), points.end(), [](SceneObject* a, SceneObject* b) {
    return (a->name().find("Chest") != std::string::npos) > (b->name().find("Chest") != std::string::npos);
  });
  if (weak) points.insert(points.begin(), weak);
  for (SceneObject* p : points) {
    Vec3 at = p->position();
    Vec3 s = cam->world_to_screen_point(at);
    if (s.z <= cam->near_plane() || s.x < 0 || s.y < 0 || s.x > static_cast<float>(d.width) ||
        s.y > static_cast<float>(d.height))
      continue;
    // Seen only when nothing of the street stands in front of it.
    Ray ray = cam->screen_point_to_ray({s.x, s.y, 0});
    std::optional<RayHit> hit = engine_.physics().ray_cast(ray.origin, ray.direction);
    if (!hit) continue;
    SceneObject* o = hit->object.get();
    if (!o || root_of(o) != &z.object()) continue;
    world = at;
    screen = {s.x, s.y};
    return true;
  }
  return false;
}

void Autoplay::play(GAMEPLAY_Script& g) {
  Link_Script& link = Link_Script::of(engine_);
  // A day entered some other way (a test, a replay) counts from here.
  if (!in_day_) start_day();
  Vec2 crosshair{static_cast<float>(engine_.display().width) / 2, static_cast<float>(engine_.display().height) / 2};
  if (g.Aim_Spot)
    if (const UIRect* r = g.Aim_Spot->get<UIRect>()) crosshair = r->screen_rect().center();
  if (!aim_down_) {
    // Put the finger down away from the buttons, and not twice in a quick pair: the game
    // takes two quick touch-downs for a flashbang throw.
    if (engine_.frame_count() < aim_down_frame_ + 20) return;
    aim_at_ = crosshair;
    engine_.input().push(InputEvent::touch(kAimFinger, TouchPhase::Began, aim_at_));
    aim_down_ = true;
    aim_down_frame_ = engine_.frame_count();
    return;
  }
  aim(g, crosshair);

  // Buttons only while the aiming finger is down, so a tap never counts toward a double tap.
  if (engine_.frame_count() < next_tap_frame_ || tap_up_pending_) return;
  WEAPON_Script* w = nullptr;
  if (auto it = g.Weapon_Script.find(g.Now_Weapon_Index); it != g.Weapon_Script.end()) w = it->second;
  int close = 0;
  if (Camera* cam = g.Camera_Script ? g.Camera_Script->Camera_Component : nullptr)
    for (auto& [id, ref] : g.Zombie_Script)
      if (ZOMBIE_Script* z = ref.get(); z && z->NOW_HP > 0)
        close += (z->object().position() - cam->object().position()).length() < kCloseRange ? 1 : 0;
  if (settings_.shoot && close >= kCloseForFlashbang && link.User_Flashbang > 0 && !g.Grenade_Ani_Check &&
      engine_.frame_count() >= next_flashbang_frame_) {
    if (tap("Grenade_Button")) next_flashbang_frame_ = engine_.frame_count() + 180;
    return;
  }
  // Reload in a lull rather than when the magazine runs dry in a zombie's face.
  if (w && g.Shooting_State == SHOOTING_STATE::IDLE && !g.Shot_Button_Down_Check && close == 0 &&
      w->Magazine_NOW * 3 < w->Magazine_MAX && w->Totoal_Bullet > 0 && w->Weapon_Kind != WEAPON_KIND::Bow)
    tap("Reload_Button");
}

void Autoplay::aim(GAMEPLAY_Script& g, Vec2 crosshair) {
  Vec2 want = crosshair;
  const DisplaySettings& d = engine_.display();
  if (!settings_.shoot) {
    // Up into the sky, held at the view's upper limit, where no ray meets a zombie.
    want = {crosshair.x, crosshair.y + 200};
  } else {
    float best = 1e30f;
    bool found = false;
    Camera* cam = g.Camera_Script ? g.Camera_Script->Camera_Component : nullptr;
    // The nearest seen zombie, ties to the first in the list. A zombie is never seen nearer than
    // its nearest hit point: taking them nearest first, those behind the best so far need no
    // sight rays, which are most of the bot's time.
    struct Candidate {
      float reach;
      size_t order;
      ZOMBIE_Script* z;
    };
    std::vector<Candidate> candidates;
    if (cam)
      for (auto& [id, ref] : g.Zombie_Script)
        if (ZOMBIE_Script* z = ref.get()) {
          float reach = 1e30f;
          for (const Ref<SceneObject>& p : z->Hit_Point)
            if (SceneObject* o = p.get(); o && o->live())
              reach = std::min(reach, (o->position() - cam->object().position()).length());
          candidates.push_back({reach, candidates.size(), z});
        }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.reach < b.reach || (a.reach == b.reach && a.order < b.order); });
    size_t best_order = 0;
    for (const Candidate& c : candidates) {
      if (c.reach > best) break;
      Vec3 world;
      Vec2 screen;
      if (!visible_target(g, *c.z, world, screen)) continue;
      float dist = (world - cam->object().position()).length();
      if (dist < best || (found && dist == best && c.order < best_order)) {
        best = dist;
        best_order = c.order;
        want = screen;
        found = true;
      }
    }
    if (!found) {
      // Nobody in sight: look back down the street toward the nearest zombie, if any.
      for (auto& [id, ref] : g.Zombie_Script) {
        ZOMBIE_Script* z = ref.get();
        if (!z || !cam || z->NOW_HP <= 0) continue;
        Vec3 s = cam->world_to_screen_point(z->object().position());
        float dist = (z->object().position() - cam->object().position()).length();
        if (dist >= best) continue;
        best = dist;
        if (s.z > 0) {
          want = {std::clamp(s.x, 0.0f, static_cast<float>(d.width)), std::clamp(s.y, 0.0f, static_cast<float>(d.height))};
        } else {
          // Behind the camera the projection mirrors: turn the short way round.
          want = {s.x < crosshair.x ? static_cast<float>(d.width) : 0.0f, crosshair.y};
        }
      }
    }
  }
  Vec2 step = (want - crosshair) * kAimGain;
  step.x = std::clamp(step.x, -kMaxFingerStep, kMaxFingerStep);
  step.y = std::clamp(step.y, -kMaxFingerStep, kMaxFingerStep);
  if (std::abs(step.x) < 0.05f && std::abs(step.y) < 0.05f) {
    engine_.input().push(InputEvent::touch(kAimFinger, TouchPhase::Stationary, aim_at_));
    return;
  }
  aim_at_ = aim_at_ + step;
  // Near the edge the finger lifts; it comes down again at the crosshair and drags on from
  // the view as it stands.
  float margin = 0.15f * static_cast<float>(std::min(d.width, d.height));
  if (aim_at_.x < margin || aim_at_.y < margin || aim_at_.x > static_cast<float>(d.width) - margin ||
      aim_at_.y > static_cast<float>(d.height) - margin) {
    lift_aim_finger();
    return;
  }
  engine_.input().push(InputEvent::touch(kAimFinger, TouchPhase::Moved, aim_at_));
}

void Autoplay::start_day() {
  in_day_ = true;
  day_reported_ = false;
  day_ = Link_Script::of(engine_).User_Play_Day;
  day_start_frame_ = engine_.frame_count();
  day_start_time_ = engine_.time();
  day_start_real_ = wall_seconds();
}

void Autoplay::finish_day(GAMEPLAY_Script& g, bool clear) {
  if (day_reported_ || !in_day_) return;
  Link_Script& link = Link_Script::of(engine_);
  DayReport r;
  r.day = day_;
  r.result = clear ? "clear" : "over";
  r.kills = g.Zombie_Kill_Count;
  r.weak_point_kills = g.WeakPoint_Kill_Count;
  r.score = g.Player_Score;
  r.best_score = link.User_Score;
  r.gold = link.User_Gold;
  r.flashbangs = link.User_Flashbang;
  r.weapon = weapon_entry_;
  r.frames = engine_.frame_count() - day_start_frame_;
  r.game_seconds = engine_.time() - day_start_time_;
  r.wall_ms = (wall_seconds() - day_start_real_) * 1000.0;
  reports_.push_back(r);
  day_reported_ = true;
  in_day_ = false;
  next_tap_frame_ = engine_.frame_count() + kTapGap;
  if (on_day) on_day(r);
}

}  // namespace ud
