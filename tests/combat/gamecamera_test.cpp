// The game camera rig: the follow of the rotation holder, the shake and how it settles, the
// properties the drag and the zoom use, and the controller reference.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "combat/gamecamera_script.h"
#include "flow/gameplay_script.h"
#include "platform/matrix.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

constexpr float kFrame = 1.0f / 60;

// Signed difference a - b of two angles in degrees, in -180..180.
float angle_diff(float a, float b) { return std::fmod(a - b + 540.0f, 360.0f) - 180.0f; }

// The rig as the game scene has it: holder and camera side by side under the rig, so the
// camera lags the holder instead of turning with it.
struct Rig {
  SceneObject* rig = nullptr;
  SceneObject* holder = nullptr;
  SceneObject* camera = nullptr;
  Camera* component = nullptr;
  GAMECAMERA_Script* script = nullptr;
};

Rig build_rig(Engine& e) {
  Rig r;
  r.rig = &e.create("Game_Camera");
  r.rig->set_local_position({0, 1.6f, 0});
  r.holder = &e.create("Camera_Rotation", r.rig);
  r.camera = &e.create("Main_Camera", r.rig);
  r.component = &r.camera->add<Camera>();
  r.script = &r.rig->add<GAMECAMERA_Script>();
  r.script->Camera_Rotation_OJ = r.holder;
  r.script->Camera_Transform = r.camera;
  r.script->Camera_Component = r.component;
  return r;
}

class GameCameraTest : public ::testing::Test {
 protected:
  GameCameraTest() {
    // The controller only has to be there to be found; its state machine stays out of it.
    controller.set_enabled(false);
    Engine::Build build(engine);
    r = build_rig(engine);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.step(kFrame);
  }
  float gap() const { return Quat::angle(r.camera->rotation(), r.holder->rotation()); }

  Engine engine;
  SceneObject& operation = engine.create("Operation_Script");
  GAMEPLAY_Script& controller = operation.add<GAMEPLAY_Script>();
  Rig r;
};

TEST_F(GameCameraTest, CameraClosesSixtyPercentOfTheGapEachFrameAtAnyTimeScale) {
  struct Case {
    Vec3 from, to;
    float time_scale;
  };
  for (Case c : {Case{{0, 0, 0}, {0, 50, 0}, 1}, Case{{0, 0, 0}, {-30, 0, 0}, 1},
                 Case{{10, 350, 0}, {-20, 80, 0}, 1}, Case{{0, 0, 0}, {0, 50, 0}, 0.2f},
                 Case{{0, 0, 0}, {20, -40, 0}, 0}}) {
    SCOPED_TRACE("to " + std::to_string(c.to.x) + ", " + std::to_string(c.to.y) + " at time scale " +
                 std::to_string(c.time_scale));
    engine.set_time_scale(c.time_scale);
    r.script->Camera_Rotation_OJ_Quaternion(Quat::euler(c.from));
    r.camera->set_rotation(r.holder->rotation());
    float start = Quat::angle(Quat::euler(c.from), Quat::euler(c.to));
    r.script->Camera_Rotation_OJ_Quaternion(Quat::euler(c.to));
    frames(1);
    EXPECT_NEAR(gap(), start * 0.4f, 1e-2f);
    EXPECT_NEAR(Quat::angle(r.camera->rotation(), Quat::euler(c.from)), start * 0.6f, 1e-2f);
    frames(1);
    EXPECT_NEAR(gap(), start * 0.16f, 1e-2f);
    frames(20);
    EXPECT_LT(gap(), 1e-3f);
  }
  // A pure yaw stays a yaw: 30 degrees after one frame of a 50 degree turn, 42 after two.
  engine.set_time_scale(1);
  r.script->Camera_Rotation_OJ_Quaternion(Quat{});
  r.camera->set_rotation(r.holder->rotation());
  r.script->Camera_Rotation_OJ_Quaternion(Quat::euler({0, 50, 0}));
  frames(1);
  EXPECT_NEAR(r.camera->euler().y, 30, 1e-2f);
  frames(1);
  EXPECT_NEAR(r.camera->euler().y, 42, 1e-2f);
}

// The camera's Euler angles, frame by frame, while a shake of `time` seconds and `size` degrees
// runs from a camera at rest on a holder turned to (10, 30, 0).
std::vector<Vec3> shake_trace(uint64_t seed, float time, float size, int frame_count,
                              std::vector<float>* times = nullptr) {
  EngineConfig config;
  config.seed = seed;
  Engine e(config);
  Rig r;
  {
    Engine::Build build(e);
    r = build_rig(e);
  }
  r.holder->set_local_euler({10, 30, 0});
  r.camera->set_rotation(r.holder->rotation());
  r.script->Shake_Time = time;
  r.script->Shake_Size = size;
  std::vector<Vec3> out;
  for (int i = 0; i < frame_count; ++i) {
    e.step(kFrame);
    out.push_back(r.camera->euler());
    if (times) times->push_back(r.script->Shake_Time);
  }
  return out;
}

TEST(GameCameraShake, StaysWithinItsSizeAndSettlesOnceShakeTimeRunsOut) {
  test::LogCapture quiet;  // no controller in this scene
  std::vector<float> times;
  std::vector<Vec3> trace = shake_trace(7, 0.3f, 3, 40, &times);
  float largest = 0;
  for (size_t i = 0; i < trace.size(); ++i) {
    float dx = angle_diff(trace[i].x, 10), dy = angle_diff(trace[i].y, 30);
    EXPECT_LE(std::fabs(dx), 3) << "frame " << i;
    EXPECT_LE(std::fabs(dy), 3) << "frame " << i;
    EXPECT_GE(times[i], 0);
    largest = std::max({largest, std::fabs(dx), std::fabs(dy)});
  }
  EXPECT_GT(largest, 0.5f) << "the camera never shook";
  // 0.3 s at 60 frames a second: 18 frames of shake, then the count stays at 0.
  EXPECT_GT(times[16], 0);
  EXPECT_EQ(times[19], 0);
  // From then on only the follow acts: every frame leaves 40 % of the last offset.
  Quat holder = Quat::euler({10, 30, 0});
  for (size_t i = 20; i + 1 < trace.size(); ++i) {
    float before = Quat::angle(Quat::euler(trace[i]), holder);
    float after = Quat::angle(Quat::euler(trace[i + 1]), holder);
    if (before < 1e-3f) break;
    EXPECT_NEAR(after, before * 0.4f, 2e-3f + before * 1e-3f) << "frame " << i;
  }
  EXPECT_LT(Quat::angle(Quat::euler(trace.back()), holder), 1e-3f);
}

TEST(GameCameraShake, DrawsFromTheEngineRandomSoASeedReplaysIt) {
  test::LogCapture quiet;  // no controller in this scene
  std::vector<Vec3> a = shake_trace(11, 0.2f, 2, 12);
  std::vector<Vec3> b = shake_trace(11, 0.2f, 2, 12);
  std::vector<Vec3> c = shake_trace(12, 0.2f, 2, 12);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST_F(GameCameraTest, OneShakeStepTurnsPitchAndYawWithinTheSizeAndLeavesTheRoll) {
  frames(1);  // so that the frame's game time is 1/60
  r.script->Shake_Time = 0.5f;
  r.script->Shake_Size = 2;
  float largest_x = 0, largest_y = 0;
  for (int i = 0; i < 20; ++i) {
    r.camera->set_euler({10, 30, 5});
    float before = r.script->Shake_Time;
    r.script->Camera_Shake();
    EXPECT_NEAR(r.script->Shake_Time, before - kFrame, 1e-6f);
    Vec3 e = r.camera->euler();
    float dx = angle_diff(e.x, 10), dy = angle_diff(e.y, 30);
    EXPECT_LE(std::fabs(dx), 2 + 1e-3f);
    EXPECT_LE(std::fabs(dy), 2 + 1e-3f);
    EXPECT_NEAR(angle_diff(e.z, 5), 0, 1e-3f);
    largest_x = std::max(largest_x, std::fabs(dx));
    largest_y = std::max(largest_y, std::fabs(dy));
  }
  EXPECT_GT(largest_x, 0.5f);
  EXPECT_GT(largest_y, 0.5f);
  // The count stops at 0 and a stopped shake leaves the camera alone.
  r.script->Shake_Time = 0.01f;
  r.script->Camera_Shake();
  EXPECT_EQ(r.script->Shake_Time, 0);
  Quat still = Quat::euler({10, 30, 5});
  r.camera->set_rotation(still);
  r.script->Camera_Shake();
  EXPECT_EQ(r.camera->rotation(), still);
}

TEST_F(GameCameraTest, PropertiesReachTheHolderAndTheCameraAndTheControllerIsFound) {
  EXPECT_EQ(r.script->GamePlay_Script.get(), &controller);

  Quat q = Quat::euler({-12, 40, 0});
  r.script->Camera_Rotation_OJ_Quaternion(q);
  EXPECT_EQ(r.holder->local_rotation(), q);
  EXPECT_EQ(r.script->Camera_Rotation_OJ_Quaternion(), q);
  // Local, not world: the rig's own turn is not part of it.
  r.rig->set_local_euler({0, 90, 0});
  EXPECT_EQ(r.script->Camera_Rotation_OJ_Quaternion(), q);

  r.script->Camera_FOV(45);
  EXPECT_EQ(r.component->field_of_view(), 45);
  EXPECT_EQ(r.script->Camera_FOV(), 45);
  test::LogCapture log;
  r.script->Camera_FOV(250);
  EXPECT_EQ(r.script->Camera_FOV(), 179);
  EXPECT_EQ(log.count(LogLevel::Warning, "field of view"), 1) << log.all();

  // The controller going away leaves no dangling reference.
  operation.destroy();
  frames(1);
  EXPECT_EQ(r.script->GamePlay_Script.get(), nullptr);
  frames(1);  // and the rig goes on
}

TEST(GameCameraScene, FindsTheControllerWhenTheSceneIsBuiltOverSeveralFramesInAnyOrder) {
  test::LogCapture log;
  Engine e;
  GAMECAMERA_Script* script = nullptr;
  GAMEPLAY_Script* controller = nullptr;
  // As the game scene does: the rig in one step, the controller in a later one, loaded in the
  // background, so neither can be found while the rig is created.
  e.register_scene("Rig_Test", {[&](Engine& en) { script = build_rig(en).script; },
                                [&](Engine& en) {
                                  controller = &en.create("Operation_Script").add<GAMEPLAY_Script>();
                                  controller->set_enabled(false);
                                }});
  auto load = e.load_scene_async("Rig_Test");
  ASSERT_NE(load, nullptr);
  for (int i = 0; i < 10 && !load->done(); ++i) e.step(kFrame);
  ASSERT_TRUE(load->done());
  e.step(kFrame);
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->GamePlay_Script.get(), controller);
  EXPECT_EQ(log.count("GAMECAMERA_Script"), 0) << log.all();
}

TEST(GameCameraScene, ARigWithAPartMissingNamesItAndRunsWithTheRest) {
  test::LogCapture log;
  Engine e;
  SceneObject& rig = e.create("Game_Camera");
  SceneObject& holder = e.create("Camera_Rotation", &rig);
  SceneObject& camera = e.create("Main_Camera", &rig);
  GAMECAMERA_Script* script = nullptr;
  {
    Engine::Build build(e);
    script = &rig.add<GAMECAMERA_Script>();
    script->Camera_Rotation_OJ = &holder;
    script->Camera_Transform = &camera;
  }
  EXPECT_EQ(log.count(LogLevel::Warning, "not wired: Camera_Component"), 1) << log.all();
  // No camera: no field of view to read or write.
  script->Camera_FOV(40);
  EXPECT_EQ(script->Camera_FOV(), 0);
  // The follow still runs.
  script->Camera_Rotation_OJ_Quaternion(Quat::euler({0, 50, 0}));
  e.step(kFrame);
  EXPECT_NEAR(camera.euler().y, 30, 1e-2f);

  // Nothing wired at all: the late tick has nothing to turn and does not trip over it.
  SceneObject& bare = e.create("Bare_Rig");
  auto& lone = bare.add<GAMECAMERA_Script>();
  EXPECT_EQ(log.count(LogLevel::Warning, "not wired: Camera_Rotation_OJ Camera_Transform Camera_Component"), 1)
      << log.all();
  lone.Shake_Time = 0.2f;
  lone.Shake_Size = 1;
  e.run_frames(3);
  EXPECT_EQ(lone.Camera_Rotation_OJ_Quaternion(), Quat{});
}

}  // namespace
