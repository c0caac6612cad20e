// Shot rays and their hits in a day of play: the spread inside the crosshair, the nearest hit of
// a normal ray against every hit of a through ray nearest first, the shotgun's one decision and
// the revolver's, the damage with its critical and weak-point bonuses, and damage to all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "actors/weapon_script.h"
#include "actors/zombie_script.h"
#include "combat/gamecamera_script.h"
#include "core/link_script.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

class Hits : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(start_day(1));
    game->Zombie_Make_MAX = game->Zombie_Make_Count = 100;
    goal = game->Death_Point_OJ->position();
    // The camera is placed by hand and stays there.
    game->Camera_Script->set_enabled(false);
    eye = game->Camera_Script->Camera_Transform;
    // The spread marker on the dot: every ray through the crosshair's centre.
    game->Aim_UP->set_local_position({0, 0, 0});
    game->Aim_Radius->get<UIRect>()->pivot = {0.5f, 0};
    weapon = &use("PISTOL");
    weapon->Power = 20;
    weapon->Critical = 0;
  }
  WEAPON_Script& use(const std::string& kind) { return use_weapon(kind); }
  // A walker `distance` units up the road from the point zombies walk to, facing the player,
  // held still in its rest pose, with plenty of health and no weak point.
  ZOMBIE_Script& make(float distance, float hp = 1000) {
    ZOMBIE_Script* z = &make_zombie(0, distance);
    z->set_enabled(false);
    z->Char_Animator->set_enabled(false);
    z->Navi_Mesh->set_enabled(false);
    z->NOW_HP = hp;
    z->Weak_Point_Name = "none";
    return *z;
  }
  static Vec3 chest(const ZOMBIE_Script& z) { return z.object().find_descendant("Hit_Point_Chest")->position(); }
  // The camera two units in front of the point, looking at it down the road.
  void aim_at(Vec3 p) {
    eye->set_position(p - Vec3{0, 0, 2});
    eye->set_rotation(Quat{});
  }

  Vec3 goal;
  SceneObject* eye = nullptr;
  WEAPON_Script* weapon = nullptr;
};

TEST_F(Hits, ShotRayPassesThroughARandomPointInsideTheCrosshair) {
  Camera& camera = *game->Camera_Script->Camera_Component;
  const Vec2 spot = game->Aim_Spot->get<UIRect>()->screen_rect().center();
  auto on_screen = [&](const Ray& r) {
    const Vec3 p = camera.world_to_screen_point(r.at(10));
    return Vec2{p.x - spot.x, p.y - spot.y};
  };
  for (int i = 0; i < 20; ++i) EXPECT_LT(on_screen(game->Screen_Camera_Ray()).length(), 1e-2f);

  // The marker 30 canvas units up: the rays spread over a disc of its height in pixels.
  game->Aim_UP->set_local_position({0, 30, 0});
  const float radius = game->Aim_Radius->get<UIRect>()->screen_rect().y - spot.y;
  ASSERT_GT(radius, 10);
  float widest = 0;
  int quadrants[4] = {};
  for (int i = 0; i < 400; ++i) {
    const Vec2 d = on_screen(game->Screen_Camera_Ray());
    EXPECT_LE(d.length(), radius + 1e-2f);
    widest = std::max(widest, d.length());
    quadrants[(d.x < 0 ? 1 : 0) + (d.y < 0 ? 2 : 0)]++;
  }
  EXPECT_GT(widest, 0.95f * radius);
  for (int q : quadrants) EXPECT_GT(q, 50);
}

TEST_F(Hits, NormalRayStopsAtTheFirstObjectAndAThroughRayHitsEveryZombieNearestFirst) {
  // The farther made first, so a query that returns hits in the order the colliders were made
  // gives it first.
  ZOMBIE_Script& far = make(7);
  ZOMBIE_Script& near = make(4);
  aim_at(chest(near));
  ASSERT_NEAR((chest(far) - chest(near) - Vec3{0, 0, 3}).length(), 0, 1e-4f) << "both on the ray";

  game->Shot_Hit_Check_Operation(THROUGH_SHOT_STATE::NORMAL);
  EXPECT_FLOAT_EQ(near.NOW_HP, 980);
  EXPECT_FLOAT_EQ(far.NOW_HP, 1000);
  ASSERT_TRUE(game->Shot_RaycastHit.object);
  EXPECT_EQ(game->Shot_RaycastHit.object->name(), "Hit_Point_Chest");
  EXPECT_EQ(game->Shot_Hit_Target_Pos, game->Shot_RaycastHit.point);
  EXPECT_LT(game->Shot_Hit_Target_Pos.z, chest(near).z);

  game->Shot_Hit_Check_Operation(THROUGH_SHOT_STATE::THROUGH);
  EXPECT_FLOAT_EQ(near.NOW_HP, 960);
  EXPECT_FLOAT_EQ(far.NOW_HP, 980);
  EXPECT_GT(game->Shot_Hit_Target_Pos.z, chest(far).z - 0.5f) << "the trace ends at the farthest hit";

  // One hit point each: the nearer kill comes first, so the farther's weak-point kill is the
  // banner that stays.
  near.NOW_HP = far.NOW_HP = 1;
  far.Weak_Point_Name = "Hit_Point_Chest";
  game->Shot_Hit_Check_Operation(THROUGH_SHOT_STATE::THROUGH);
  EXPECT_EQ(near.NOW_HP, 0);
  EXPECT_EQ(far.NOW_HP, 0);
  EXPECT_EQ(game->Normal_Kill_Count, 1);
  EXPECT_EQ(game->WeakPoint_Kill_Count, 1);
  EXPECT_TRUE(game->Kill_Weak_Point_Text_OJ->live());
  EXPECT_FALSE(game->Kill_Normal_Text_OJ->live());
  // The dead take no more hits.
  game->Shot_Hit_Check_Operation(THROUGH_SHOT_STATE::THROUGH);
  EXPECT_EQ(game->Zombie_Kill_Count, 2);
}

TEST_F(Hits, WallInFrontStopsANormalRayButNotAThroughRay) {
  ZOMBIE_Script& z = make(4);
  const Vec3 c = chest(z);
  aim_at(c);
  SceneObject& wall = engine->create("Test_Wall");
  wall.set_position(c - Vec3{0, 0, 1});
  wall.add<BoxCollider>(Vec3{2, 2, 0.1f});

  game->Shot_Hit_Check_Operation(THROUGH_SHOT_STATE::NORMAL);
  EXPECT_FLOAT_EQ(z.NOW_HP, 1000);
  EXPECT_NEAR(game->Shot_Hit_Target_Pos.z, c.z - 1.05f, 1e-3f) << "the trace ends at the wall";
  game->Shot_Hit_Check_Operation(THROUGH_SHOT_STATE::THROUGH);
  EXPECT_FLOAT_EQ(z.NOW_HP, 980);

  // A ray that meets nothing leaves the last point.
  const Vec3 last = game->Shot_Hit_Target_Pos;
  eye->set_euler({-80, 0, 0});
  game->Shot_Hit_Check_Operation(THROUGH_SHOT_STATE::NORMAL);
  game->Shot_Hit_Check_Operation(THROUGH_SHOT_STATE::THROUGH);
  EXPECT_EQ(game->Shot_Hit_Target_Pos, last);
}

TEST_F(Hits, ShotgunPelletsShareOneThroughDecisionAndRevolverRoundsAlwaysPassThrough) {
  ZOMBIE_Script& near = make(4, 1e6f);
  ZOMBIE_Script& far = make(7, 1e6f);
  aim_at(chest(near));
  // One round through the firing cycle's own path, the gate held open.
  auto round = [&](WEAPON_Script& w) {
    w.Magazine_NOW = w.Magazine_MAX;
    w.Animation_Component->stop();
    game->Shot_Button_Down_Check = true;
    game->Shooting_State = SHOOTING_STATE::SHOOTING;
    const float n = near.NOW_HP, f = far.NOW_HP;
    game->Shot_Operation();
    EXPECT_EQ(w.Magazine_NOW, w.Magazine_MAX - 1);
    return std::pair{n - near.NOW_HP, f - far.NOW_HP};
  };

  WEAPON_Script& shotgun = use("AUTOSHOTGUN");
  shotgun.Critical = 0;
  const float pellets = 8 * shotgun.Power;
  int through = 0;
  const int rounds = 100;
  for (int i = 0; i < rounds; ++i) {
    auto [n, f] = round(shotgun);
    EXPECT_FLOAT_EQ(n, pellets) << "round " << i;
    EXPECT_TRUE(f == 0 || f == pellets) << "round " << i << ": " << f;
    through += f > 0;
  }
  EXPECT_GE(through, 3);
  EXPECT_LE(through, 25);

  WEAPON_Script& revolver = use("REVOLVER");
  revolver.Critical = 0;
  for (int i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(round(revolver).second, revolver.Power) << "round " << i;
}

TEST_F(Hits, CriticalAndWeakPointBonusesOfAHit) {
  ZOMBIE_Script& z = make(4);
  aim_at(chest(z));
  z.MAX_HP = 200;
  struct Case {
    float power, critical;
    const char* weak;
    float damage;
  };
  // The weak-point quarter of full health is added after the critical factor.
  const Case cases[] = {{20, 0, "Hit_Point_Chest", 70}, {20, 0, "Hit_Point_Head", 20},
                        {20, 100, "Hit_Point_Head", 26}, {20, 100, "Hit_Point_Chest", 76},
                        {20.7f, 100, "Hit_Point_Head", 26.91f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("power " + std::to_string(c.power) + " critical " + std::to_string(c.critical) + " weak " + c.weak);
    weapon->Power = c.power;
    weapon->Critical = c.critical;
    z.Weak_Point_Name = c.weak;
    z.NOW_HP = 1000;
    game->Shot_Hit_Check_Operation(THROUGH_SHOT_STATE::NORMAL);
    EXPECT_NEAR(1000 - z.NOW_HP, c.damage, 1e-3f);
  }

  // The chance is a percentage of hits.
  weapon->Power = 10;
  for (float chance : {0.0f, 30.0f, 100.0f}) {
    weapon->Critical = chance;
    int critical = 0;
    for (int i = 0; i < 2000; ++i) {
      bool check = false;
      const float d = game->Player_ATK(check);
      EXPECT_FLOAT_EQ(d, check ? 13 : 10);
      critical += check;
    }
    EXPECT_NEAR(critical / 20.0f, chance, 3) << "critical " << chance;
  }
}

TEST_F(Hits, DamageToAllHitsEveryLivingZombieWhereverItIsAndStopsTheSurvivors) {
  ZOMBIE_Script& strong = make(30, 100);
  ZOMBIE_Script& weak = make(4, 20);
  ZOMBIE_Script& dead = make(6, 0);
  const ZOMBIE_MOVE_STATE dead_state = dead.Zombie_Move_State;
  game->Zombie_ALL_Damage(30);
  EXPECT_FLOAT_EQ(strong.NOW_HP, 70);
  EXPECT_EQ(strong.Zombie_Move_State, ZOMBIE_MOVE_STATE::WAIT_INIT);
  EXPECT_FLOAT_EQ(strong.Wait_Time_MAX, 2);
  EXPECT_EQ(strong.Wait_Motion_Index, 1);
  EXPECT_EQ(weak.NOW_HP, 0);
  EXPECT_EQ(weak.Zombie_Move_State, ZOMBIE_MOVE_STATE::DIE) << "the kill is not turned into a wait";
  EXPECT_EQ(dead.NOW_HP, 0);
  EXPECT_EQ(dead.Zombie_Move_State, dead_state);
  EXPECT_EQ(game->Zombie_Kill_Count, 1) << "the dead one is not killed again";

  // The barrel's -100 takes whatever is left.
  game->Zombie_ALL_Damage(-100);
  EXPECT_EQ(strong.NOW_HP, 0);
  EXPECT_EQ(game->Zombie_Kill_Count, 2);
}

}  // namespace
