// What shots and throws leave in the world, in the game scene: the trace closing on its hit
// point, launched items and their five seconds, the splash item and the barrels, the bow's
// arrow through the single-hit path (also landing during the pause), and the flashbang from the
// button to the stunned street.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "actors/weapon_script.h"
#include "actors/zombie_script.h"
#include "combat/gamecamera_script.h"
#include "combat/grenade_script.h"
#include "combat/lasershot_script.h"
#include "combat/throw_item_script.h"
#include "core/link_script.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

constexpr float kFrame = 1.0f / 60;

// Depth first, with the object itself before its children. It appends to out without clearing it,
// so one list can gather the matches from several roots.
void collect_tagged(SceneObject& o, const std::string& tag, std::vector<SceneObject*>& out) {
  if (o.tag() == tag) out.push_back(&o);
  for (SceneObject* c : o.children()) collect_tagged(*c, tag, out);
}

class Throws : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(enter_quiet_day());
    goal = game->Death_Point_OJ->position();
    ASSERT_NO_FATAL_FAILURE(hold_view_on_sky());
  }
  ZOMBIE_Script& make(float distance = 6, float side = 0) { return make_zombie(0, distance, side); }
  template <class F>
  bool run_until_true(F done, int limit = 60 * 10) {
    // The condition is tested before each step, so one that already holds costs no frame, and once
    // more after the last step. Running out of steps returns false without failing the test, which
    // is why callers wrap it in ASSERT_TRUE. The default of 600 steps is ten seconds.
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      engine->step(kFrame);
    }
    return done();
  }
  int live_named(const std::string& name) {
    int n = 0;
    // Looks at root objects only; one of that name under a parent is not counted.
    for (SceneObject* o : engine->roots()) n += o->name() == name && o->live() ? 1 : 0;
    return n;
  }
  // A muzzle of our own at `at`, facing `euler` degrees.
  SceneObject& muzzle(Vec3 at, Vec3 euler) {
    SceneObject& m = engine->create("Test_Muzzle");
    m.set_position(at);
    m.set_euler(euler);
    // Launches start from this transform, so the muzzle has to be set up before
    // Launcher_Shell_Make is called.
    game->Shot_Hit_Start_Transform = &m;
    return m;
  }
  Vec3 goal;
};

TEST_F(Throws, TraceClosesOnItsHitPointByHalfEachFrameThenGoes) {
  const Vec3 from{0, 2, 0}, to{0, 2, 10};
  game->Shot_Laser_Make(from, to);
  SceneObject* o = engine->find("Shot_Laser");
  ASSERT_NE(o, nullptr);
  LineRenderer* line = o->get<LineRenderer>();
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->enabled());  // not one frame at the template's points
  // Frame k draws the start 10 / 2^(k-1) short of the end; below 0.1 it is gone (frame 7).
  float left = 10;
  for (int k = 1; k <= 7; ++k) {
    engine->step(kFrame);
    // Looked up afresh each frame, because line points into the object and may be used only while
    // it exists.
    Ref<SceneObject> still(engine->find("Shot_Laser"));
    // Frame 6 is drawn 0.3125 short of the end. For frame 7 the gap would be 0.156, and halving
    // that gives 0.078, below 0.1. Nothing is asserted on frame 7 itself; the removal is checked
    // after one more step.
    if (k < 7) {
      ASSERT_TRUE(still) << "frame " << k;
      EXPECT_TRUE(line->enabled());
      EXPECT_NEAR((line->position(1) - line->position(0)).length(), left, 1e-4f) << "frame " << k;
      EXPECT_NEAR(line->position(1).z, to.z, 1e-5f);
    }
    left /= 2;
  }
  engine->step(kFrame);
  EXPECT_EQ(engine->find("Shot_Laser"), nullptr);
}

TEST_F(Throws, LaunchedItemIsPushedAlongItsForwardAndGoesAfterFiveSecondsUntouched) {
  // Straight up from high above the street: nothing to touch.
  muzzle(goal + Vec3{0, 60, 0}, {-90, 0, 0});
  game->Launcher_Shell_Make();
  SceneObject* o = engine->find("Basic_Throw");
  ASSERT_NE(o, nullptr);
  Ref<SceneObject> item(o);
  RigidBody* body = o->get<RigidBody>();
  ASSERT_NE(body, nullptr);
  engine->run_seconds(1);
  EXPECT_GT(body->velocity().y, 20.0f);
  EXPECT_LT(std::abs(body->velocity().x) + std::abs(body->velocity().z), 1.0f);
  // The two waits end at 4.9 s and 5.1 s, on either side of the five seconds.
  engine->run_seconds(3.9f);
  EXPECT_TRUE(item);
  engine->run_seconds(0.2f);
  EXPECT_FALSE(item);
}

TEST_F(Throws, ItemWithSpeedZeroIsNeverTimedOut) {
  SceneObject* o = engine->instantiate("2_GamePlay_Item_Prefab/Basic_Throw");
  ASSERT_NE(o, nullptr);
  Ref<SceneObject> item(o);
  // A kinematic body is not moved by gravity, so the item can't fall onto the street and be
  // removed by a touch, which would hide what is tested here.
  o->get<RigidBody>()->set_kinematic(true);
  // The last argument is the speed of zero. The eight seconds that follow go well beyond the five
  // after which a launched item is removed.
  o->get<THROW_ITEM_Script>()->Thow_Item_Init(DAMAGE_KIND::SINGLE, goal + Vec3{0, 50, 0}, {}, 100, 0);
  engine->run_seconds(8);
  EXPECT_TRUE(item);
}

TEST_F(Throws, SplashItemHidesTheBarrelsInRangeAndKillsEveryZombieOnce) {
  SceneObject* splash = engine->find("Splash_Item");
  ASSERT_NE(splash, nullptr);
  std::vector<SceneObject*> near, far;
  std::vector<SceneObject*> barrels;
  // Gathered before the blast. The pointers are used again after it, which works because barrels
  // in range are switched off and not destroyed.
  for (SceneObject* r : engine->roots()) collect_tagged(*r, "Barrel", barrels);
  for (SceneObject* o : barrels)
    ((o->position() - splash->position()).length() <= THROW_ITEM_Script::kSplashRadius + 0.5f ? near : far).push_back(o);
  // With no barrel in range the loop over near would check nothing and still pass.
  ASSERT_FALSE(near.empty());
  ZOMBIE_Script& a = make(6);
  ZOMBIE_Script& b = make(9, 1);
  engine->step(kFrame);
  // A shell dropped onto it from just above.
  muzzle(splash->position() + Vec3{0, 1.5f, 0}, {90, 0, 0});
  game->Launcher_Shell_Make();
  // The splash item's disappearance marks the blast; the limit is 120 frames, two seconds.
  ASSERT_TRUE(run_until_true([&] { return !engine->find("Splash_Item"); }, 120));
  for (SceneObject* o : near) EXPECT_FALSE(o->active_self()) << o->name();
  for (SceneObject* o : far) EXPECT_TRUE(o->active_self()) << o->name();
  EXPECT_LE(a.NOW_HP, 0);
  EXPECT_LE(b.NOW_HP, 0);
  // Exactly two kills for two zombies: the blast must not count either of them a second time.
  EXPECT_EQ(game->Zombie_Kill_Count, 2);
}

TEST_F(Throws, BowArrowKillsAZombieThroughTheSingleHitPath) {
  // The weapon is looked up by its type, as its index is not fixed here; -1 remains if no bow is
  // found. The index must be set before Player_Weapon_Init, which puts the weapon in the player's
  // hands.
  int bow = -1;
  for (auto& [index, w] : game->Weapon_Script)
    if (w->Weapon_Type == "Bow") bow = index;
  ASSERT_GE(bow, 0);
  game->Now_Weapon_Index = bow;
  game->Player_Weapon_Init();
  ZOMBIE_Script& z = make(8);
  z.Zombie_Stop_Init(true);
  engine->step(kFrame);
  SceneObject* chest = nullptr;
  // An entry of Hit_Point may be empty, so it is tested before its name is read.
  for (const Ref<SceneObject>& p : z.Hit_Point)
    if (p && p->name().find("Chest") != std::string::npos) chest = p.get();
  ASSERT_NE(chest, nullptr);
  // With one health point left, the outcome doesn't depend on the bow's damage.
  z.NOW_HP = 1;
  const Vec3 target = chest->position();
  // Two metres in front of its chest, aimed at it.
  SceneObject& m = muzzle(target + Vec3{0, 0, -2}, {0, 0, 0});
  // Replaces the zero angles given to muzzle, so that its forward points exactly at the chest.
  m.set_rotation(Quat::look_rotation(target - m.position(), {0, 1, 0}));
  game->Launcher_Shell_Make();
  ASSERT_TRUE(run_until_true([&] { return z.NOW_HP <= 0; }, 60));
  EXPECT_EQ(game->Zombie_Kill_Count, 1);
  EXPECT_EQ(live_named("Basic_Throw"), 0);
}

TEST_F(Throws, ArrowLandingDuringThePauseCountsItsKillAndTheDayClearsOnResume) {
  // The day's last zombie, one arrow from death.
  game->Zombie_Make_MAX = game->Zombie_Make_Count = 1;
  ZOMBIE_Script& z = make(8);
  z.Zombie_Stop_Init(true);
  engine->step(kFrame);
  SceneObject* chest = nullptr;
  for (const Ref<SceneObject>& p : z.Hit_Point)
    if (p && p->name().find("Chest") != std::string::npos) chest = p.get();
  ASSERT_NE(chest, nullptr);
  z.NOW_HP = 1;
  const Vec3 target = chest->position();
  // Six units away, so the arrow needs some frames of flight and the pause can fall between launch
  // and landing.
  SceneObject& m = muzzle(target + Vec3{0, 0, -6}, {0, 0, 0});
  m.set_rotation(Quat::look_rotation(target - m.position(), {0, 1, 0}));
  game->Launcher_Shell_Make();
  Ref<SceneObject> item(engine->find("Basic_Throw"));
  ASSERT_TRUE(item);
  // Paused with the arrow on its way: it is no longer pushed but flies on and lands.
  ASSERT_TRUE(run_until_true([&] { return !item || (item->position() - target).length() < 3; }, 120));
  // The wait above also ends if the arrow has already gone; this tells an early landing from an
  // arrow that came within three units.
  ASSERT_TRUE(item);
  game->Button_Down_Event("Option_Button");
  engine->step(kFrame);
  ASSERT_EQ(state(), GAME_STATE::GAME_PAUSE);
  ASSERT_GT(z.NOW_HP, 0) << "the arrow landed before the pause";
  // The engine is still stepped while the game is paused, which gives the arrow time to land.
  ASSERT_TRUE(run_until_true([&] { return z.NOW_HP <= 0; }, 120));
  EXPECT_FALSE(item);
  EXPECT_EQ(game->Zombie_Kill_Count, 1);
  EXPECT_EQ(game->Normal_Kill_Count + game->WeakPoint_Kill_Count, 1);
  // Whether the chest happens to be the weak point is left open, so the score is worked out from
  // both counts: a normal kill gives 1 and a weak-point kill 4.
  EXPECT_EQ(game->Player_Score, game->Normal_Kill_Count + 4 * game->WeakPoint_Kill_Count);
  engine->run_seconds(1);
  EXPECT_EQ(state(), GAME_STATE::GAME_PAUSE) << "the day does not end under the pause screen";

  Link_Script& link = Link_Script::of(*engine);
  // Read before leaving the pause, so that the reward of 20 is measured against the gold held
  // before the day was cleared.
  const int gold = link.User_Gold;
  game->Button_Down_Event("Option_Exit_Button");
  EXPECT_EQ(state(), GAME_STATE::GAME_CLEAR_INIT);
  EXPECT_FLOAT_EQ(engine->time_scale(), 0.2f);
  ASSERT_TRUE(run_until_true([&] { return game->Result_UI_OJ->live(); }, 60 * 6));
  EXPECT_EQ(link.User_Gold, gold + 20);
  EXPECT_EQ(link.User_Play_Day, 2);
}

TEST_F(Throws, LastFlashbangIsThrownAndTheCountShowsZero) {
  Link_Script& link = Link_Script::of(*engine);
  link.User_Flashbang = 1;
  tap_button("Grenade_Button");
  // The count drops at the tap, in memory and in the stored preferences, before the grenade object
  // appears. The label is checked one frame later.
  EXPECT_EQ(link.User_Flashbang, 0);
  EXPECT_EQ(engine->device().preferences().get_int("User_Flashbang"), 0);
  engine->step(kFrame);
  ASSERT_NE(game->Grenade_UI_Text, nullptr);
  EXPECT_EQ(game->Grenade_UI_Text->text, "x0");
  ASSERT_TRUE(run_until_true([&] { return engine->find("Grenade_OJ") != nullptr; }, 240));
  // The flag has to be down again here; otherwise the second tap could not show that an empty
  // count alone starts no throw.
  EXPECT_FALSE(game->Grenade_Ani_Check);
  // Nothing more to throw.
  tap_button("Grenade_Button");
  EXPECT_FALSE(game->Grenade_Ani_Check);
}

TEST_F(Throws, FlashbangStunsEveryLivingZombieAndShakesTheCamera) {
  ZOMBIE_Script& a = make(5);
  ZOMBIE_Script& b = make(14, -1.5f);
  ZOMBIE_Script& dead = make(9, 1.5f);
  // Killed before the throw, so a dead zombie lies in the street among the living ones.
  dead.Zombi_Hit_Operation(-100, {}, {}, false, "GRENADE");
  engine->step(kFrame);
  const float hp_a = a.NOW_HP, hp_b = b.NOW_HP;
  Link_Script::of(*engine).User_Flashbang = 3;
  tap_button("Grenade_Button");
  // Waits for the first zombie to lose health. The checks on the other one follow with no further
  // step, so both must be hit in the same frame.
  ASSERT_TRUE(run_until_true([&] { return a.NOW_HP < hp_a; }, 60 * 5));
  EXPECT_FLOAT_EQ(a.NOW_HP, hp_a - 30);
  EXPECT_FLOAT_EQ(b.NOW_HP, hp_b - 30);
  // Either state is accepted, because WAIT_INIT may already have moved on to WAIT by the time it
  // is read.
  for (ZOMBIE_Script* z : {&a, &b})
    EXPECT_TRUE(z->Zombie_Move_State == ZOMBIE_MOVE_STATE::WAIT_INIT || z->Zombie_Move_State == ZOMBIE_MOVE_STATE::WAIT);
  // The shake time counts down with every frame, so a lower bound is checked and not an exact
  // value.
  EXPECT_GT(game->Camera_Script->Shake_Time, 0.9f);
  EXPECT_FLOAT_EQ(game->Camera_Script->Shake_Size, 1.0f);
  EXPECT_EQ(engine->find("Grenade_OJ"), nullptr);
  EXPECT_NE(engine->find("Grenade_Explosion"), nullptr);
}

TEST_F(Throws, NoBarrelOrFlashbangKillCountsOnceTheDayHasEnded) {
  ZOMBIE_Script& z = make(6);
  engine->step(kFrame);
  // The state is set directly, so the day counts as over while the zombie is still alive and
  // standing.
  game->GamePlay_State = GAME_STATE::GAME_OVER;
  // The flashbang lands outside play: nothing happens.
  SceneObject* g = engine->instantiate("10_Effect_Prefab/Grenade_OJ");
  ASSERT_NE(g, nullptr);
  const float hp = z.NOW_HP;
  g->get<GRENADE_Script>()->Grenade_Shot(goal + Vec3{0, 1, 3}, {0, 0, 0});
  // The grenade's disappearance shows that it has landed; only then does unchanged health mean
  // anything.
  ASSERT_TRUE(run_until_true([&] { return engine->find("Grenade_OJ") == nullptr; }, 120));
  EXPECT_FLOAT_EQ(z.NOW_HP, hp);
  // The barrels still blow and the zombie falls, but no kill is counted.
  SceneObject* splash = engine->find("Splash_Item");
  ASSERT_NE(splash, nullptr);
  // Called directly, with no shell to set it off. The zombie still dies, so the count of zero
  // comes from the ended day and not from a miss.
  splash->get<THROW_ITEM_Script>()->Splash_Hit_Operation(nullptr);
  EXPECT_LE(z.NOW_HP, 0);
  EXPECT_EQ(game->Zombie_Kill_Count, 0);
}

}  // namespace
