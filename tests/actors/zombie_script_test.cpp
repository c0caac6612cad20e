// The zombie actor in the game scene: its template and spawn with the weak point's mark, the
// attack cadence against the attack states' hook, weak-point and flashbang reactions (and a
// pause taken during them), death and removal (frozen while paused), the all-zombies kill, and
// the off-screen arrow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "actors/weapon_script.h"
#include "actors/zombie_script.h"
#include "combat/gamecamera_script.h"
#include "core/link_script.h"
#include "platform/camera.h"
#include "platform/model.h"
#include "platform/physics.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

// One frame of game time. Timing checks allow 1.5 of these, or 0.025 s, because an event is only
// seen at the end of the frame in which it happens.
constexpr float kFrame = 1.0f / 60;

// Runs in the full game scene that the base fixture loads; `engine` and `game` come from there.
// Zombies stand up the road along +z from `goal` and walk back towards it.
class Zombie : public test::GameFixture {
 protected:
  // Day 1 in play with the spawner held back; zombies are made by hand, of `kind`, `distance`
  // units up the road from the point they walk to.
  void SetUp() override {
    GameFixture::SetUp();
    // A fatal failure inside a helper only leaves that helper. The macro makes SetUp return as
    // well, so nothing below runs on a day that was not entered.
    ASSERT_NO_FATAL_FAILURE(enter_quiet_day());
    goal = game->Death_Point_OJ->position();
    // Nobody shoots: the zombies' own behaviour is under test. The gun is emptied rather than
    // the view turned away, so the view stays down the street for the arrow.
    for (auto& [index, w] : game->Weapon_Script) w->Magazine_NOW = w->Totoal_Bullet = 0;
  }
  ZOMBIE_Script& make(int kind = 0, float distance = 4) { return make_zombie(kind, distance); }
  // Steps until `done` holds, at most `limit` frames; false when it never does.
  template <class F>
  bool run_until_true(F done, int limit = 60 * 30) {
    // Tests before it steps, so a condition that already holds costs no time, and looks once more
    // after the last step. The default limit is 30 s of game time.
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      engine->step(kFrame);
    }
    return done();
  }
  // The animator has several variants of each motion, and the tests do not rely on which one was
  // picked, so they ask whether the id belongs to the set.
  bool in(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
  Vec3 goal;
};

TEST_F(Zombie, TemplateCarriesItsBodyAndSpawnPlacesItAtARespawnPoint) {
  ZOMBIE_Script& z = make(3);
  SceneObject& o = z.object();
  EXPECT_EQ(o.name(), "0");
  EXPECT_EQ(o.parent(), nullptr);
  EXPECT_EQ(z.ID_Count, 0);
  EXPECT_EQ(z.Index, 3);
  EXPECT_EQ(z.Level, 1);
  EXPECT_FLOAT_EQ(z.NOW_HP, 320);
  EXPECT_FLOAT_EQ(z.MAX_HP, 320);
  EXPECT_EQ(z.GamePlay_Script.get(), game);
  EXPECT_EQ((o.position() - (goal + Vec3{0, 0, 4})).length(), 0);
  EXPECT_NEAR(o.euler().y, 180, 1e-3);

  ASSERT_EQ(z.Hit_Point.size(), 11u);
  bool weak_found = false;
  for (auto& h : z.Hit_Point) {
    ASSERT_TRUE(h);
    EXPECT_EQ(h->name().rfind("Hit_Point_", 0), 0u);
    BoxCollider* box = h->get<BoxCollider>();
    ASSERT_NE(box, nullptr) << h->name();
    EXPECT_TRUE(box->in_world()) << h->name();
    // Hit detection goes from the collider to the zombie by the root of its hierarchy.
    SceneObject* root = h.get();
    while (root->parent()) root = root->parent();
    EXPECT_EQ(root, &o);
    weak_found |= h->name() == z.Weak_Point_Name;
  }
  EXPECT_TRUE(weak_found) << z.Weak_Point_Name;
  EXPECT_EQ(z.Hit_Point[static_cast<size_t>(z.Weak_Point_Index)]->name(), z.Weak_Point_Name);
  ASSERT_TRUE(z.LookAt_OJ);

  ASSERT_TRUE(z.Navi_Mesh && z.Char_Animator);
  EXPECT_TRUE(z.Navi_Mesh->on_navmesh());
  EXPECT_FALSE(z.Navi_Mesh->update_position);
  EXPECT_TRUE(z.Navi_Mesh->update_rotation);
  EXPECT_FLOAT_EQ(z.Navi_Mesh->speed, z.Speed);
  EXPECT_EQ(z.Zombie_Walk.size(), 3u);
  EXPECT_EQ(z.Zombie_Attack.size(), 3u);
  EXPECT_EQ(z.Zombie_Attack[2], StateAnimator::string_to_hash("attack3"));
  EXPECT_EQ(z.Zombie_Flashbang_Damage[1], StateAnimator::string_to_hash("Flashbang_damage2"));
  for (const auto* ids : {&z.Zombie_Walk, &z.Zombie_Attack, &z.Zombie_Damage, &z.Zombie_Flashbang_Damage, &z.Zombie_Die})
    for (int id : *ids) EXPECT_TRUE(z.Char_Animator->has_state(id));
  ASSERT_EQ(z.Animator_Script.size(), 3u);
  for (ANIMATOR_Script* hook : z.Animator_Script) {
    EXPECT_EQ(hook->State_Machine, STATE_MACHINE::ATTACK_STATE);
    EXPECT_EQ(hook->Zombie_Script.get(), &z);
  }
  // The arrow is made hidden, drawn first under the UI root.
  ASSERT_TRUE(z.Arrow_UI_OJ && z.Arrow_UI_Img);
  EXPECT_EQ(z.Arrow_UI_OJ->parent(), engine->find("Canvas"));
  EXPECT_EQ(z.Arrow_UI_OJ->sibling_index(), 0);
  EXPECT_EQ(game->Zombie_Script.size(), 1u);
}

TEST_F(Zombie, SpawnMarksTheWeakPointAloneAndTheMarkGoesWithTheBody) {
  ZOMBIE_Script& z = make(0);
  SceneObject* weak = z.Hit_Point[static_cast<size_t>(z.Weak_Point_Index)].get();
  // The spawn itself shows the mark, once, on the weak point and on no other part.
  for (const Ref<SceneObject>& part : z.Hit_Point)
    EXPECT_EQ(part->find_child("Effect_Weekpointview") != nullptr, part.get() == weak) << part->name();
  int marks = 0;
  for (SceneObject* c : weak->children()) marks += c->name() == "Effect_Weekpointview" ? 1 : 0;
  EXPECT_EQ(marks, 1);
  SceneObject* marker = weak->find_child("Effect_Weekpointview");
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->local_position(), Vec3{});
  ASSERT_NE(marker->get<MeshRenderer>(), nullptr);
  // Its sparks play by themselves, round the weak point.
  ParticleEffect* sparks = marker->get<ParticleEffect>();
  ASSERT_NE(sparks, nullptr);
  engine->run_seconds(1);
  EXPECT_TRUE(marker->live());
  EXPECT_TRUE(sparks->is_playing());
  ASSERT_FALSE(sparks->particles().empty());
  for (const Particle& p : sparks->particles())
    EXPECT_LT((sparks->world_position(p) - weak->position()).length(), 2.0f);

  // A falling body shows no target.
  z.Zombi_Hit_Operation(-100, {}, {}, false, "Pistol");
  EXPECT_FALSE(marker->live());
}

TEST_F(Zombie, AttacksOnTheTickAfterReachAndLandsEachBlowAtItsStrikeTime) {
  ZOMBIE_Script& z = make(0);
  ASSERT_TRUE(run_until_true([&] { return z.Zombie_Move_State == ZOMBIE_MOVE_STATE::STOP; }));
  EXPECT_TRUE(z.Navi_Mesh->is_stopped());
  EXPECT_EQ(z.Zombie_Atk_State, ATK_STATE::IDLE);
  engine->step(kFrame);
  ASSERT_EQ(z.Zombie_Atk_State, ATK_STATE::ATK_START) << "the first attack starts on the next tick";
  ASSERT_TRUE(in(z.Zombie_Attack, z.Zombie_Attack_Index));
  // Facing the camera, upright.
  const Vec3 eye = game->Camera_Script->Camera_Component->object().position();
  const Vec3 to = eye - z.object().position();
  // The bearing runs from 0 to 360, with 0 along +z and 90 along +x. For a camera straight to the
  // left, atan2(-1, 0) is -90 degrees, and adding 360 before the remainder gives 270.
  EXPECT_NEAR(z.object().euler().y, std::fmod(std::atan2(to.x, to.z) * 57.29578f + 360, 360.0f), 0.05f);
  EXPECT_NEAR(z.object().euler().x, 0, 1e-3);

  // Each round begins with an attack just started and ends by waiting for the next one, so the
  // start time taken at the top holds for every blow.
  for (int blow = 0; blow < 4; ++blow) {
    SCOPED_TRACE("blow " + std::to_string(blow));
    const float hp = game->Player_HP;
    const double started = engine->time() - kFrame;  // played in the tick of the frame before
    // The third attack variant strikes 1.0 s into its state, the other two after 0.7 s.
    const float landing = z.Zombie_Attack_Index == z.Zombie_Attack[2] ? 1.0f : 0.7f;
    ASSERT_TRUE(run_until_true([&] { return game->Player_HP < hp; }, 300));
    EXPECT_FLOAT_EQ(hp - game->Player_HP, z.Power);
    // The hook raises the trigger in the animation step where the state reaches its strike
    // time; the zombie's next tick lands the blow.
    EXPECT_NEAR(engine->time() - started, landing + kFrame, 1.5 * kFrame);
    const double landed = engine->time();
    ASSERT_TRUE(run_until_true([&] { return z.Zombie_Atk_State == ATK_STATE::ATK_START; }, 600));
    // The delay counts from the moment the blow lands, not from the start of the attack, so a full
    // cycle lasts the strike time plus Atk_Delay.
    EXPECT_NEAR(engine->time() - landed, z.Atk_Delay, 1.5 * kFrame) << "the next attack starts Atk_Delay after";
  }
}

TEST_F(Zombie, WeakPointHitThatDoesNotKillStopsItForItsFlinchThenItWalksOn) {
  ZOMBIE_Script& z = make(0, 12);
  // Waits for real speed as well as the state, so that standing still during the flinch is a
  // visible change.
  ASSERT_TRUE(run_until_true([&] {
    return z.Zombie_Move_State == ZOMBIE_MOVE_STATE::MOVE && z.Navi_Mesh->velocity().length() > 0.5f;
  }));
  z.Zombi_Hit_Operation(10, {}, {}, true, "Pistol");
  EXPECT_FLOAT_EQ(z.NOW_HP, 90);
  // The hit only asks for the wait; the next tick stops the zombie, plays the motion and turns
  // WAIT_INIT into WAIT.
  EXPECT_EQ(z.Zombie_Move_State, ZOMBIE_MOVE_STATE::WAIT_INIT);
  EXPECT_FLOAT_EQ(z.Wait_Time_MAX, 2);
  engine->step(kFrame);
  EXPECT_EQ(z.Zombie_Move_State, ZOMBIE_MOVE_STATE::WAIT);
  EXPECT_TRUE(in(z.Zombie_Damage, z.Char_Animator->current_state()));
  const Vec3 held = z.object().position();
  // With the frame above this makes about 1.97 s, just short of the 2 s wait; the 0.1 s that
  // follows takes it past the end.
  engine->run_seconds(1.95f);
  EXPECT_EQ(z.Zombie_Move_State, ZOMBIE_MOVE_STATE::WAIT);
  EXPECT_EQ(z.object().position(), held) << "it stands through the flinch";
  engine->run_seconds(0.1f);
  // Only that the wait is over is checked here; walking itself is given another half second to
  // begin.
  EXPECT_NE(z.Zombie_Move_State, ZOMBIE_MOVE_STATE::WAIT);
  engine->run_seconds(0.5f);
  EXPECT_EQ(z.Zombie_Move_State, ZOMBIE_MOVE_STATE::MOVE);
  EXPECT_TRUE(in(z.Zombie_Walk, z.Char_Animator->current_state()));
  EXPECT_FALSE(z.Navi_Mesh->is_stopped());
  EXPECT_GT((z.object().position() - held).length(), 0.2f) << "walking again";

  // Already at reach, a flinch ends in attacking again at once.
  ASSERT_TRUE(run_until_true([&] { return z.Zombie_Move_State == ZOMBIE_MOVE_STATE::STOP; }));
  z.Zombi_Hit_Operation(10, {}, {}, true, "Pistol");
  engine->run_seconds(2.0f + 3 * kFrame);
  // Half a second is allowed for the new attack, and the zombie does not have to walk up again
  // first.
  EXPECT_TRUE(run_until_true([&] { return z.Zombie_Atk_State == ATK_STATE::ATK_START; }, 30));
}

TEST_F(Zombie, OrdinaryHitsDoNotInterruptAndAFlashbangStaggersForTwoSeconds) {
  ZOMBIE_Script& z = make(0, 12);
  ASSERT_TRUE(run_until_true([&] { return z.Zombie_Move_State == ZOMBIE_MOVE_STATE::MOVE; }));
  z.Zombi_Hit_Operation(30, {}, {}, false, "Pistol");
  EXPECT_FLOAT_EQ(z.NOW_HP, 70);
  EXPECT_EQ(z.Zombie_Move_State, ZOMBIE_MOVE_STATE::MOVE);

  // Two seconds with motion 1, which plays from the flashbang set; a weak-point hit plays from the
  // damage set instead.
  z.Wait_Init(2, 1);
  engine->step(kFrame);
  EXPECT_EQ(z.Zombie_Move_State, ZOMBIE_MOVE_STATE::WAIT);
  EXPECT_TRUE(in(z.Zombie_Flashbang_Damage, z.Char_Animator->current_state()));
  engine->run_seconds(1.95f);
  EXPECT_EQ(z.Zombie_Move_State, ZOMBIE_MOVE_STATE::WAIT);
  engine->run_seconds(0.1f);
  EXPECT_NE(z.Zombie_Move_State, ZOMBIE_MOVE_STATE::WAIT);
  // Back at 0 once the wait is over, so the flashbang motion does not carry over.
  EXPECT_EQ(z.Wait_Motion_Index, 0);
}

TEST_F(Zombie, KillOutrightWithMinusHundredAndNothingMoreReachesTheDead) {
  ZOMBIE_Script& z = make(3);
  engine->run_frames(5);
  // -100 is an order to kill, not an amount: this kind has 320 health, so taking 100 off would
  // leave 220.
  z.Zombi_Hit_Operation(-100, {}, {}, false, "Grenade");
  EXPECT_FLOAT_EQ(z.NOW_HP, 0);
  EXPECT_EQ(z.Zombie_Move_State, ZOMBIE_MOVE_STATE::DIE);
  EXPECT_FALSE(z.Navi_Mesh->enabled());
  EXPECT_TRUE(in(z.Zombie_Die, z.Zombie_Die_Index));
  EXPECT_EQ(game->Normal_Kill_Count, 1);
  EXPECT_EQ(game->Zombie_Kill_Count, 1);
  // The hit points are switched off along with the death, so the body no longer offers them as
  // targets.
  for (auto& h : z.Hit_Point) EXPECT_FALSE(h->live()) << h->name();

  z.Wait_Init(2, 1);
  // Death is final: a later stagger must not replace DIE, or the zombie would get up again.
  EXPECT_EQ(z.Zombie_Move_State, ZOMBIE_MOVE_STATE::DIE);
  z.Zombi_Hit_Operation(50, {}, {}, true, "Pistol");
  EXPECT_EQ(game->Zombie_Kill_Count, 1) << "a dead zombie is not killed twice";
  EXPECT_FLOAT_EQ(z.NOW_HP, 0);
}

TEST_F(Zombie, WeakPointKillEndsInDeathAndCountsAsAWeakPointKill) {
  ZOMBIE_Script& z = make(1);
  engine->run_frames(5);
  // Damage beyond the health that is left, through the weak point. This must end in death and not
  // in the flinch that a survivor shows.
  z.Zombi_Hit_Operation(z.NOW_HP + z.MAX_HP / 4, {}, {}, true, "Rifle");
  EXPECT_EQ(z.Zombie_Move_State, ZOMBIE_MOVE_STATE::DIE);
  EXPECT_EQ(game->WeakPoint_Kill_Count, 1);
  // A kill goes into one of the two counts, never both, so their sum is the number of zombies
  // killed by hits.
  EXPECT_EQ(game->Normal_Kill_Count, 0);
}

TEST_F(Zombie, RemovedThreePointOneSecondsAfterDeathAndNotWhilePaused) {
  ZOMBIE_Script& z = make(0, 12);
  engine->run_frames(5);
  // The object is destroyed during the test, so it is watched through a Ref, which turns false
  // once it is gone; `z` must not be used after that.
  Ref<SceneObject> body(&z.object());
  Ref<SceneObject> arrow = z.Arrow_UI_OJ;
  z.Zombi_Hit_Operation(-100, {}, {}, false, "Pistol");
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  // Far longer than the 3.1 s delay, so a timer that ran on through the pause would have removed
  // the body.
  engine->run_seconds(60);
  EXPECT_TRUE(body) << "the death delay is frozen while paused";
  EXPECT_EQ(game->Zombie_Script.count(0), 1u);
  tap_button("Option_Exit_Button");
  ASSERT_EQ(state(), GAME_STATE::GAME_PLAY);
  // 3.05 s is just before the removal at 3.1 s, and the 0.1 s added below is just after it.
  engine->run_seconds(3.05f);
  EXPECT_TRUE(body);
  engine->run_seconds(0.1f);
  EXPECT_FALSE(body) << "3 s dead, then 0.1 s";
  EXPECT_FALSE(arrow);
  EXPECT_EQ(game->Zombie_Script.count(0), 0u);
}

TEST_F(Zombie, PauseDuringAFlinchOrAStunLeavesItStandingAndItWalksOnWithoutAJump) {
  // Runners, the fastest kind, side by side far up the road: one walks, one flinches from a
  // weak-point hit and one staggers from a flashbang when the game is paused.
  enum Reaction { WALK, FLINCH, STUN };
  struct Case {
    Reaction reaction;
    ZOMBIE_Script* z;
  };
  std::vector<Case> cases;
  for (Reaction r : {WALK, FLINCH, STUN}) cases.push_back({r, &make_zombie(1, 16, 3.0f * (static_cast<float>(r) - 1))});
  ASSERT_TRUE(run_until_true([&] {
    for (const Case& c : cases)
      if (c.z->Zombie_Move_State != ZOMBIE_MOVE_STATE::MOVE || c.z->Navi_Mesh->velocity().length() < 1) return false;
    return true;
  }));
  for (const Case& c : cases) {
    if (c.reaction == FLINCH) c.z->Zombi_Hit_Operation(1, {}, {}, true, "Pistol");
    if (c.reaction == STUN) c.z->Wait_Init(2, 1);
  }
  engine->step(kFrame);
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  engine->run_seconds(0.5f);
  tap_button("Option_Exit_Button");
  ASSERT_EQ(state(), GAME_STATE::GAME_PLAY);

  std::vector<Vec3> start, last;
  for (const Case& c : cases) start.push_back(c.z->object().position());
  last = start;
  std::vector<float> longest(cases.size(), 0);
  for (int f = 0; f < 60 * 3; ++f) {
    engine->step(kFrame);
    for (size_t i = 0; i < cases.size(); ++i) {
      const Vec3 now = cases[i].z->object().position();
      longest[i] = std::max(longest[i], (now - last[i]).length());
      last[i] = now;
      // The agent of a standing zombie stays with its body until the reaction is over.
      if (cases[i].reaction != WALK && cases[i].z->Zombie_Move_State == ZOMBIE_MOVE_STATE::WAIT) {
        EXPECT_LT((cases[i].z->Navi_Mesh->next_position() - now).length(), 0.05f) << "case " << i << " frame " << f;
      }
    }
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    ZOMBIE_Script& z = *cases[i].z;
    // A step a frame at its own speed, with room for the crowd's nudges.
    EXPECT_LT(longest[i], 2 * z.Speed * kFrame) << "no jump";
    EXPECT_EQ(z.Zombie_Move_State, ZOMBIE_MOVE_STATE::MOVE);
    EXPECT_GT((last[i] - start[i]).length(), 0.5f) << "walking on";
  }
}

TEST_F(Zombie, EndOfDayRemovalTakesATenthOfASecondDeadOrAlive) {
  ZOMBIE_Script& walking = make(0, 12);
  ZOMBIE_Script& dead = make(0, 14);
  engine->run_frames(5);
  // This one already has its own 3.1 s removal under way; the call below must shorten that to 0.1
  // s.
  dead.Zombi_Hit_Operation(-100, {}, {}, false, "Pistol");
  Ref<SceneObject> a(&walking.object()), b(&dead.object());
  // The calls only schedule the removal. Both zombies are still there five frames later, so the
  // map is not changed while the loop walks it.
  for (auto& [id, zombie] : game->Zombie_Script) zombie->OJ_Destroy();
  engine->run_frames(5);
  EXPECT_TRUE(a && b);
  // Five frames are 0.083 s and eight are 0.133 s, one on each side of the tenth of a second.
  engine->run_frames(3);
  EXPECT_FALSE(a || b);
  EXPECT_TRUE(game->Zombie_Script.empty());
}

TEST(ZombieArrow, AngleFromTheBearing) {
  struct Case {
    // From 0 up to 180 the angle is 63 + 0.3 * r, so 45 gives 76.5. From 180 on it is 243 + 0.3 *
    // (r - 180), so 270 gives 270. It jumps from 117 to 243 directly behind, where the arrow
    // changes sides.
    float r, a;
  };
  // Straight right and left lie flat; ahead and behind tilt it by at most 27 degrees.
  for (Case c : {Case{90, 90}, Case{270, 270}, Case{0, 63}, Case{45, 76.5f}, Case{179.9f, 116.97f}, Case{180, 243},
                 Case{359.9f, 296.97f}})
    EXPECT_NEAR(ZOMBIE_Script::Arrow_Angle(c.r), c.a, 0.01f) << "r = " << c.r;
  struct Depth {
    float z, alpha;
  };
  // Opacity is 1 - z / 10, held between 0 and 1: half at 5 units, gone from 10 on, and full for
  // anything behind the camera.
  for (Depth d : {Depth{0, 1}, Depth{5, 0.5f}, Depth{10, 0}, Depth{14, 0}, Depth{-3, 1}})
    EXPECT_FLOAT_EQ(ZOMBIE_Script::Arrow_Alpha(d.z), d.alpha) << "z = " << d.z;
  struct Point {
    Vec3 p;
    bool on;
  };
  // The borders themselves count as off screen, so x = 0 and x = 1280 fail while (1, 1) passes. A
  // point behind the camera fails even when its x and y fall in the middle.
  for (Point q : {Point{{640, 360, 5}, true}, Point{{0, 360, 5}, false}, Point{{1280, 360, 5}, false},
                  Point{{640, 0, 5}, false}, Point{{1, 1, 5}, true}, Point{{640, 360, -5}, false}})
    EXPECT_EQ(ZOMBIE_Script::On_Screen(q.p, 1280, 720), q.on) << q.p.x << ", " << q.p.y << ", " << q.p.z;
}

TEST_F(Zombie, ArrowShowsAnOffScreenZombieTurnedToItsSideAndFadedByDepth) {
  ZOMBIE_Script& z = make(0, 12);
  engine->run_frames(3);
  Camera* camera = game->Camera_Script->Camera_Component;
  const Vec3 eye = camera->object().position();
  // The offsets below are given in world axes; they work as left and depth only while the camera
  // looks along +z.
  ASSERT_NEAR(camera->object().forward().z, 1, 1e-4);
  // Held in place off the mesh: the zombie copies its own position while it walks.
  z.Navi_Mesh->set_enabled(false);
  // Where the look-at point sits on the body, as the walk poses it.
  const Vec3 chest = z.LookAt_OJ->position() - z.object().position();
  // The look-at point, not the feet, is what must land 20 units to the left and 5 deep, hence the
  // subtraction.
  z.object().set_position(Vec3{eye.x - 20, eye.y, eye.z + 5} - chest);
  engine->step(kFrame);
  ASSERT_TRUE(z.Arrow_UI_OJ->live());
  EXPECT_NEAR(z.Arrow_UI_Img->color.a, 0.5f, 0.01f) << "5 units deep";
  // The bearing is measured from this object, not from the camera.
  const Vec3 from = game->Zombie_LookAt_OJ->position();
  const Vec3 to = z.object().position() - from;
  const float r = std::fmod(std::atan2(to.x, to.z) * 57.29578f + 360, 360.0f);
  ASSERT_GT(r, 270);  // to the left, a little ahead
  // The bearing grows clockwise while the roll about z grows the other way, hence the minus.
  // Adding 720 keeps the value positive for the remainder: an angle of 280 becomes 440 and then
  // 80.
  const float roll = std::fmod(-ZOMBIE_Script::Arrow_Angle(r) + 720, 360.0f);
  EXPECT_NEAR(z.Arrow_UI_OJ->local_euler().z, roll, 0.05f);

  z.object().set_position(Vec3{eye.x, eye.y, eye.z + 5} - chest);
  engine->step(kFrame);
  EXPECT_FALSE(z.Arrow_UI_OJ->live()) << "on screen: no arrow";
  // Moved off screen again first, where a living zombie would show its arrow, so only the death
  // can explain that it is hidden.
  z.object().set_position(Vec3{eye.x - 20, eye.y, eye.z + 5} - chest);
  z.Zombi_Hit_Operation(-100, {}, {}, false, "Pistol");
  engine->step(kFrame);
  EXPECT_FALSE(z.Arrow_UI_OJ->live()) << "a dead zombie has no arrow";
}

}  // namespace
