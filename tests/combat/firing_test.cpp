// The firing cycle in a day of play: the rate set by the fire clip, what a round of each kind
// leaves (rays and traces, or a launched item), the minigun's spin-up, the bow's draw and
// release, reloads, the reload and zoom buttons, the weapon change and the flashbang button.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "actors/weapon_script.h"
#include "combat/gamecamera_script.h"
#include "combat/throw_item_script.h"
#include "core/link_script.h"
#include "core/save_script.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

// One frame at sixty a second, passed to the engine directly where a test steps it without
// `frames`. The tests use the same rate to turn clip seconds into frames, as in `length * 60`.
constexpr float kFrame = 1.0f / 60;

// Each test starts in the first day with no zombies and the view held on the sky, then picks a
// weapon with `use` and drives the cycle through the game's public fields, its buttons, or a
// direct call to `Shot_Operation`.
class Firing : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // A failed ASSERT inside a helper only returns from that helper, so the wrapper is what stops
    // the set-up here as well.
    ASSERT_NO_FATAL_FAILURE(start_day(1));
    ASSERT_TRUE(game->Zombie_Script.empty());
    // The budget spent: no zombie comes, so the fire request is the test's alone.
    game->Zombie_Make_MAX = game->Zombie_Make_Count = 100;
    ASSERT_NO_FATAL_FAILURE(hold_view_on_sky());
  }
  WEAPON_Script& use(const std::string& kind) { return use_weapon(kind); }
  // Frames until `done` holds (at most `limit`), or -1.
  template <class F>
  int frames_until(F done, int limit = 600) {
    // The frame runs before the condition is looked at, so a condition that already holds still
    // costs one frame and gives 1. A timeout gives -1, which the callers' lower bounds and `> 0`
    // checks turn into a failure.
    for (int i = 1; i <= limit; ++i) {
      frames(1);
      if (done()) return i;
    }
    return -1;
  }
  SHOOTING_STATE cycle() const { return game->Shooting_State; }
};

TEST_F(Firing, HeldFireShootsOneRoundPerFireClipStartingOneFrameAfterTheRequest) {
  WEAPON_Script& w = use("PISTOL");
  // A clip of 18.5 frames at this speed: rounds leave 19 frames apart.
  w.Fire_Speed = w.Animation_Component->length("Fire") * 60 / 18.5f;
  const int full = w.Magazine_NOW;
  game->Shot_Button_Down_Check = true;
  frames(1);
  EXPECT_EQ(cycle(), SHOOTING_STATE::SHOOTING);
  EXPECT_EQ(w.Magazine_NOW, full) << "the request only readies the cycle";
  std::vector<int> rounds;
  // With rounds on frames 1, 20, 39, 58 and 77, eighty frames hold exactly five; the sixth would
  // leave on frame 96.
  for (int f = 1; f <= 80; ++f) {
    const int before = w.Magazine_NOW;
    frames(1);
    if (w.Magazine_NOW < before) rounds.push_back(f);
  }
  // Fatal, since the lines below index into the list.
  ASSERT_EQ(rounds.size(), 5u);
  EXPECT_EQ(rounds[0], 1);
  for (size_t i = 1; i < rounds.size(); ++i) EXPECT_EQ(rounds[i] - rounds[i - 1], 19);

  game->Shot_Button_Down_Check = false;
  frames(1);
  EXPECT_EQ(cycle(), SHOOTING_STATE::IDLE);
  const int left = w.Magazine_NOW;
  // Sixty frames are more than three fire clips, long enough for a round still pending after the
  // release to show.
  frames(60);
  EXPECT_EQ(w.Magazine_NOW, left);

  // Each round from the hip opens the crosshair; an aimed one does not.
  game->Shot_Button_Down_Check = true;
  // The state is set by hand so that `Shot_Operation` can be called directly, without a frame to
  // ready the cycle.
  game->Shooting_State = SHOOTING_STATE::SHOOTING;
  for (ZOOM_STATE zoom : {ZOOM_STATE::ZOOM_OUT, ZOOM_STATE::ZOOM_IN}) {
    w.Zoom_State = zoom;
    // A fire clip still playing from the round before would hold this one back.
    w.Animation_Component->stop();
    // No frame runs between this reading and the check, so the difference is what the one round
    // added.
    const float before = game->Aim_Move_Distance;
    game->Shot_Operation();
    EXPECT_FLOAT_EQ(game->Aim_Move_Distance, before + (zoom == ZOOM_STATE::ZOOM_OUT ? w.Aim_Move_Plus : 0));
    EXPECT_TRUE(w.Animation_isPlaying(zoom == ZOOM_STATE::ZOOM_OUT ? "Fire" : "Fire_Zoom"));
  }
}

TEST_F(Firing, LauncherKindsLaunchOneItemFromTheMuzzleWithNoRayAndNoTrace) {
  // The view down at the street, so that a ray would meet it and leave its point.
  SceneObject* eye = game->Camera_Script->Camera_Transform;
  eye->set_euler({35, 0, 0});
  // Proves that a ray from the eye has something to hit. Without this, an empty hit point below
  // could mean a ray that missed instead of no ray at all.
  ASSERT_TRUE(engine->physics().ray_cast(eye->position(), eye->forward()));
  // Counts the live root objects of a name; destroyed ones are skipped, so an item removed in an
  // earlier round of the loop is not counted again.
  auto count = [&](const std::string& name) {
    int n = 0;
    for (SceneObject* o : engine->roots()) n += o->name() == name && !o->destroyed() ? 1 : 0;
    return n;
  };
  struct Case {
    const char* kind;
    bool item;  // a launched item, or else a ray and its trace
  };
  // The pistol comes last because its ray fills `Shot_Hit_Target_Pos`, which the launcher kinds
  // expect to find still at zero and which this loop does not clear itself.
  for (Case c : {Case{"Launcher", true}, Case{"RPG", true}, Case{"Flamethrower", true}, Case{"PISTOL", false}}) {
    SCOPED_TRACE(c.kind);
    WEAPON_Script& w = use(c.kind);
    // Counts are taken before the shot and compared as differences, so traces or items already in
    // the scene do not matter.
    const int items = count("Basic_Throw"), traces = count("Shot_Laser"), full = w.Magazine_NOW;
    game->Shot_Button_Down_Check = true;
    game->Shooting_State = SHOOTING_STATE::SHOOTING;
    w.Animation_Component->stop();
    game->Shot_Operation();
    EXPECT_EQ(w.Magazine_NOW, full - 1);
    EXPECT_TRUE(w.Animation_isPlaying("Fire"));
    // The crosshair stands at the weapon's starting distance when it is taken up, and this one
    // round adds a single step to it.
    EXPECT_FLOAT_EQ(game->Aim_Move_Distance, w.Aim_Move_Start + w.Aim_Move_Plus);
    EXPECT_EQ(count("Basic_Throw"), items + (c.item ? 1 : 0));
    EXPECT_EQ(count("Shot_Laser"), traces + (c.item ? 0 : 1));
    EXPECT_EQ(game->Shot_Hit_Target_Pos == Vec3{}, c.item) << "a ray leaves its hit point";
    if (!c.item) continue;
    SceneObject* o = nullptr;
    // The item of the previous kind was destroyed at the end of its pass, so the one found here is
    // the one just launched.
    for (SceneObject* r : engine->roots())
      if (r->name() == "Basic_Throw" && !r->destroyed()) o = r;
    ASSERT_NE(o, nullptr);
    THROW_ITEM_Script* item = o->get<THROW_ITEM_Script>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Damage_Kind, DAMAGE_KIND::SINGLE);
    EXPECT_FLOAT_EQ(item->Speed, 200);
    // No frame has run since the launch, so even at speed 200 the item has not yet left the
    // muzzle.
    EXPECT_LT((o->position() - w.Shot_Start_Transform->position()).length(), 1e-4f) << "at the muzzle";
    // For unit directions a dot product of 0.9999 allows a little under one degree between them.
    EXPECT_GT(Vec3::dot(o->forward(), w.Shot_Start_Transform->forward()), 0.9999f) << "facing where it faces";
    // Removed before it can fly on and be taken for the next kind's item.
    o->destroy();
    engine->step(kFrame);
  }
}

TEST_F(Firing, MinigunFiresOnlyOnceItsBarrelsSpinAndSpinsDownOnRelease) {
  WEAPON_Script& w = use("Minigun");
  // Rounded up to whole frames: a spin-up clip of 1.01 s is 60.6 frames and counts as 61.
  const int spin = static_cast<int>(std::ceil(w.Animation_Length("Fire_1", 1) * 60));
  const int full = w.Magazine_NOW;
  game->Shot_Button_Down_Check = true;
  // With a spin-up of 60 frames the first round must come on frame 61 to 64. A timeout gives -1
  // and fails the lower bound.
  const int first = frames_until([&] { return w.Magazine_NOW < full; });
  // The request, the barrels asked to turn, the spin-up, then the round.
  EXPECT_GE(first, spin + 1);
  EXPECT_LE(first, spin + 4);
  EXPECT_TRUE(w.Animation_isPlaying("Fire_2"));
  // The second round must follow within ten frames, with the trigger held throughout.
  EXPECT_GT(frames_until([&] { return w.Magazine_NOW < full - 1; }, 10), 0) << "the barrels keep turning";

  game->Shot_Button_Down_Check = false;
  frames(2);
  EXPECT_EQ(cycle(), SHOOTING_STATE::IDLE);
  EXPECT_EQ(w.MiniGun_Barrels_State, MINIGUN_BARRELS_STATE::IDLE);
  EXPECT_TRUE(w.Animation_isPlaying("Fire_3"));

  // Pulled again: a new spin-up before the next round.
  const int left = w.Magazine_NOW;
  game->Shot_Button_Down_Check = true;
  // The whole spin-up passes without a round, so the earlier spin is not carried over; the round
  // must then come within the next ten frames.
  frames(spin);
  EXPECT_EQ(w.Magazine_NOW, left);
  EXPECT_GT(frames_until([&] { return w.Magazine_NOW < left; }, 10), 0);
}

TEST_F(Firing, BowDrawsWhileHeldLoosesOnReleaseAndDrawsTheNextArrow) {
  WEAPON_Script& w = use("Bow");
  // Empty, it cannot be drawn, and it never reloads.
  w.Magazine_NOW = 0;
  game->Shot_Button_Down_Check = true;
  frames(10);
  EXPECT_EQ(cycle(), SHOOTING_STATE::IDLE);
  EXPECT_FALSE(w.Animation_isPlaying("Fire_1"));
  game->Reload_Button_Event();
  EXPECT_EQ(cycle(), SHOOTING_STATE::IDLE);
  // Filled while the trigger is still held, so the draw starts on the next frame without a new
  // press.
  w.Magazine_NOW = w.Magazine_MAX;

  frames(1);
  EXPECT_EQ(cycle(), SHOOTING_STATE::SHOOTING);
  EXPECT_TRUE(w.Animation_isPlaying("Fire_1"));
  // A second and a half of holding: the drawn bow neither looses by itself nor uses up an arrow.
  frames(90);
  EXPECT_EQ(cycle(), SHOOTING_STATE::SHOOTING) << "held drawn";
  EXPECT_EQ(w.Magazine_NOW, w.Magazine_MAX);

  game->Shot_Button_Down_Check = false;
  frames(1);
  EXPECT_EQ(cycle(), SHOOTING_STATE::SHOT_END);
  EXPECT_EQ(w.Magazine_NOW, w.Magazine_MAX - 1);
  EXPECT_TRUE(w.Animation_isPlaying("Fire_2"));
  // A tenth of the release clip to the arrow, then the whole clip, then the next arrow.
  const float expected = 1.1f * w.Animation_Length("Fire_2", 1) * 60;
  // For a release clip of 1 s this is 6 frames to the arrow and 60 for the clip, 66 in all. The
  // count starts after the release frame, hence the tolerance of two.
  const int ready = frames_until([&] { return cycle() == SHOOTING_STATE::IDLE; });
  EXPECT_NEAR(ready, expected, 2);
  EXPECT_TRUE(w.Animation_isPlaying("Draw"));
}

TEST_F(Firing, EmptiedMagazineReloadsOnceTheLastShotsClipHasEnded) {
  WEAPON_Script& w = use("RIFLE");
  const int reserve = w.Totoal_Bullet;
  // One round left: the first frame readies the cycle, the second fires that round and goes on to
  // the reload.
  w.Magazine_NOW = 1;
  w.Zoom_State = ZOOM_STATE::ZOOM_IN;
  game->Shot_Button_Down_Check = true;
  frames(2);
  ASSERT_EQ(w.Magazine_NOW, 0);
  EXPECT_EQ(cycle(), SHOOTING_STATE::RELOAD_INIT) << "straight from the round that emptied it";
  // Aimed fire plays the zoomed clip, so that is the one to wait for. The state is checked on each
  // frame of it, which shows that the reload does not cut the last shot short.
  while (w.Animation_isPlaying("Fire_Zoom")) {
    EXPECT_EQ(cycle(), SHOOTING_STATE::RELOAD_INIT);
    frames(1);
  }
  frames(1);
  EXPECT_EQ(cycle(), SHOOTING_STATE::RELOADING);
  EXPECT_EQ(w.Zoom_State, ZOOM_STATE::ZOOM_OUT);
  // The clip's length at the weapon's own reload speed, in frames.
  const float reload = w.Animation_Length("Reload", w.Reload_Speed) * 60;
  const int took = frames_until([&] { return cycle() != SHOOTING_STATE::RELOADING; });
  EXPECT_NEAR(took, reload, 3);
  EXPECT_EQ(cycle(), SHOOTING_STATE::SHOOTING) << "the trigger is still held";
  EXPECT_EQ(w.Reload_State, RELOAD_STATE::IDLE);
  EXPECT_EQ(w.Magazine_NOW, w.Magazine_MAX);
  // The reload fills the magazine here without changing the reserve count.
  EXPECT_EQ(w.Totoal_Bullet, reserve);

  // A magazine bigger than the day's reserve takes it all, and then there is nothing to reload.
  w.Magazine_MAX = 150;
  w.Totoal_Bullet = 100;
  // Refills the weapon from the values just set: room for 150 but only 100 in reserve, so the
  // magazine gets 100.
  w.Weapon_Init();
  ASSERT_EQ(w.Magazine_NOW, 100);
  w.Magazine_NOW = 1;
  // The last round leaves and the magazine stays at 0. With nothing to reload from, the cycle
  // stays in SHOOTING while the trigger is held instead of entering RELOAD_INIT.
  frames(10);
  EXPECT_EQ(w.Magazine_NOW, 0);
  EXPECT_EQ(cycle(), SHOOTING_STATE::SHOOTING);
  game->Shot_Button_Down_Check = false;
  frames(10);
  EXPECT_EQ(cycle(), SHOOTING_STATE::IDLE);
}

TEST_F(Firing, ReloadButtonReloadsOnlyAnIdleGunThatHasRoomAndReserve) {
  struct Case {
    const char* kind;
    SHOOTING_STATE state;
    int magazine;  // -1: full
    int reserve;
    SHOOTING_STATE after;
  };
  // The first row is the one that reloads. Each later row changes a single condition of it: a full
  // magazine, no reserve, firing, already reloading, or the bow.
  const Case cases[] = {
      {"RIFLE", SHOOTING_STATE::IDLE, 3, 100, SHOOTING_STATE::RELOAD_INIT},
      {"RIFLE", SHOOTING_STATE::IDLE, -1, 100, SHOOTING_STATE::IDLE},
      {"RIFLE", SHOOTING_STATE::IDLE, 3, 0, SHOOTING_STATE::IDLE},
      {"RIFLE", SHOOTING_STATE::SHOOTING, 3, 100, SHOOTING_STATE::SHOOTING},
      {"RIFLE", SHOOTING_STATE::RELOADING, 3, 100, SHOOTING_STATE::RELOADING},
      {"Bow", SHOOTING_STATE::IDLE, 3, 100, SHOOTING_STATE::IDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " magazine " + std::to_string(c.magazine) + " reserve " +
                 std::to_string(c.reserve) + " state " + std::to_string(static_cast<int>(c.state)));
    WEAPON_Script& w = use(c.kind);
    // A full magazine is written as -1 in the table because its size is known only once the weapon
    // is in hand.
    w.Magazine_NOW = c.magazine < 0 ? w.Magazine_MAX : c.magazine;
    w.Totoal_Bullet = c.reserve;
    game->Shooting_State = c.state;
    // No frame runs between the press and the check, so any change of state comes from the button
    // itself.
    game->Button_Down_Event("Reload_Button");
    EXPECT_EQ(cycle(), c.after);
  }
}

TEST_F(Firing, ZoomTogglesOnlyForKindsThatAimAndNotDuringAReload) {
  WEAPON_Script& pistol = use("PISTOL");
  game->Button_Down_Event("Zoom_Button");
  EXPECT_EQ(pistol.Zoom_State, ZOOM_STATE::ZOOM_IN);
  EXPECT_TRUE(pistol.Animation_isPlaying("Idle_Zoom"));
  game->Button_Down_Event("Zoom_Button");
  EXPECT_EQ(pistol.Zoom_State, ZOOM_STATE::ZOOM_OUT);
  EXPECT_TRUE(pistol.Animation_isPlaying("Idle"));

  // The pistol is zoomed out at this point, so a press that got through in either reload state
  // would show as ZOOM_IN.
  for (SHOOTING_STATE s : {SHOOTING_STATE::RELOAD_INIT, SHOOTING_STATE::RELOADING}) {
    game->Shooting_State = s;
    game->Button_Down_Event("Zoom_Button");
    EXPECT_EQ(pistol.Zoom_State, ZOOM_STATE::ZOOM_OUT) << "reload state " << static_cast<int>(s);
  }
  game->Shooting_State = SHOOTING_STATE::SHOOTING;
  game->Button_Down_Event("Zoom_Button");
  EXPECT_EQ(pistol.Zoom_State, ZOOM_STATE::ZOOM_IN) << "zooming while firing is allowed";

  for (const char* kind : {"Bow", "Flamethrower", "Minigun"}) {
    WEAPON_Script& w = use(kind);
    game->Button_Down_Event("Zoom_Button");
    EXPECT_EQ(w.Zoom_State, ZOOM_STATE::ZOOM_OUT) << kind;
  }

  WEAPON_Script& rifle = use("RIFLE");
  // The rifle is a kind that can aim, so its staying zoomed out here is due to the pause.
  game->GamePlay_State = GAME_STATE::GAME_PAUSE;
  game->Button_Down_Event("Zoom_Button");
  EXPECT_EQ(rifle.Zoom_State, ZOOM_STATE::ZOOM_OUT) << "only while playing";
}

TEST_F(Firing, ChangingTheWeaponWhileZoomedShowsTheCrosshairAgain) {
  auto crosshair_shown = [&] {
    // All five parts must be live; a single hidden one counts as no crosshair.
    for (SceneObject* o : {game->Aim_Spot, game->Aim_UP, game->Aim_DOWN, game->Aim_LEFT, game->Aim_RIGHT})
      if (!o->live()) return false;
    return true;
  };
  WEAPON_Script& rifle = use("RIFLE");
  game->Button_Down_Event("Zoom_Button");
  ASSERT_EQ(rifle.Zoom_State, ZOOM_STATE::ZOOM_IN);
  // Shows that zooming hid the crosshair; otherwise finding it shown after the change would prove
  // nothing.
  ASSERT_FALSE(crosshair_shown());
  game->Button_Down_Event("Change_Button");
  EXPECT_EQ(rifle.Zoom_State, ZOOM_STATE::ZOOM_OUT);
  EXPECT_NE(game->Weapon_Script.at(game->Now_Weapon_Index), &rifle);
  EXPECT_TRUE(crosshair_shown());

  // A day given up zoomed in: the next one starts with the crosshair.
  game->Now_Weapon_Index = Link_Script::of(*engine).Play_Select_Weapon_Index;
  // Goes back to the weapon chosen for the day, whose zoom hides the crosshair again, as the next
  // check confirms.
  game->Player_Weapon_Init();
  game->Button_Down_Event("Zoom_Button");
  ASSERT_FALSE(crosshair_shown());
  tap_button("Option_Button");
  // Each tap waits for the state it leads to, since the button tapped next belongs to that state.
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  tap_button("GIVEUP_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_OVER));
  engine->run_seconds(3.05f);
  tap_button("GameOver_Tap_Button");
  ASSERT_NO_FATAL_FAILURE(enter_day());
  EXPECT_TRUE(crosshair_shown());
}

TEST_F(Firing, ChangeButtonWalksEveryModelAndWraps) {
  const int n = static_cast<int>(game->Weapon_OJ.size());
  ASSERT_EQ(n, 37);
  const int first = game->Now_Weapon_Index;
  std::set<int> seen;
  // As many presses as there are models, so the last one lands on the starting index again. With
  // 37 models, index 36 is followed by 0.
  for (int step = 1; step <= n; ++step) {
    game->Shot_Button_Down_Check = true;
    // Trigger and reload are set afresh before each press, so the checks below show that every
    // change drops both, even in the middle of a reload.
    game->Shooting_State = SHOOTING_STATE::RELOADING;
    game->Button_Down_Event("Change_Button");
    const int now = game->Now_Weapon_Index;
    ASSERT_EQ(now, (first + step) % n);
    seen.insert(now);
    WEAPON_Script& w = *game->Weapon_Script.at(now);
    // Exactly one model is active after each change, the one the index points to.
    for (int k = 0; k < n; ++k) EXPECT_EQ(game->Weapon_OJ[static_cast<size_t>(k)]->active_self(), k == now) << k;
    EXPECT_EQ(game->Shot_Hit_Start_Transform, w.Shot_Start_Transform);
    EXPECT_FLOAT_EQ(game->Aim_Move_Distance, w.Aim_Move_Start);
    EXPECT_EQ(cycle(), SHOOTING_STATE::IDLE);
    EXPECT_FALSE(game->Shot_Button_Down_Check);
  }
  EXPECT_EQ(static_cast<int>(seen.size()), n);
  EXPECT_TRUE(seen.count(Link_Script::of(*engine).Grenade_Index)) << "the flashbang hand too";
  EXPECT_EQ(game->Now_Weapon_Index, first);
}

TEST_F(Firing, LastFlashbangIsSavedAtZeroAndLaterPressesAreIgnored) {
  Link_Script& link = Link_Script::of(*engine);
  WEAPON_Script& w = use("RIFLE");
  link.User_Flashbang = 1;
  w.Magazine_NOW = 2;
  w.Totoal_Bullet = 40;

  // None is thrown during another throw, when nothing fires either, nor outside play.
  game->Grenade_Ani_Check = true;
  // Refused because a throw is under way. The count is checked further down, where it covers this
  // press and the one made during the pause.
  game->Button_Down_Event("Grenade_Button");
  game->Shot_Button_Down_Check = true;
  game->Shooting_State = SHOOTING_STATE::SHOOTING;
  // Trigger held, cycle in SHOOTING and two rounds loaded: only the throw under way keeps this
  // call from firing.
  game->Shot_Operation();
  EXPECT_EQ(w.Magazine_NOW, 2);
  game->Grenade_Ani_Check = false;
  // Throw and firing are both cleared before the pause is set, so the pause alone is left to
  // refuse the next press.
  game->Shooting_State = SHOOTING_STATE::IDLE;
  game->GamePlay_State = GAME_STATE::GAME_PAUSE;
  game->Button_Down_Event("Grenade_Button");
  EXPECT_EQ(link.User_Flashbang, 1);
  EXPECT_EQ(w.Magazine_NOW, 2);
  game->GamePlay_State = GAME_STATE::GAME_PLAY;

  game->Button_Down_Event("Grenade_Button");
  EXPECT_EQ(link.User_Flashbang, 0);
  // Read back from the save itself, not from the running count, right after the press and with no
  // frame in between.
  EXPECT_EQ(SAVE_Script::of(*engine).Load_INT_Data("User_Flashbang"), 0) << "saved at once";
  EXPECT_EQ(w.Magazine_NOW, w.Magazine_MAX) << "a throw refills the magazine";
  EXPECT_EQ(w.Totoal_Bullet, 40) << "the reserve is left alone";
  EXPECT_EQ(game->Grenade_UI_Text->text, "x0");

  // Lowered again so that a refill by the second press would show; the count must also stop at 0
  // and not go to -1.
  w.Magazine_NOW = 2;
  game->Button_Down_Event("Grenade_Button");
  EXPECT_EQ(link.User_Flashbang, 0);
  EXPECT_EQ(w.Magazine_NOW, 2);
}

}  // namespace
