// The 3D maths and the camera: matrices against the scene's own placements, the projection's
// depth range, slerp and look rotation against Euler angles, and screen rays against screen points.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/matrix.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

std::string str(Vec3 v) {
  std::ostringstream s;
  s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return s.str();
}

void expect_near(Vec3 got, Vec3 want, float tolerance, const std::string& what = "") {
  EXPECT_NEAR(got.x, want.x, tolerance) << what << " got " << str(got) << " want " << str(want);
  EXPECT_NEAR(got.y, want.y, tolerance) << what << " got " << str(got) << " want " << str(want);
  EXPECT_NEAR(got.z, want.z, tolerance) << what << " got " << str(got) << " want " << str(want);
}

void expect_identity(const Mat4& m, float tolerance) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(m(r, c), r == c ? 1.0f : 0.0f, tolerance) << "at " << r << "," << c;
}

Mat4 from_rows(std::initializer_list<float> rows) {
  Mat4 m;
  int i = 0;
  for (float v : rows) {
    m(i / 4, i % 4) = v;
    ++i;
  }
  return m;
}

// ---------------------------------------------------------------------------------------------
// Mat4

TEST(Mat4, TrsAndProductAgreeWithTheScenePlacements) {
  Engine engine;
  SceneObject& parent = engine.create("parent");
  SceneObject& child = engine.create("child", &parent);
  parent.set_local_position({3, -1, 7});
  parent.set_local_euler({20, 130, 10});
  parent.set_local_scale({2, 1, 0.5f});
  child.set_local_position({-1, 2, 0.5f});
  child.set_local_euler({-35, 15, 80});
  child.set_local_scale({1, 3, 1});
  Mat4 p = Mat4::trs(parent.local_position(), parent.local_rotation(), parent.local_scale());
  Mat4 c = Mat4::trs(child.local_position(), child.local_rotation(), child.local_scale());
  Mat4 world = p * c;
  for (Vec3 point : {Vec3{}, Vec3{1, 0, 0}, Vec3{0.5f, -2, 4}, Vec3{-3, 1, -1}}) {
    expect_near(p.transform_point(point), parent.transform_point(point), 1e-4f, "parent");
    expect_near(world.transform_point(point), child.transform_point(point), 1e-4f, "child");
  }
  expect_near(world.transform_point({}), child.position(), 1e-4f, "origin");
  // The translation sits in m[12..14], where OpenGL reads it from a column-major array.
  EXPECT_FLOAT_EQ(p.data()[12], 3);
  EXPECT_FLOAT_EQ(p.data()[13], -1);
  EXPECT_FLOAT_EQ(p.data()[14], 7);
  // Directions turn with the object but neither move nor scale.
  Vec3 d{0, 0, 1};
  expect_near(child.transform_direction(d), child.forward(), 1e-5f, "direction");
  EXPECT_NEAR(child.transform_direction(d).length(), 1, 1e-5f);
  Mat4 pure = Mat4::trs({5, 5, 5}, child.rotation(), {1, 1, 1});
  expect_near(pure.transform_direction(d), child.forward(), 1e-5f, "matrix direction");
}

TEST(Mat4, InverseTimesMatrixIsTheIdentity) {
  std::vector<Mat4> cases = {
      Mat4::identity(),
      Mat4::trs({3, -1, 7}, Quat::euler({20, 130, 10}), {2, 1, 0.5f}),
      // A far translation and a tiny scale are not singular.
      Mat4::trs({400, -250, 900}, Quat::euler({5, 300, 0}), {1, 1, 1}),
      Mat4::trs({0.1f, 0, 0}, Quat::euler({80, 10, 45}), {1e-3f, 1e-3f, 1e-3f}),
      Mat4::perspective(60, 16.0f / 9, 0.1f, 1000),
      Mat4::perspective(20, 1, 0.01f, 5000),
      Mat4::perspective(90, 0.5f, 1, 2) * Mat4::trs({1, 2, 3}, Quat::euler({0, 45, 0}), {1, 1, 1}),
      // A zero on the diagonal needs a row swap.
      from_rows({0, 2, 0, 1, 1, 0, 0, 0, 0, 0, 3, 0, 0, 1, 0, 4}),
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    Result<Mat4> inv = cases[i].inverse();
    ASSERT_TRUE(inv.ok()) << inv.reason();
    expect_identity(*inv * cases[i], 2e-4f);
    expect_identity(cases[i] * *inv, 2e-4f);
  }
}

TEST(Mat4, SingularMatricesHaveNoInverse) {
  std::vector<Mat4> cases = {
      Mat4::trs({1, 2, 3}, Quat::euler({10, 20, 30}), {1, 0, 1}),
      from_rows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 0, 1}),
      // The third row is the sum of the first two.
      from_rows({1, 2, 0, 1, 0, 1, 3, 2, 1, 3, 3, 3, 0, 0, 0, 1}),
      from_rows({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Result<Mat4> inv = cases[i].inverse();
    EXPECT_FALSE(inv.ok()) << "case " << i;
    EXPECT_NE(inv.reason().find("no inverse"), std::string::npos) << inv.reason();
  }
}

TEST(Mat4, PerspectiveMapsNearAndFarToMinusOneAndOneAndKeepsTheAxes) {
  struct Case {
    float fov, aspect, near_plane, far_plane;
  };
  for (Case c : {Case{60, 16.0f / 9, 0.1f, 1000}, Case{20, 1, 0.3f, 50}, Case{120, 0.75f, 1, 2}}) {
    SCOPED_TRACE("fov " + std::to_string(c.fov));
    Mat4 p = Mat4::perspective(c.fov, c.aspect, c.near_plane, c.far_plane);
    EXPECT_NEAR(p.transform_point({0, 0, c.near_plane}).z, -1, 1e-4f);
    EXPECT_NEAR(p.transform_point({0, 0, c.far_plane}).z, 1, 1e-3f);
    float middle = (c.near_plane + c.far_plane) / 2;
    float z = p.transform_point({0, 0, middle}).z;
    EXPECT_GT(z, -1);
    EXPECT_LT(z, 1);
    // The top and right edges of the view at any depth land on +1: up stays up, right stays
    // right in our left-handed view space.
    float depth = c.near_plane * 3;
    float half = std::tan(c.fov * kDeg / 2) * depth;
    Vec3 top = p.transform_point({0, half, depth});
    Vec3 right = p.transform_point({half * c.aspect, 0, depth});
    EXPECT_NEAR(top.y, 1, 1e-4f);
    EXPECT_NEAR(top.x, 0, 1e-6f);
    EXPECT_NEAR(right.x, 1, 1e-4f);
    EXPECT_NEAR(right.y, 0, 1e-6f);
  }
}

// ---------------------------------------------------------------------------------------------
// Rotation helpers

TEST(Slerp, EndpointsHalfwayAndTheShorterWay) {
  Quat a = Quat::euler({10, 20, 0});
  Quat b = Quat::euler({-30, 110, 15});
  float full = Quat::angle(a, b);
  EXPECT_NEAR(Quat::angle(Quat::slerp(a, b, 0), a), 0, 1e-3f);
  EXPECT_NEAR(Quat::angle(Quat::slerp(a, b, 1), b), 0, 1e-3f);
  Quat half = Quat::slerp(a, b, 0.5f);
  EXPECT_NEAR(Quat::angle(half, a), full / 2, 1e-3f);
  EXPECT_NEAR(Quat::angle(half, b), full / 2, 1e-3f);
  EXPECT_NEAR(Quat::angle(Quat::slerp(a, b, 0.6f), a), full * 0.6f, 1e-3f);
  EXPECT_NEAR(Quat::dot(half, half), 1, 1e-5f);
  // t is clamped.
  EXPECT_NEAR(Quat::angle(Quat::slerp(a, b, 2), b), 0, 1e-3f);
  EXPECT_NEAR(Quat::angle(Quat::slerp(a, b, -1), a), 0, 1e-3f);

  // Yaw 350 and yaw 10 are 20 degrees apart: halfway is yaw 0, not 180, whichever sign the
  // quaternions come with.
  Quat left = Quat::euler({0, 350, 0});
  Quat right = Quat::euler({0, 10, 0});
  Quat flipped{-right.x, -right.y, -right.z, -right.w};
  for (Quat to : {right, flipped}) {
    Quat mid = Quat::slerp(left, to, 0.5f);
    EXPECT_NEAR(Quat::angle(mid, Quat{}), 0, 1e-3f);
  }

  // Nearly equal rotations take the straight blend and still land between them.
  Quat c = Quat::euler({0, 30, 0});
  Quat d = Quat::euler({0, 30.5f, 0});
  Quat near_half = Quat::slerp(c, d, 0.5f);
  EXPECT_NEAR(near_half.to_euler().y, 30.25f, 1e-3f);
  EXPECT_NEAR(Quat::dot(near_half, near_half), 1, 1e-5f);
}

TEST(LookRotation, AgreesWithEulerAnglesForYawAndPitch) {
  struct Case {
    float pitch, yaw;
  };
  for (Case c : {Case{0, 0}, Case{0, 90}, Case{30, 45}, Case{-60, 200}, Case{85, -120}, Case{-10, 180}}) {
    SCOPED_TRACE("pitch " + std::to_string(c.pitch) + " yaw " + std::to_string(c.yaw));
    // Forward worked out by hand: yaw turns right from +z, a positive pitch looks down.
    float p = c.pitch * kDeg, y = c.yaw * kDeg;
    Vec3 forward{std::sin(y) * std::cos(p), -std::sin(p), std::cos(y) * std::cos(p)};
    Quat look = Quat::look_rotation(forward * 3);
    EXPECT_NEAR(Quat::angle(look, Quat::euler({c.pitch, c.yaw, 0})), 0, 2e-3f);
    expect_near(look * Vec3{0, 0, 1}, forward, 1e-5f, "forward");
  }
  // With a rolled up vector the rotation keeps the roll.
  Quat rolled = Quat::euler({15, 40, 25});
  EXPECT_NEAR(Quat::angle(Quat::look_rotation(rolled * Vec3{0, 0, 1}, rolled * Vec3{0, 1, 0}), rolled), 0, 2e-3f);
  // No forward: no turn. Forward along up: the smallest turn from +z.
  EXPECT_NEAR(Quat::angle(Quat::look_rotation({}), Quat{}), 0, 1e-6f);
  for (Vec3 f : {Vec3{0, 1, 0}, Vec3{0, -2, 0}}) {
    Quat q = Quat::look_rotation(f);
    expect_near(q * Vec3{0, 0, 1}, f.normalized(), 1e-5f, "straight up or down");
    EXPECT_NEAR(Quat::angle(q, Quat{}), 90, 1e-3f);
  }
  expect_near(Quat::look_rotation({0, 0, -1}, {0, 0, 1}) * Vec3{0, 0, 1}, {0, 0, -1}, 1e-5f, "back");
}

// ---------------------------------------------------------------------------------------------
// Camera

struct Pose {
  Vec3 position;
  Vec3 euler;
  float fov;
  int width, height;
};

const std::vector<Pose>& poses() {
  static const std::vector<Pose> p = {
      {{0, 1.6f, 0}, {0, 0, 0}, 60, 1280, 720},
      {{3, 2, -5}, {15, 40, 0}, 60, 1280, 720},
      {{-2, 1.6f, 4}, {-20, 230, 0}, 25, 1280, 720},  // zoomed in
      {{1, 0.5f, 1}, {35, 300, 10}, 100, 720, 1280},   // rolled, portrait
      {{0, 5, 0}, {80, 90, 0}, 150, 800, 600},         // nearly straight down, very wide
      {{4, 1, 2}, {0, 0, 0}, 20, 1920, 1080},          // narrower than any scope
  };
  return p;
}

class CameraTest : public ::testing::Test {
 protected:
  void pose(const Pose& p) {
    engine.display().width = p.width;
    engine.display().height = p.height;
    object.set_local_position(p.position);
    object.set_local_euler(p.euler);
    camera.set_field_of_view(p.fov);
  }
  Engine engine;
  SceneObject& rig = engine.create("rig");
  SceneObject& object = engine.create("Main_Camera", &rig);
  Camera& camera = object.add<Camera>();
};

TEST_F(CameraTest, ScreenRaysAndScreenPointsAreEachOthersInverse) {
  // The rig is turned and moved too: the camera works from its world placement.
  rig.set_local_position({1, 0, -2});
  rig.set_local_euler({0, 30, 0});
  for (size_t i = 0; i < poses().size(); ++i) {
    const Pose& p = poses()[i];
    SCOPED_TRACE("pose " + std::to_string(i));
    pose(p);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    for (Vec3 s : {Vec3{w / 2, h / 2, 0}, Vec3{0, 0, 0}, Vec3{w, h, 0}, Vec3{w * 0.1f, h * 0.8f, 0},
                   Vec3{w * 0.93f, h * 0.35f, 0}, Vec3{-50, h + 30, 0}}) {
      Ray ray = camera.screen_point_to_ray(s);
      EXPECT_NEAR(ray.direction.length(), 1, 1e-5f);
      // The origin is on the near plane. (Its pixel is not checked: a tenth of a unit from the
      // eye a pixel is smaller than a float step of a world position.)
      EXPECT_NEAR(camera.world_to_screen_point(ray.origin).z, camera.near_plane(), 1e-5f);
      float along = Vec3::dot(ray.direction, object.forward());
      for (float depth : {1.0f, 5.0f, 40.0f}) {
        Vec3 world = ray.at((depth - camera.near_plane()) / along);
        Vec3 back = camera.world_to_screen_point(world);
        EXPECT_NEAR(back.x, s.x, 1e-3f) << "depth " << depth;
        EXPECT_NEAR(back.y, s.y, 1e-3f) << "depth " << depth;
        EXPECT_NEAR(back.z, depth, depth * 1e-5f);
      }
    }
    // And from the world side: a point's screen point casts a ray through the point.
    for (Vec3 offset : {Vec3{0.3f, -0.2f, 4}, Vec3{-6, 2, 9}, Vec3{1, 1, 0.5f}}) {
      Vec3 world = object.transform_point(offset);
      Vec3 s = camera.world_to_screen_point(world);
      Ray ray = camera.screen_point_to_ray(s);
      Vec3 to_point = world - ray.origin;
      Vec3 off_ray = to_point - ray.direction * Vec3::dot(to_point, ray.direction);
      EXPECT_LT(off_ray.length(), 1e-4f * to_point.length()) << str(offset);
      EXPECT_GT(Vec3::dot(to_point, ray.direction), 0);
    }
  }
}

TEST_F(CameraTest, ScreenPointsFollowTheScreenAndViewConventions) {
  pose({{0, 1.6f, 0}, {0, 90, 0}, 60, 1280, 720});  // looking along +x
  float half = std::tan(30 * kDeg);
  Vec3 eye{0, 1.6f, 0};
  // The centre of the screen is straight ahead; the bottom left is (0, 0).
  expect_near(camera.screen_point_to_ray({640, 360, 0}).direction, {1, 0, 0}, 1e-6f, "centre");
  expect_near(camera.world_to_screen_point(eye + Vec3{10, 0, 0}), {640, 360, 10}, 1e-3f, "ahead");
  // The top edge of the view is the top of the screen; the right of the view (yaw 90 + 90: -z)
  // is the right of the screen, and the aspect widens the view sideways.
  expect_near(camera.world_to_screen_point(eye + Vec3{2, 2 * half, 0}), {640, 720, 2}, 1e-3f, "top");
  expect_near(camera.world_to_screen_point(eye + Vec3{2, 0, -2 * half * 1280 / 720}), {1280, 360, 2}, 1e-3f,
              "right");
  expect_near(camera.world_to_screen_point(eye + Vec3{2, -2 * half, 2 * half * 1280 / 720}), {0, 0, 2}, 1e-3f,
              "bottom left");
  // Behind the camera the depth is negative.
  EXPECT_NEAR(camera.world_to_screen_point(eye + Vec3{-5, 0, 0}).z, -5, 1e-5f);
  // The object's scale does not stretch the view.
  object.set_local_scale({3, 0.5f, 2});
  expect_near(camera.world_to_screen_point(eye + Vec3{2, 2 * half, 0}), {640, 720, 2}, 1e-3f, "scaled");
}

TEST_F(CameraTest, MatricesAgreeWithScreenPoints) {
  rig.set_local_euler({0, -15, 0});
  for (size_t i = 0; i < poses().size(); ++i) {
    const Pose& p = poses()[i];
    SCOPED_TRACE("pose " + std::to_string(i));
    pose(p);
    ASSERT_TRUE(camera.set_clip_planes(0.2f, 150).ok());
    Mat4 view = camera.view_matrix();
    Mat4 vp = camera.view_projection_matrix();
    for (Vec3 offset : {Vec3{0, 0, 0.2f}, Vec3{0.3f, -0.2f, 4}, Vec3{-1, 1.5f, 9}, Vec3{0.5f, 0.5f, 150}}) {
      Vec3 world = object.transform_point(offset);
      Vec3 s = camera.world_to_screen_point(world);
      expect_near(view.transform_point(world), offset, 1e-4f * offset.length(), "view space");
      // The float matrices lose a few hundredths of a pixel next to the near plane; a wrong
      // convention (a flip, a transposition, the aspect) would be off by whole pixels.
      Vec3 ndc = vp.transform_point(world);
      EXPECT_NEAR((ndc.x + 1) / 2 * static_cast<float>(p.width), s.x, 0.05f) << str(offset);
      EXPECT_NEAR((ndc.y + 1) / 2 * static_cast<float>(p.height), s.y, 0.05f) << str(offset);
      EXPECT_GE(ndc.z, -1 - 1e-4f);
      EXPECT_LE(ndc.z, 1 + 1e-3f);
    }
    expect_near(vp.transform_point(object.transform_point({0, 0, 0.2f})), {0, 0, -1}, 1e-4f, "near");
    expect_near(vp.transform_point(object.transform_point({0, 0, 150})), {0, 0, 1}, 1e-3f, "far");
  }
}

TEST_F(CameraTest, FieldOfViewIsClampedWithAWarningAndClipPlanesAreChecked) {
  struct Case {
    float set, want;
    int warnings;
  };
  for (Case c : {Case{45, 45, 0}, Case{1, 1, 0}, Case{179, 179, 0}, Case{0.5f, 1, 1}, Case{-20, 1, 1},
                 Case{200, 179, 1}, Case{std::nanf(""), 179, 1}}) {
    test::LogCapture log;
    camera.set_field_of_view(c.set);
    EXPECT_EQ(camera.field_of_view(), c.want) << c.set;
    EXPECT_EQ(log.count(LogLevel::Warning, "field of view"), c.warnings) << log.all();
  }
  // The projection follows the field of view and the screen.
  camera.set_field_of_view(90);
  EXPECT_NEAR(camera.projection_matrix()(1, 1), 1, 1e-6f);
  EXPECT_NEAR(camera.projection_matrix()(0, 0), 720.0f / 1280, 1e-6f);
  engine.display().width = 600;
  engine.display().height = 600;
  EXPECT_FLOAT_EQ(camera.aspect(), 1);
  EXPECT_NEAR(camera.projection_matrix()(0, 0), 1, 1e-6f);

  struct Planes {
    float near_plane, far_plane;
    bool ok;
  };
  for (Planes c : {Planes{0.05f, 200, true}, Planes{0, 10, false}, Planes{-1, 10, false}, Planes{5, 5, false},
                   Planes{5, 1, false}, Planes{1, INFINITY, false}, Planes{0.3f, 1000, true}}) {
    float before_near = camera.near_plane(), before_far = camera.far_plane();
    test::LogCapture log;
    Status s = camera.set_clip_planes(c.near_plane, c.far_plane);
    EXPECT_EQ(s.ok(), c.ok) << c.near_plane << ".." << c.far_plane;
    EXPECT_EQ(camera.near_plane(), c.ok ? c.near_plane : before_near);
    EXPECT_EQ(camera.far_plane(), c.ok ? c.far_plane : before_far);
    EXPECT_EQ(log.count(LogLevel::Warning, "clipping planes"), c.ok ? 0 : 1) << log.all();
  }
}

}  // namespace
