// Touch and aiming in a day of play, driven through the input queue: the drag and its limits,
// the double tap, the targeting ray and the crosshair's colour and opening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "actors/weapon_script.h"
#include "actors/zombie_script.h"
#include "combat/gamecamera_script.h"
#include "core/link_script.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

constexpr float kFrame = 1.0f / 60;
// A point with nothing of the UI under it: the crosshair's free square.
constexpr Vec2 kFree{640, 360};

// Records the button-down names that reach the controller's object.
class ButtonSpy : public Component {
 public:
  ButtonSpy() {
    handle("Button_Down_Event", [this](const std::string& name) { names.push_back(name); });
  }
  int count(const std::string& name) const {
    int n = 0;
    for (const std::string& s : names) n += s == name ? 1 : 0;
    return n;
  }
  std::vector<std::string> names;
};

class Aim : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // The spawner makes nothing: no zombie walks into the rays unless a test puts one there.
    ASSERT_NO_FATAL_FAILURE(enter_quiet_day());
    game->Player_HP = 1e9f;
  }
  // One frame with one touch event of finger `f`.
  void finger(TouchPhase phase, Vec2 at, int f = 0) {
    engine->input().push(InputEvent::touch(f, phase, at));
    engine->step(kFrame);
  }
  Vec3 view() const { return game->Camera_Script->Camera_Rotation_OJ_Quaternion().to_euler(); }
  float yaw() const { return view().y; }
  float pitch() const { return view().x; }
  // Points the holder and lets the camera settle on it (it closes 60 % of the gap a frame).
  void look(Vec3 euler) {
    game->Camera_Script->Camera_Rotation_OJ_Quaternion(Quat::euler(euler));
    engine->run_frames(20);
  }
};

// Angles are read back in [0, 360): compare across the wrap.
::testing::AssertionResult Near_Angle(float actual, float expected, float tolerance = 0.01f) {
  float d = std::fabs(std::fmod(actual - expected + 540.0f, 360.0f) - 180.0f);
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " is not " << expected;
}

TEST_F(Aim, DragHoldsTheViewAtEachLimitEvenWhenOneFramePassesThroughTheForbiddenBand) {
  // Two degrees of yaw a pixel (0.4 of pitch) keep the moves short.
  Link_Script::of(*engine).Option_Control = 2;
  const float k = 2 * 0.25f;
  struct Case {
    const char* what;
    bool pitch_axis;
    // Raw angles (from the drag origin) of successive finger positions, and the view each gives.
    std::vector<float> raw, held;
  };
  const Case cases[] = {
      {"right", false, {80, 100, 150, 300, 50, 0}, {80, 85, 85, 85, 50, 0}},
      {"left", false, {-80, -100, -300, -50, 0}, {280, 275, 275, 310, 0}},
      {"up", true, {-30, -40, -200, -20, 0}, {330, 325, 325, 340, 0}},
      {"down", true, {30, 40, 200, 20, 0}, {30, 35, 35, 20, 0}},
  };
  // Each drag ends back at the start: the limit rule remembers the last angle it gave, so the
  // view is only ever turned by dragging here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    finger(TouchPhase::Began, kFree);
    for (size_t i = 0; i < c.raw.size(); ++i) {
      Vec2 at = c.pitch_axis ? Vec2{kFree.x, kFree.y - c.raw[i] / (k * 0.8f)} : Vec2{kFree.x + c.raw[i] / k, kFree.y};
      finger(TouchPhase::Moved, at);
      EXPECT_TRUE(Near_Angle(c.pitch_axis ? pitch() : yaw(), c.held[i])) << "step " << i;
      EXPECT_TRUE(Near_Angle(c.pitch_axis ? yaw() : pitch(), 0)) << "the other axis stays";
    }
    finger(TouchPhase::Ended, kFree);
  }
  EXPECT_EQ(state(), GAME_STATE::GAME_PLAY);
}

TEST_F(Aim, LiftedFingerTakesANewOriginAndAHeldOneKeepsTheView) {
  // The default option: 0.125 degrees of yaw a pixel.
  ASSERT_FLOAT_EQ(Link_Script::of(*engine).Option_Control, 0.5f);
  finger(TouchPhase::Began, kFree);
  finger(TouchPhase::Moved, kFree + Vec2{80, 0});
  EXPECT_TRUE(Near_Angle(yaw(), 10));
  for (int i = 0; i < 10; ++i) finger(TouchPhase::Stationary, kFree + Vec2{80, 0});
  EXPECT_TRUE(Near_Angle(yaw(), 10)) << "held still, the view does not creep";
  finger(TouchPhase::Ended, kFree + Vec2{80, 0});
  EXPECT_FALSE(game->Touch_State);
  EXPECT_EQ(game->Touch_fingerId, -1);

  // Down again far to the left: no jump, then the new drag adds to the view it found.
  const Vec2 second{560, 300};
  finger(TouchPhase::Began, second);
  EXPECT_TRUE(Near_Angle(yaw(), 10));
  finger(TouchPhase::Moved, second + Vec2{-40, -50});
  EXPECT_TRUE(Near_Angle(yaw(), 5));
  EXPECT_TRUE(Near_Angle(pitch(), 5)) << "a finger moving down looks down, 0.1 degrees a pixel";
}

TEST_F(Aim, SensitivityAtOrBelowZeroStillTurnsAtAHundredthOfADegreeAPixel) {
  for (float option : {0.0f, -1.0f}) {
    SCOPED_TRACE(option);
    look({0, 0, 0});
    Link_Script::of(*engine).Option_Control = option;
    finger(TouchPhase::Began, kFree);
    finger(TouchPhase::Moved, kFree + Vec2{100, 100});
    EXPECT_TRUE(Near_Angle(yaw(), 1, 1e-3f));
    EXPECT_TRUE(Near_Angle(pitch(), -0.8f, 1e-3f));
    finger(TouchPhase::Ended, kFree + Vec2{100, 100});
  }
}

// Inverted, a finger or the up arrow moving up looks down; sideways stays as it was.
TEST_F(Aim, InvertedLookTurnsThePitchTheOtherWayForFingersAndKeys) {
  for (int invert : {0, 1}) {
    SCOPED_TRACE(invert);
    Link_Script::of(*engine).Option_Invert_Look = invert;
    const float down = invert ? 1.0f : -1.0f;
    look({0, 0, 0});
    finger(TouchPhase::Began, kFree);
    finger(TouchPhase::Moved, kFree + Vec2{20, 20});  // right and up
    EXPECT_TRUE(Near_Angle(yaw(), 20 * 0.125f));
    EXPECT_TRUE(Near_Angle(pitch(), down * 20 * 0.125f * 0.8f));
    finger(TouchPhase::Ended, kFree + Vec2{20, 20});
  }
  for (int invert : {0, 1}) {
    SCOPED_TRACE(invert);
    Link_Script::of(*engine).Option_Invert_Look = invert;
    const float down = invert ? 1.0f : -1.0f;
    look({0, 0, 0});
    engine->input().push(InputEvent::look({0, 1}, InputSource::Keyboard));
    engine->run_frames(10);
    engine->input().push(InputEvent::look({0, 0}, InputSource::Keyboard));
    engine->run_frames(2);
    const float p = std::fmod(pitch() + 540.0f, 360.0f) - 180.0f;
    EXPECT_GT(p * down, 0.5f) << "the up arrow turned the pitch to " << p;
  }
}

// The look finger stays down a moment after the keys stop; a drag begun then is still a drag.
TEST_F(Aim, DragRightAfterAKeyTurnTurnsAsFarAsADragFromRest) {
  auto& spy = game->object().add<ButtonSpy>();
  const Vec2 drag{20, 20};
  auto turn_by_drag = [&] {
    const Vec3 before = view();
    finger(TouchPhase::Began, kFree);
    finger(TouchPhase::Moved, kFree + drag);
    const Vec3 after = view();
    finger(TouchPhase::Ended, kFree + drag);
    return Vec2{after.x - before.x, after.y - before.y};
  };
  look({0, 0, 0});
  const Vec2 rest = turn_by_drag();
  ASSERT_TRUE(Near_Angle(rest.y, 2.5f)) << "20 px of yaw at the default option";
  struct Case {
    const char* what;
    Vec2 keys;
    int frames, idle;
  };
  const Case cases[] = {
      {"up, drag at once", {0, 1}, 10, 1},
      {"right, drag soon", {1, 0}, 10, 5},
      {"a short tap of both", {1, 1}, 2, 2},
      {"long after", {0, -1}, 10, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    look({0, 0, 0});
    engine->input().push(InputEvent::look(c.keys, InputSource::Keyboard));
    engine->run_frames(c.frames);
    engine->input().push(InputEvent::look({0, 0}, InputSource::Keyboard));
    engine->run_frames(c.idle);
    const Vec2 turned = turn_by_drag();
    EXPECT_TRUE(Near_Angle(turned.x, rest.x, 0.05f)) << "pitch";
    EXPECT_TRUE(Near_Angle(turned.y, rest.y, 0.05f)) << "yaw";
    EXPECT_EQ(game->Touch_Tap_Check, 1) << "the turn and the touch are not a double tap";
    engine->run_frames(30);
  }
  EXPECT_EQ(spy.count("Grenade_Button"), 0);
}

// Touches are read only in play, so a lift in the pause never reaches the drag it ends.
TEST_F(Aim, AFingerLiftedInThePauseEndsItsDrag) {
  struct Case {
    const char* what;
    int finger;  // of the drag after the pause
  };
  for (const Case c : {Case{"the same finger again", 0}, Case{"another finger", 1}}) {
    SCOPED_TRACE(c.what);
    look({0, 0, 0});
    finger(TouchPhase::Began, kFree);
    finger(TouchPhase::Moved, kFree + Vec2{80, 0});
    ASSERT_TRUE(Near_Angle(yaw(), 10));
    game->GamePlay_State = GAME_STATE::GAME_PAUSE;
    finger(TouchPhase::Ended, kFree + Vec2{80, 0});
    engine->run_frames(2);
    game->GamePlay_State = GAME_STATE::GAME_PLAY;
    engine->run_frames(2);
    EXPECT_FALSE(game->Touch_State);
    // A new drag turns from where the view is, by its own travel.
    finger(TouchPhase::Began, kFree + Vec2{200, 0}, c.finger);
    EXPECT_TRUE(Near_Angle(yaw(), 10)) << "landing turns nothing";
    finger(TouchPhase::Moved, kFree + Vec2{220, 0}, c.finger);
    EXPECT_TRUE(Near_Angle(yaw(), 12.5f, 0.05f));
    finger(TouchPhase::Ended, kFree + Vec2{220, 0}, c.finger);
    engine->run_frames(30);
  }
}

TEST_F(Aim, SecondFingerNeitherTurnsTheViewNorCountsAsATap) {
  finger(TouchPhase::Began, kFree);
  finger(TouchPhase::Moved, kFree + Vec2{80, 0});
  ASSERT_TRUE(Near_Angle(yaw(), 10));
  finger(TouchPhase::Began, {600, 320}, 1);
  finger(TouchPhase::Moved, {900, 100}, 1);
  EXPECT_TRUE(Near_Angle(yaw(), 10));
  EXPECT_TRUE(Near_Angle(pitch(), 0));
  EXPECT_EQ(game->Touch_fingerId, 0);
  EXPECT_EQ(game->Touch_Tap_Check, 1);
  // The first finger lifts; the second, already down, is still not taken up.
  finger(TouchPhase::Ended, kFree + Vec2{80, 0});
  finger(TouchPhase::Moved, {300, 100}, 1);
  EXPECT_FALSE(game->Touch_State);
  EXPECT_TRUE(Near_Angle(yaw(), 10));
}

TEST_F(Aim, DoubleTapThrowsWhenTheSecondTouchDownComesWithinAFifthOfASecond) {
  auto& spy = game->object().add<ButtonSpy>();
  // A tap lasts two frames (down, up); `gap` counts frames from one touch-down to the next.
  auto tap_then_wait = [&](int gap) {
    finger(TouchPhase::Began, kFree);
    finger(TouchPhase::Ended, kFree);
    engine->run_frames(gap - 2);
  };
  struct Case {
    int gap;
    bool throws;
  };
  for (Case c : {Case{6, true}, Case{11, true}, Case{15, false}, Case{18, false}}) {
    SCOPED_TRACE("frames apart: " + std::to_string(c.gap));
    engine->run_frames(30);
    ASSERT_EQ(game->Touch_Tap_Check, 0);
    spy.names.clear();
    tap_then_wait(c.gap);
    finger(TouchPhase::Began, kFree);
    EXPECT_EQ(spy.count("Grenade_Button"), c.throws ? 1 : 0);
    EXPECT_EQ(game->Touch_Tap_Check, c.throws ? 0 : 1);
    finger(TouchPhase::Ended, kFree);
    if (!c.throws) {
      // The slow second tap opened a new pair: a quick third one throws.
      engine->run_frames(4);
      finger(TouchPhase::Began, kFree);
      EXPECT_EQ(spy.count("Grenade_Button"), 1) << "the third tap";
      finger(TouchPhase::Ended, kFree);
    }
  }
}

TEST_F(Aim, QuickTapsOnAButtonAreThatButtonsAndThrowNothing) {
  auto& spy = game->object().add<ButtonSpy>();
  struct Case {
    const char* first;   // where each touch lands: a button's name, or "" for the open screen
    const char* second;
  };
  for (Case c : {Case{"Fire_Button", "Fire_Button"}, Case{"Reload_Button", "Reload_Button"},
                 Case{"Zoom_Button", "Zoom_Button"}, Case{"", "Fire_Button"}, Case{"Fire_Button", ""}}) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    engine->run_frames(30);
    spy.names.clear();
    for (const char* where : {c.first, c.second}) {
      const Vec2 at = *where ? test::screen_center(*engine->find(where)) : kFree;
      finger(TouchPhase::Began, at);
      finger(TouchPhase::Ended, at);
      engine->run_frames(2);
    }
    EXPECT_EQ(spy.count("Grenade_Button"), 0);
    for (const char* where : {c.first, c.second}) {
      if (*where) {
        EXPECT_GE(spy.count(where), 1) << "the button still has its press";
      }
    }
  }
  // The open screen alone still throws.
  finger(TouchPhase::Began, kFree);
  finger(TouchPhase::Ended, kFree);
  finger(TouchPhase::Began, kFree);
  EXPECT_EQ(spy.count("Grenade_Button"), 1);
  finger(TouchPhase::Ended, kFree);
}

TEST_F(Aim, TapInsideOneFrameCountsOnceAndTouchesOnButtonsTurnTheViewToo) {
  auto& spy = game->object().add<ButtonSpy>();
  // Down and up in one frame: the engine holds the release to the next frame.
  for (int tap = 0; tap < 2; ++tap) {
    engine->input().push(InputEvent::touch(0, TouchPhase::Began, kFree));
    engine->input().push(InputEvent::touch(0, TouchPhase::Ended, kFree));
    engine->step(kFrame);
    EXPECT_TRUE(game->Touch_State) << "tap " << tap;
    engine->step(kFrame);
    EXPECT_FALSE(game->Touch_State) << "tap " << tap;
    engine->run_frames(2);
  }
  EXPECT_EQ(spy.count("Grenade_Button"), 1) << "two one-frame taps 4 frames apart are a double tap";

  // A drag that starts on the fire button presses it and turns the view all the same.
  SceneObject* fire = engine->find("Fire_Button");
  ASSERT_NE(fire, nullptr);
  const Vec2 at = test::screen_center(*fire);
  finger(TouchPhase::Began, at);
  EXPECT_EQ(spy.count("Fire_Button"), 1);
  finger(TouchPhase::Moved, at + Vec2{-160, 0});
  EXPECT_TRUE(Near_Angle(yaw(), -20));
  finger(TouchPhase::Ended, at + Vec2{-160, 0});
}

TEST_F(Aim, CrosshairOnAZombieFiresOnTheGroundStopsAndOnTheSkyLeavesItToTheButton) {
  Camera* camera = game->Camera_Script->Camera_Component;
  // A zombie standing on the view's centre line, held there off the navigation mesh.
  SceneObject& spawn = engine->create("Test_Respawn");
  spawn.set_position(game->Death_Point_OJ->position() + Vec3{0, 0, 4});
  game->Respawn_Pos_OJ = {&spawn};
  Link_Script::of(*engine).Day_01_10 = {0};
  const int id = game->Make_Zombie_ID_Count;
  game->Make_Zombie();
  ZOMBIE_Script& z = *game->Zombie_Script.at(id).get();
  z.Navi_Mesh->set_enabled(false);
  look({0, 0, 0});
  const Vec3 chest = z.LookAt_OJ->position() - z.object().position();
  auto stand_in_view = [&] {
    Vec3 eye = camera->object().position();
    z.object().set_position(eye + camera->object().forward() * 5 - chest);
  };
  auto colours_are = [&](Color c) {
    for (Image* i : {game->Aim_Spot_Color, game->Aim_UP_Color, game->Aim_DOWN_Color, game->Aim_LEFT_Color,
                     game->Aim_RIGHT_Color})
      if (i->color != c) return false;
    return true;
  };
  auto centre_ray_hits = [&] {
    Vec2 c = test::screen_center(*game->Aim_Spot);
    Ray r = camera->screen_point_to_ray({c.x, c.y, 0});
    return engine->physics().ray_cast(r.origin, r.direction).has_value();
  };
  const Color kRed{1, 0, 0, 1}, kWhite{1, 1, 1, 1};

  // Turns the view at once, camera included, so no frame passes over what lies between.
  auto turn_now = [&](Vec3 euler) {
    game->Camera_Script->Camera_Rotation_OJ_Quaternion(Quat::euler(euler));
    camera->object().set_rotation(game->Camera_Script->Camera_Rotation_OJ->rotation());
  };
  SceneObject* fire = engine->find("Fire_Button");
  ASSERT_NE(fire, nullptr);
  const Vec2 button = test::screen_center(*fire);

  // Targeting goes on while the crosshair is hidden (zoomed in).
  game->Aim_OJ_Active(false);
  stand_in_view();
  engine->step(kFrame);
  EXPECT_TRUE(game->Shot_Button_Down_Check);
  EXPECT_TRUE(colours_are(kRed));
  SceneObject* hit = game->Targeting_RaycastHit.object.get();
  ASSERT_NE(hit, nullptr);
  EXPECT_NE(hit, &z.object()) << "a body part below the zombie's root was hit";
  game->Aim_OJ_Active(true);

  // The zombie steps aside and the view goes up into the empty sky: nothing changes.
  z.object().set_position(z.object().position() + Vec3{30, 0, 0});
  turn_now({325, 0, 0});
  ASSERT_FALSE(centre_ray_hits()) << "the sky is not empty here";
  engine->run_frames(3);
  EXPECT_TRUE(game->Shot_Button_Down_Check);
  EXPECT_TRUE(colours_are(kRed));

  // Down at the street: the ground clears the request, even in the frame the fire button is
  // pressed.
  turn_now({30, 0, 0});
  ASSERT_TRUE(centre_ray_hits());
  finger(TouchPhase::Began, button);
  EXPECT_FALSE(game->Shot_Button_Down_Check);
  EXPECT_TRUE(colours_are(kWhite));
  finger(TouchPhase::Ended, button);

  // Up at the sky again: now the button alone fires, from its press to its release (the finger
  // on it holds the view where it is).
  turn_now({325, 0, 0});
  engine->step(kFrame);
  EXPECT_FALSE(game->Shot_Button_Down_Check);
  finger(TouchPhase::Began, button);
  engine->run_frames(5);
  EXPECT_TRUE(game->Shot_Button_Down_Check);
  EXPECT_TRUE(colours_are(kWhite));
  finger(TouchPhase::Ended, button);
  EXPECT_FALSE(game->Shot_Button_Down_Check);
}

TEST_F(Aim, CrosshairArmsCloseOverTimeButNeverInsideTenTimesTheRestOpening) {
  WEAPON_Script* w = game->Weapon_Script.at(game->Now_Weapon_Index);
  ASSERT_GT(w->Aim_Move_Minus, 0);
  auto arms_at = [&](float d) {
    EXPECT_NEAR(game->Aim_UP->local_position().y, d, 1e-3f);
    EXPECT_NEAR(game->Aim_DOWN->local_position().y, -d, 1e-3f);
    EXPECT_NEAR(game->Aim_LEFT->local_position().x, -d, 1e-3f);
    EXPECT_NEAR(game->Aim_RIGHT->local_position().x, d, 1e-3f);
    EXPECT_EQ(game->Aim_UP->local_position().x, 0);
    EXPECT_EQ(game->Aim_RIGHT->local_position().y, 0);
  };
  engine->step(kFrame);
  arms_at(10 * w->Aim_Move_Start);

  // Opened by a few shots: it closes at Aim_Move_Minus a second, and the spread with it.
  const float opened = w->Aim_Move_Start + 3;
  game->Aim_Move_Distance = opened;
  engine->step(kFrame);
  const float after = std::max(w->Aim_Move_Start, opened - kFrame * w->Aim_Move_Minus);
  EXPECT_NEAR(game->Aim_Move_Distance, after, 1e-4f);
  arms_at(10 * after);
  const float spread = test::screen_center(*game->Aim_Radius).y - test::screen_center(*game->Aim_Spot).y;
  EXPECT_NEAR(spread, 10 * after * engine->ui().canvas()->scale(), 1e-2f);

  engine->run_seconds(5);
  EXPECT_FLOAT_EQ(game->Aim_Move_Distance, w->Aim_Move_Start);
  arms_at(10 * w->Aim_Move_Start);
  game->Aim_Move_Distance = 0;
  engine->step(kFrame);
  arms_at(10 * w->Aim_Move_Start);
}

TEST_F(Aim, CrosshairShowsAndHidesItsFivePartsAndAHiddenOneStillSpreadsTheShots) {
  // Opened wide, so the spread is many pixels.
  game->Aim_Move_Distance = 12;
  engine->step(kFrame);
  Camera* camera = game->Camera_Script->Camera_Component;
  const Vec2 spot = test::screen_center(*game->Aim_Spot);
  // The farthest of many shot rays from the crosshair's centre, in screen pixels.
  auto widest_ray = [&] {
    float widest = 0;
    for (int i = 0; i < 400; ++i) {
      const Ray r = game->Screen_Camera_Ray();
      const Vec3 p = camera->world_to_screen_point(r.origin + r.direction * 20);
      widest = std::max(widest, (Vec2{p.x, p.y} - spot).length());
    }
    return widest;
  };
  const float shown = widest_ray();
  ASSERT_GT(shown, 50);
  game->Aim_OJ_Active(false);
  for (SceneObject* o : {game->Aim_Spot, game->Aim_UP, game->Aim_DOWN, game->Aim_LEFT, game->Aim_RIGHT})
    EXPECT_FALSE(o->live()) << o->name();
  // Zoomed in the crosshair is hidden, but the spread marker keeps giving the rays their spread.
  EXPECT_NEAR(widest_ray(), shown, 0.05f * shown);
  game->Aim_OJ_Active(true);
  for (SceneObject* o : {game->Aim_Spot, game->Aim_UP, game->Aim_DOWN, game->Aim_LEFT, game->Aim_RIGHT})
    EXPECT_TRUE(o->live()) << o->name();
}

}  // namespace
