// The level collides as it is drawn: the camera's centre ray, turned by the rotation holder as the
// drag will turn it, meets the street where its geometry is.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "combat/gamecamera_script.h"
#include "flow/gameplay_script.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

class LevelPhysics : public test::GameFixture {
 protected:
  // Turns the holder and lets the camera settle on it, as after a drag.
  std::optional<RayHit> centre_ray_after_turning(Quat holder) {
    GAMECAMERA_Script& rig = *start_game().Camera_Script;
    rig.Camera_Rotation_OJ_Quaternion(holder);
    engine->run_frames(30);
    const Camera& camera = *rig.Camera_Component;
    const DisplaySettings& d = engine->display();
    const Ray ray = camera.screen_point_to_ray({d.width / 2.0f, d.height / 2.0f, 0});
    return engine->physics().ray_cast(ray.origin, ray.direction);
  }
};

TEST_F(LevelPhysics, LookingDownTheCentreRayMeetsTheRoadAtEyeHeightOverTheSine) {
  const float pitch = 20;
  auto hit = centre_ray_after_turning(Quat::euler({pitch, 0, 0}));
  ASSERT_TRUE(hit) << "the ray met nothing";
  ASSERT_TRUE(hit->object);
  EXPECT_EQ(hit->object->name(), "Ground");
  EXPECT_NEAR(hit->point.y, 0, 0.02f);
  // The ray starts on the near plane; from the eye the road is eye height over the sine away.
  const Vec3 eye = engine->find("Main_Camera")->position();
  EXPECT_NEAR((hit->point - eye).length(), 1.6f / std::sin(pitch * 3.14159265f / 180), 0.02f);
  EXPECT_NEAR(hit->normal.y, 1, 1e-3f);
}

TEST_F(LevelPhysics, TurnedTowardABarrelTheCentreRayMeetsTheBarrel) {
  GAMEPLAY_Script& g = start_game();
  SceneObject* barrel = engine->find("Barrel_1");
  ASSERT_NE(barrel, nullptr);
  EXPECT_EQ(barrel->tag(), "Barrel");
  // Aim at the barrel's middle from the eye.
  const Vec3 eye = g.Camera_Script->Camera_Transform->position();
  const Vec3 target = barrel->position() + Vec3{0, 0.5f, 0};
  auto hit = centre_ray_after_turning(Quat::look_rotation(target - eye));
  ASSERT_TRUE(hit) << "the ray met nothing";
  ASSERT_TRUE(hit->object);
  EXPECT_EQ(hit->object->tag(), "Barrel") << "met " << hit->object->name();
  EXPECT_LT(hit->distance, (target - eye).length());
}

}  // namespace
