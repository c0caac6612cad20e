// Touch and aiming: one tracked finger turns the view within fixed limits, a quick second tap
// throws a flashbang, and the crosshair turns red and raises the fire request over a zombie.
#include <optional>

#include "actors/weapon_script.h"
#include "actors/zombie_script.h"
#include "combat/gamecamera_script.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace ud {

namespace {

// A second touch-down sooner than this after the first is a double tap, in seconds.
constexpr float kDoubleTapTime = 0.2f;
// Pitch turns slower than yaw: a phone is wider than it is tall.
constexpr float kPitchShare = 0.8f;
// The sensitivity a zero or negative option falls back to, degrees per pixel, so that dragging
// never stops working entirely.
constexpr float kLeastSensitivity = 0.01f;

// The centre of a UI element on the screen, pixels from the bottom left.
Vec2 Screen_Point(const SceneObject* o) {
  const UIRect* r = o ? o->get<UIRect>() : nullptr;
  return r ? r->screen_rect().center() : Vec2{};
}

// Wraps into 0..360 once, as a single drag step never needs more.
float Wrap_Angle(float a) {
  if (a < 0) return a + 360;
  if (a > 360) return a - 360;
  return a;
}

// Holds an angle inside [0, lo) or (hi, 360] with L the limit parameter, lo = 45 - L and
// hi = L + 315. `previous` is the last result: an angle that reached a limit stays there until the
// raw angle comes back into range from that side, so a fast drag through the forbidden band
// cannot jump out at the other limit.
float Clamp_Angle(float angle, int limit, float& previous) {
  const float lo = 45.0f - static_cast<float>(limit);
  const float hi = static_cast<float>(limit) + 315.0f;
  if (previous == hi && angle < previous) angle = hi;
  if (previous == lo && angle > previous) angle = lo;
  if (lo <= angle && angle <= 180)
    angle = lo;
  else if (180 < angle && angle <= hi)
    angle = hi;
  previous = angle;
  return angle;
}

SceneObject* Root_Of(SceneObject* o) {
  while (o && o->parent()) o = o->parent();
  return o;
}

}  // namespace

void GAMEPLAY_Script::Screen_Touch_Operation() {
  Input& input = engine().input();
  // Touches are read only in play: the finger of a drag that was lifted in the pause (or lifted
  // and put down again) must not keep that drag, or the view stays dead or jumps.
  if (Touch_State) {
    bool held = false;
    for (int i = 0; i < input.touch_count(); ++i) {
      const Touch& touch = input.touch(i);
      if (touch.finger_id == Touch_fingerId && touch.phase != TouchPhase::Began) held = true;
    }
    if (!held) Touch_Release();
  }
  for (int i = 0; i < input.touch_count(); ++i) {
    const Touch& touch = input.touch(i);
    if (touch.phase == TouchPhase::Ended) {
      if (Touch_State && touch.finger_id == Touch_fingerId) {
        // A turn with the keys is no tap: a real finger that lands as the look finger lifts
        // starts a pair of its own.
        if (Touch_fingerId == kLookFinger) {
          Touch_Tap_Check = 0;
          Touch_Tap_Time = 0;
        }
        Touch_Release();
      }
      continue;
    }
    if (touch.phase == TouchPhase::Began && !Touch_State) {
      Touch_State = true;
      Touch_fingerId = touch.finger_id;
      if (engine().ui().hit_test(touch.position)) {
        // A touch on a button is the button's: hammering FIRE or RELOAD must not throw a
        // flashbang, nor may a tap on one finish a pair begun on the open screen.
        Touch_Tap_Check = 0;
        Touch_Tap_Time = 0;
      } else {
        ++Touch_Tap_Check;
      }
    }
    // A cancelled touch still drives the view: only its end releases the finger.
    if (Touch_State && touch.finger_id == Touch_fingerId)
      GameCamera_Rotation_Operation(touch.position.x, touch.position.y);
  }
  Touch_Tap_Opration();
}

void GAMEPLAY_Script::Touch_Release() {
  Touch_fingerId = -1;
  Touch_State = false;
  GameCamera_Rotation_First_Check = false;
  GameCamera_Before_Point_X = GameCamera_Before_Point_Y = 0;
  GameCamera_Now_Rotation_X = GameCamera_Now_Rotation_Y = 0;
}

void GAMEPLAY_Script::Touch_Tap_Opration() {
  if (Touch_Tap_Check == 2) {
    if (Touch_Tap_Time < kDoubleTapTime) {
      Touch_Tap_Check = 0;
      Touch_Tap_Time = 0;
      // Through the same dispatch as the button, so the throw obeys the same rules.
      engine().send_message(object(), "Button_Down_Event", "Grenade_Button");
    } else {
      // Too slow: the second tap opens a new pair.
      Touch_Tap_Check = 1;
      Touch_Tap_Time = 0;
    }
  } else if (Touch_Tap_Check == 1) {
    Touch_Tap_Time += engine().delta_time();
  }
}

void GAMEPLAY_Script::GameCamera_Rotation_Operation(float Now_Point_X, float Now_Point_Y) {
  if (!Camera_Script) return;
  if (!GameCamera_Rotation_First_Check) {
    GameCamera_Rotation_First_Check = true;
    GameCamera_Before_Point_X = Now_Point_X;
    GameCamera_Before_Point_Y = Now_Point_Y;
    Vec3 e = Camera_Script->Camera_Rotation_OJ_Quaternion().to_euler();
    GameCamera_Now_Rotation_X = e.x;
    GameCamera_Now_Rotation_Y = e.y;
    GameCamera_Angle_MAX_X = 0;
  }
  float k = Link_Script::of(engine()).Option_Control * 0.25f;
  if (!(k > 0)) k = kLeastSensitivity;
  // From the drag origin, never accumulated: a finger held still keeps the view still.
  const Link_Script& link = Link_Script::of(engine());
  const float up = link.Option_Invert_Look ? -1.0f : 1.0f;
  float pitch = GameCamera_Now_Rotation_X + up * (GameCamera_Before_Point_Y - Now_Point_Y) * k * kPitchShare;
  float yaw = GameCamera_Now_Rotation_Y - (GameCamera_Before_Point_X - Now_Point_X) * k;
  pitch = Clamp_Angle(Wrap_Angle(pitch), Limit_Angle_X, GameCamera_Angle_MAX_X);
  yaw = Clamp_Angle(Wrap_Angle(yaw), Limit_Angle_Y, GameCamera_Angle_MAX_Y);
  Camera_Script->Camera_Rotation_OJ_Quaternion(Quat::euler({pitch, yaw, 0}));
}

void GAMEPLAY_Script::Touch_Init() {
  Touch_fingerId = -1;
  Touch_State = false;
  GameCamera_Rotation_First_Check = false;
  GameCamera_Before_Point_X = GameCamera_Before_Point_Y = 0;
  GameCamera_Now_Rotation_X = GameCamera_Now_Rotation_Y = 0;
}

void GAMEPLAY_Script::Targeting_Operation() {
  if (!Camera_Script || !Camera_Script->Camera_Component) return;
  Vec2 spot = Screen_Point(Aim_Spot);
  Ray ray = Camera_Script->Camera_Component->screen_point_to_ray({spot.x, spot.y, 0});
  std::optional<RayHit> hit = engine().physics().ray_cast(ray.origin, ray.direction);
  if (!hit) return;  // the sky: the fire button alone decides
  Targeting_RaycastHit = *hit;
  SceneObject* root = Root_Of(hit->object.get());
  if (root && root->get<ZOMBIE_Script>()) {
    Aim_Color_Change(AIM_COLOR_STATE::RED);
    Shot_Button_Down_Check = true;
  } else {
    Aim_Color_Change(AIM_COLOR_STATE::WHITE);
    Shot_Button_Down_Check = false;
  }
}

void GAMEPLAY_Script::Aim_Color_Change(AIM_COLOR_STATE Aim_Color_State) {
  const Color c = Aim_Color_State == AIM_COLOR_STATE::RED ? Color{1, 0, 0, 1} : Color{1, 1, 1, 1};
  for (Image* image : {Aim_Spot_Color, Aim_UP_Color, Aim_DOWN_Color, Aim_LEFT_Color, Aim_RIGHT_Color})
    if (image) image->color = c;
}

void GAMEPLAY_Script::Aim_Move_Operation() {
  WEAPON_Script* weapon = Now_Weapon();
  if (!weapon) return;
  Aim_Move_Distance -= engine().delta_time() * weapon->Aim_Move_Minus;
  if (Aim_Move_Distance <= weapon->Aim_Move_Start) Aim_Move_Distance = weapon->Aim_Move_Start;
  // Ten UI units of arm distance per aim unit.
  Aim_Move_Init(Aim_Move_Distance * 10);
}

void GAMEPLAY_Script::Aim_Move_Init(float _Move_Distance) {
  const float d = _Move_Distance;
  if (Aim_UP) Aim_UP->set_local_position({0, d, 0});
  if (Aim_DOWN) Aim_DOWN->set_local_position({0, -d, 0});
  if (Aim_LEFT) Aim_LEFT->set_local_position({-d, 0, 0});
  if (Aim_RIGHT) Aim_RIGHT->set_local_position({d, 0, 0});
}

void GAMEPLAY_Script::Aim_OJ_Active(bool _Check) {
  for (SceneObject* o : {Aim_Spot, Aim_UP, Aim_DOWN, Aim_LEFT, Aim_RIGHT}) Show_OJ(o, _Check);
}

}  // namespace ud
