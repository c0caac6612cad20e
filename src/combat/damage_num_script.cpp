// The damage number's rise and fade. It works in screen pixels, as the hit's projection gives
// them, and places its rectangle through the canvas, which may be scaled to the screen. A new
// number makes room for itself among those still showing at its spot.
#include "combat/damage_num_script.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ud {

namespace {
// Pixels above the hit's screen point where the number starts, how far it may stand to either
// side (so two hits at one point do not cover each other), and how far it rises.
constexpr float kStartRise = 10;
constexpr float kSideways = 20;
constexpr float kRise = 200;
// Opacity lost per second: gone after two thirds of a second.
constexpr float kFadePerSecond = 1.5f;
// Game seconds from the start to the removal.
constexpr float kLifetime = 1.5f;
// Rapid fire makes numbers at one spot faster than they rise apart: the ones still showing are
// stacked a line apart over the newest. A line is the digits' height with a little air, and a
// digit's width, both as fractions of the font size.
constexpr float kStackLine = 0.9f;
constexpr float kDigitWidth = 0.62f;

float text_width(const Text* t, float k) {
  return t ? kDigitWidth * t->font_size * k * static_cast<float>(t->text.size()) : 0;
}
}  // namespace

Vec3 DAMAGE_NUM_Script::Screen_Pos() const {
  const UIRect* r = object().get<UIRect>();
  if (!r) return {0, 0, depth_};
  Rect s = r->screen_rect();
  return {s.x + r->pivot.x * s.w, s.y + r->pivot.y * s.h, depth_};
}

void DAMAGE_NUM_Script::Place(Vec3 screen) {
  depth_ = screen.z;
  const UIRect* r = object().get<UIRect>();
  Canvas* canvas = engine().ui().canvas();
  if (!r || !canvas) return;
  // Move the pivot by the canvas distance between where it is and where it should be.
  Vec3 now = Screen_Pos();
  float k = canvas->scale();
  if (!(k > 0)) return;
  Vec3 local = object().local_position();
  object().set_local_position({local.x + (screen.x - now.x) / k, local.y + (screen.y - now.y) / k, local.z});
}

void DAMAGE_NUM_Script::Damage_Num_Init(Vec3 Start_Pos, int _Damage_Num, bool _Critical_Check,
                                        bool _Weak_Point_Check) {
  const float u = engine().random().range(-1.0f, 1.0f);
  // Up, then to the left by u (a negative u goes right).
  Vec3 start = Start_Pos + Vec3{0, kStartRise, 0} + Vec3{-1, 0, 0} * (u * kSideways);
  Place(start);
  Target_Pos = start + Vec3{0, kRise, 0};
  if (Damage_Num) Damage_Num->text = std::to_string(_Damage_Num);
  Make_Room();
  Critical_Check = _Critical_Check;
  Weak_Point_Check = _Weak_Point_Check;
  Color_Alpha = 1;
  Operation_Check = true;
  // Coloured at once, not only from its first step: it may be drawn before that.
  Tint();
  object().destroy(kLifetime);
}

void DAMAGE_NUM_Script::Make_Room() {
  SceneObject* parent = object().parent();
  Canvas* canvas = engine().ui().canvas();
  if (!parent || !Damage_Num || !canvas) return;
  const float k = canvas->scale();
  const float line = kStackLine * Damage_Num->font_size * k;
  const Vec3 me = Screen_Pos();
  const float my_width = text_width(Damage_Num, k);
  struct Other {
    DAMAGE_NUM_Script* number;
    Vec3 at;
  };
  std::vector<Other> column;
  for (SceneObject* o : parent->children()) {
    DAMAGE_NUM_Script* n = o->get<DAMAGE_NUM_Script>();
    if (!n || n == this || o->destroyed() || !n->Operation_Check || n->Color_Alpha <= 0) continue;
    const Vec3 at = n->Screen_Pos();
    const bool side_by_side = std::fabs(at.x - me.x) >= (my_width + text_width(n->Damage_Num, k)) / 2;
    // Those well below stand clear already; those in the way or above make the column.
    if (!side_by_side && at.y > me.y - line) column.push_back({n, at});
  }
  std::sort(column.begin(), column.end(), [](const Other& a, const Other& b) { return a.at.y < b.at.y; });
  float lowest = me.y + line;
  for (const Other& o : column) {
    const float up = std::max(0.0f, lowest - o.at.y);
    if (up > 0) {
      // The whole rise moves with it, so it keeps rising and slowing as before.
      o.number->Place(o.at + Vec3{0, up, 0});
      o.number->Target_Pos.y += up;
    }
    lowest = o.at.y + up + line;
  }
}

void DAMAGE_NUM_Script::Num_Move_Operation() {
  const float dt = engine().delta_time();
  Vec3 now = Screen_Pos();
  Place({lerp(now.x, Target_Pos.x, dt), lerp(now.y, Target_Pos.y, dt), depth_});
  Color_Alpha -= kFadePerSecond * dt;
  if (Color_Alpha <= 0) Color_Alpha = 0;
  Tint();
}

void DAMAGE_NUM_Script::Tint() {
  if (!Damage_Num) return;
  if (Weak_Point_Check)
    Damage_Num->color = {1, 1, 0, Color_Alpha};
  else if (Critical_Check)
    Damage_Num->color = {1, 0, 0, Color_Alpha};
  else
    Damage_Num->color = {1, 1, 1, Color_Alpha};
}

}  // namespace ud
