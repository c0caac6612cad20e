// The weapon model's ammunition rules: the first magazine, the refill that leaves the reserve
// alone while it covers the need, the refill that empties it, and a shot at an empty magazine.
#include <gtest/gtest.h>

#include "actors/weapon_script.h"
#include "platform/engine.h"

using namespace ud;

namespace {

TEST(WeaponAmmo, FirstMagazineComesFromTheDayStartReserve) {
  struct Case {
    int magazine_max, reserve;
    int magazine_after, reserve_after;
  };
  for (Case c : {Case{30, 100, 30, 100}, Case{100, 100, 100, 100}, Case{150, 100, 100, 0}, Case{12, 5, 5, 0}}) {
    WEAPON_Script w;
    w.Magazine_MAX = c.magazine_max;
    w.Totoal_Bullet = c.reserve;
    w.Zoom_State = ZOOM_STATE::ZOOM_IN;
    w.Reload_State = RELOAD_STATE::RELOADING;
    w.MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::ROTATING;
    w.Weapon_Init();
    EXPECT_EQ(w.Magazine_NOW, c.magazine_after) << "magazine " << c.magazine_max;
    EXPECT_EQ(w.Totoal_Bullet, c.reserve_after) << "magazine " << c.magazine_max;
    EXPECT_EQ(w.Zoom_State, ZOOM_STATE::ZOOM_OUT);
    EXPECT_EQ(w.Reload_State, RELOAD_STATE::IDLE);
    EXPECT_EQ(w.MiniGun_Barrels_State, MINIGUN_BARRELS_STATE::IDLE);
  }
}

TEST(WeaponAmmo, RefillsFillTheMagazineWhileTheReserveCoversTheNeed) {
  WEAPON_Script w;
  w.Magazine_MAX = 30;
  w.Totoal_Bullet = 100;
  w.Weapon_Init();
  for (int round = 0; round < 5; ++round) {
    for (int shot = 0; shot < 30; ++shot) w.Bullet_Minus();
    ASSERT_EQ(w.Magazine_NOW, 0);
    w.Magazine_Reload_Init();
    EXPECT_EQ(w.Magazine_NOW, 30);
    EXPECT_EQ(w.Totoal_Bullet, 100) << "the reserve is not reduced by the need";
  }
  // A partial refill: 7 fired, 7 needed, still nothing taken from the reserve.
  for (int shot = 0; shot < 7; ++shot) w.Bullet_Minus();
  w.Magazine_Reload_Init();
  EXPECT_EQ(w.Magazine_NOW, 30);
  EXPECT_EQ(w.Totoal_Bullet, 100);
}

TEST(WeaponAmmo, RefillShortOfTheNeedEmptiesTheReserve) {
  WEAPON_Script w;
  w.Magazine_MAX = 30;
  w.Magazine_NOW = 10;
  w.Totoal_Bullet = 5;
  w.Magazine_Reload_Init();
  EXPECT_EQ(w.Magazine_NOW, 15);
  EXPECT_EQ(w.Totoal_Bullet, 0);
  // With the reserve gone a refill adds nothing.
  w.Magazine_Reload_Init();
  EXPECT_EQ(w.Magazine_NOW, 15);
  EXPECT_EQ(w.Totoal_Bullet, 0);
}

TEST(WeaponAmmo, ShotAtAnEmptyMagazineStaysAtZero) {
  WEAPON_Script w;
  w.Magazine_MAX = 2;
  w.Magazine_NOW = 1;
  w.Bullet_Minus();
  w.Bullet_Minus();
  w.Bullet_Minus();
  EXPECT_EQ(w.Magazine_NOW, 0);
}

TEST(WeaponView, HiddenModelRunsNoTick) {
  struct Counter : Component {
    int ticks = 0;
    void tick() override { ++ticks; }
  };
  Engine engine;
  SceneObject& model = engine.create("Pistol");
  auto& w = model.add<WEAPON_Script>();
  auto& counter = model.add<Counter>();
  w.Weapon_View(false);
  engine.run_frames(3);
  EXPECT_FALSE(model.live());
  EXPECT_EQ(counter.ticks, 0);
  w.Weapon_View(true);
  engine.run_frames(3);
  EXPECT_TRUE(model.live());
  EXPECT_EQ(counter.ticks, 3);
}

}  // namespace
