// Tests of the navigation: the mesh built from static-collider meshes, agents walking round an
// obstacle and round each other, stop and resume, the remaining distance, position updates
// switched off, enabling and disabling, the errors, a walk across the real level, and the build
// on a worker thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/model.h"
#include "platform/navigation.h"
#include "support/engine_fixture.h"

namespace ud {
namespace {

constexpr float kStep = 1.0f / 60;

// A box around the origin whose triangles wind so that (v1 - v0) x (v2 - v0) points outward.
std::shared_ptr<const Mesh> box_mesh(Vec3 size) {
  auto mesh = std::make_shared<Mesh>();
  MeshPart& p = mesh->parts.emplace_back();
  const Vec3 h = size * 0.5f;
  for (int axis = 0; axis < 3; ++axis)
    for (float s : {-1.0f, 1.0f}) {
      Vec3 n;
      (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = s;
      const Vec3 u = axis == 0 ? Vec3{0, 1, 0} : axis == 1 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
      const Vec3 v = Vec3::cross(n, u);
      const Vec3 c = Vec3::scale(n, h);
      const Vec3 hu = Vec3::scale(u, h), hv = Vec3::scale(v, h);
      Vec3 corners[4] = {c - hu - hv, c + hu - hv, c + hu + hv, c - hu + hv};
      if (Vec3::dot(Vec3::cross(corners[1] - corners[0], corners[2] - corners[0]), n) < 0)
        std::swap(corners[1], corners[3]);
      const auto first = static_cast<uint32_t>(p.positions.size());
      for (Vec3 corner : corners) {
        p.positions.push_back(corner);
        p.normals.push_back(n);
      }
      for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) p.indices.push_back(first + i);
    }
  return mesh;
}

// A square of `size` across in the xz plane, facing up (or down).
std::shared_ptr<const Mesh> square_mesh(float size, bool facing_down) {
  auto mesh = std::make_shared<Mesh>();
  MeshPart& p = mesh->parts.emplace_back();
  const float h = size / 2;
  p.positions = {{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}};  // (v1 - v0) x (v2 - v0) is +y
  p.normals.assign(4, {0, facing_down ? -1.0f : 1.0f, 0});
  p.indices = facing_down ? std::vector<uint32_t>{0, 2, 1, 0, 3, 2} : std::vector<uint32_t>{0, 1, 2, 0, 2, 3};
  return mesh;
}

SceneObject& solid(Engine& engine, const std::string& name, Vec3 center, std::shared_ptr<const Mesh> mesh) {
  SceneObject& o = engine.create(name);
  o.set_position(center);
  auto& r = o.add<MeshRenderer>();
  r.mesh = std::move(mesh);
  r.static_collider = true;
  return o;
}
SceneObject& solid(Engine& engine, const std::string& name, Vec3 center, Vec3 size) {
  return solid(engine, name, center, box_mesh(size));
}

float yaw_difference(float a, float b) {
  float d = std::fmod(std::abs(a - b), 360.0f);
  return std::min(d, 360 - d);
}

// A 30 x 30 ground with its top at y = 0 and a 2 x 2 x 4 box (x by y by z) in the middle.
class NavigationTest : public ::testing::Test {
 protected:
  static constexpr Vec3 kBoxHalf{1, 1, 2};

  void SetUp() override {
    solid(engine, "Ground", {0, -0.1f, 0}, {30, 0.2f, 30});
    solid(engine, "Box", {0, 1, 0}, kBoxHalf * 2);
    ASSERT_TRUE(nav.build().ok());
  }

  NavMeshAgent& agent(const std::string& name, Vec3 at, float stopping = 0.5f) {
    SceneObject& o = engine.create(name);
    o.set_position(at);
    auto& a = o.add<NavMeshAgent>();
    a.stopping_distance = stopping;
    return a;
  }

  // Distance from a point to the box's footprint (0 inside it).
  static float distance_to_box(Vec3 p) {
    const float dx = std::max(std::abs(p.x) - kBoxHalf.x, 0.0f), dz = std::max(std::abs(p.z) - kBoxHalf.z, 0.0f);
    return std::sqrt(dx * dx + dz * dz);
  }

  // Updates until `done` or `seconds` pass; false when time ran out.
  template <class Done>
  bool run(float seconds, Done done) {
    for (int i = 0; i < static_cast<int>(seconds / kStep); ++i) {
      nav.update(kStep);
      if (done()) return true;
    }
    return false;
  }

  Engine engine;
  Navigation& nav = navigation(engine);
};

TEST_F(NavigationTest, AgentGoesRoundTheBoxAndHaltsAtItsStoppingDistance) {
  EXPECT_GT(nav.stats().polygons, 0);
  EXPECT_GT(nav.stats().source_triangles, 20);
  const Vec3 goal{6, 0, 0};
  NavMeshAgent& a = agent("Walker", {-6, 0, 0}, 0.5f);
  ASSERT_TRUE(a.on_navmesh());
  ASSERT_TRUE(a.set_destination(goal).ok());
  float closest = 1e9f;
  bool done = run(20, [&] {
    closest = std::min(closest, distance_to_box(a.object().position()));
    return a.arrived();
  });
  ASSERT_TRUE(done) << "still " << a.remaining_distance() << " to go";
  // The mesh keeps agent_radius (0.4) clear of the box, to within a voxel.
  EXPECT_GT(closest, nav.settings().agent_radius - 2 * nav.settings().cell_size);
  const float left = (a.object().position() - goal).length();
  EXPECT_LE(left, 0.5f + 0.01f);
  EXPECT_GT(left, 0.3f);  // halted there, not walked on to the goal
  EXPECT_LE(a.remaining_distance(), 0.5f);
  // It stays halted.
  const Vec3 at = a.object().position();
  run(1, [] { return false; });
  EXPECT_EQ(a.object().position(), at);
  EXPECT_EQ(a.velocity(), Vec3{});
}

TEST_F(NavigationTest, RemainingDistanceIsThePathRoundTheBoxAndShrinks) {
  NavMeshAgent& a = agent("Walker", {-6, 0, 0}, 0.2f);
  ASSERT_TRUE(a.set_destination({6, 0, 0}).ok());
  // Asynchronous: nothing is known before the crowd plans the path.
  EXPECT_TRUE(std::isinf(a.remaining_distance()));
  EXPECT_TRUE(a.path_pending());
  ASSERT_TRUE(run(1, [&] { return !std::isinf(a.remaining_distance()); }));
  const float first = a.remaining_distance();
  // Round the corners at (±1.4, ±2.4): 2 × |(4.6, 2.4)| + 2.8 = 13.18; straight it is 12.
  EXPECT_NEAR(first, 13.18f, 0.4f);
  auto planned = nav.path_length(a.next_position(), {6, 0, 0});
  ASSERT_TRUE(planned.ok());
  EXPECT_NEAR(first, *planned, 0.05f);
  // The same goal again keeps the path.
  ASSERT_TRUE(a.set_destination({6, 0, 0}).ok());
  EXPECT_FLOAT_EQ(a.remaining_distance(), first);

  float last = first;
  int shrank = 0, frames = 0;
  ASSERT_TRUE(run(20, [&] {
    const float r = a.remaining_distance();
    EXPECT_LE(r, last + 0.02f) << "frame " << frames;
    shrank += r < last ? 1 : 0;
    last = r;
    ++frames;
    return a.arrived();
  }));
  EXPECT_GT(shrank, frames * 9 / 10);
  EXPECT_LE(last, 0.2f);
}

TEST_F(NavigationTest, TwoAgentsHeadingThroughEachOtherKeepApart) {
  NavMeshAgent& a = agent("A", {-6, 0, 6}, 0.3f);
  NavMeshAgent& b = agent("B", {6, 0, 6}, 0.3f);
  ASSERT_TRUE(a.set_destination({6, 0, 6}).ok());
  ASSERT_TRUE(b.set_destination({-6, 0, 6}).ok());
  float closest = 1e9f;
  ASSERT_TRUE(run(20, [&] {
    closest = std::min(closest, (a.object().position() - b.object().position()).length());
    return a.arrived() && b.arrived();
  }));
  EXPECT_GT(closest, (a.radius + b.radius) * 0.9f);
  EXPECT_LE((a.object().position() - a.destination()).length(), 0.31f);
  EXPECT_LE((b.object().position() - b.destination()).length(), 0.31f);
}

TEST_F(NavigationTest, StopHaltsAtOnceAndResumeWalksOn) {
  NavMeshAgent& a = agent("Walker", {-6, 0, 6});
  ASSERT_TRUE(a.set_destination({6, 0, 6}).ok());
  run(1, [] { return false; });
  const float before = a.remaining_distance();
  ASSERT_GT(before, 5);
  a.stop();
  EXPECT_TRUE(a.is_stopped());
  const Vec3 at = a.object().position();
  run(1, [] { return false; });
  EXPECT_EQ(a.object().position(), at);
  EXPECT_EQ(a.velocity(), Vec3{});
  EXPECT_FLOAT_EQ(a.remaining_distance(), before);

  a.resume();
  EXPECT_FALSE(a.is_stopped());
  ASSERT_TRUE(run(20, [&] { return a.arrived(); }));
  EXPECT_GT((a.object().position() - at).length(), 4);
}

TEST_F(NavigationTest, WithPositionUpdatesOffTheObjectStaysAndTurnsToItsVelocity) {
  NavMeshAgent& a = agent("Walker", {-6, 0, 6});
  a.update_position = false;
  ASSERT_TRUE(a.set_destination({6, 0, 6}).ok());
  run(1, [] { return false; });
  EXPECT_EQ(a.object().position(), (Vec3{-6, 0, 6}));
  EXPECT_GT((a.next_position() - Vec3{-6, 0, 6}).length(), 1);
  // Heading along +x: a yaw of 90 degrees (positive yaw turns right).
  EXPECT_LT(yaw_difference(a.object().euler().y, 90), 5);

  // The owner copies next_position itself, as the zombie does; the crowd carries on from there.
  ASSERT_TRUE(run(20, [&] {
    a.object().set_position(a.next_position());
    return a.arrived();
  }));
  EXPECT_LE((a.object().position() - Vec3{6, 0, 6}).length(), 0.51f);
}

TEST_F(NavigationTest, DisablingLeavesTheCrowdAndEnablingJoinsWhereTheObjectStands) {
  NavMeshAgent& a = agent("Walker", {-6, 0, 6});
  ASSERT_TRUE(a.set_destination({6, 0, 6}).ok());
  EXPECT_EQ(nav.agent_count(), 1);
  run(0.5f, [] { return false; });
  a.stop();

  a.set_enabled(false);
  EXPECT_EQ(nav.agent_count(), 0);
  EXPECT_FALSE(a.on_navmesh());
  EXPECT_FALSE(a.has_destination());
  EXPECT_TRUE(std::isinf(a.remaining_distance()));
  a.resume();  // ignored while disabled
  EXPECT_TRUE(a.is_stopped());
  {
    test::LogCapture log;
    EXPECT_FALSE(a.set_destination({6, 0, 6}).ok());
    EXPECT_TRUE(log.contains("disabled"));
  }
  const Vec3 at = a.object().position();
  run(1, [] { return false; });
  EXPECT_EQ(a.object().position(), at);

  // Back on at a new place a little above the ground: snapped onto it, still stopped.
  a.object().set_position({-6, 0.5f, -6});
  a.set_enabled(true);
  EXPECT_TRUE(a.on_navmesh());
  EXPECT_NEAR((a.next_position() - Vec3{-6, 0, -6}).length(), 0, 0.01f);
  EXPECT_TRUE(a.is_stopped());
  a.resume();
  EXPECT_FALSE(a.is_stopped());
  a.set_enabled(false);
  a.stop();  // ignored while disabled
  EXPECT_FALSE(a.is_stopped());
  a.set_enabled(true);
  ASSERT_TRUE(a.set_destination({6, 0, -6}).ok());
  ASSERT_TRUE(run(20, [&] { return a.arrived(); }));

  // Hiding the object takes it out of the crowd too.
  a.object().set_active(false);
  EXPECT_EQ(nav.agent_count(), 0);
}

TEST_F(NavigationTest, BadDestinationsAreRefusedWithTheirReasons) {
  NavMeshAgent& a = agent("Walker", {-6, 0, 6});
  struct Case {
    Vec3 destination;
    const char* reason;
  };
  const float nan = std::nanf("");
  for (const Case& c : {Case{{nan, 0, 0}, "not a number"}, Case{{0, 0, INFINITY}, "not a number"},
                        Case{{100, 0, 100}, "off the navigation mesh"}, Case{{0, 20, 0}, "off the navigation mesh"}}) {
    test::LogCapture log;
    Status s = a.set_destination(c.destination);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.reason().find(c.reason), std::string::npos) << s.reason();
    EXPECT_EQ(log.count(LogLevel::Error, c.reason), 1);
    EXPECT_FALSE(a.has_destination());
  }
  run(0.5f, [] { return false; });
  EXPECT_NEAR((a.object().position() - Vec3{-6, 0, 6}).length(), 0, 0.01f);
}

// A square of ground in several placements: each must come out walkable, and one facing down
// must not.
TEST(NavigationBuild, WalkableGroundInAnyPlacementAndErrorsOtherwise) {
  struct Case {
    const char* name;
    Vec3 scale;
    Vec3 euler;
    bool facing_down;
    const char* error;  // nullptr: builds
  };
  for (const Case& c : {Case{"plain", {1, 1, 1}, {}, false, nullptr},
                        Case{"turned", {1, 1, 1}, {0, 37, 0}, false, nullptr},
                        Case{"mirrored", {-1, 1, 1}, {}, false, nullptr},
                        Case{"scaled", {2, 1, 0.5f}, {}, false, nullptr},
                        Case{"facing down", {1, 1, 1}, {}, true, "no walkable ground"}}) {
    SCOPED_TRACE(c.name);
    Engine engine;
    SceneObject& ground = solid(engine, "Ground", {0, 0.3f, 0}, square_mesh(20, c.facing_down));
    ground.set_local_scale(c.scale);
    ground.set_euler(c.euler);
    test::LogCapture log;
    Navigation& nav = navigation(engine);
    Status s = nav.build();
    if (!c.error) {
      ASSERT_TRUE(s.ok()) << s.reason();
      auto p = nav.nearest_point({1, 0.5f, 1});
      ASSERT_TRUE(p.ok());
      EXPECT_NEAR(p->y, 0.3f, 0.06f);
    } else {
      EXPECT_FALSE(s.ok());
      EXPECT_NE(s.reason().find(c.error), std::string::npos) << s.reason();
      EXPECT_EQ(log.count(LogLevel::Error, c.error), 1);
      EXPECT_FALSE(nav.built());
    }
  }
}

TEST(NavigationBuild, TakesOnlyTrianglesTheCollidersWouldTake) {
  // A broken mesh beside good ground: Recast once took its corners and crashed on the bounds.
  struct Case {
    const char* name;
    Vec3 corner;  // one corner of the second square, in its own space
    float scale;  // of the second square's object
  };
  const float nan = std::nanf("");
  for (const Case& c : {Case{"a corner that is no number", {nan, 0, 1}, 1}, Case{"a corner at 3e38", {3e38f, 0, 1}, 1},
                        Case{"a placement that throws it far", {-1, 0, 1}, 1e35f}}) {
    SCOPED_TRACE(c.name);
    Engine engine;
    solid(engine, "Ground", {}, square_mesh(20, false));
    auto broken = std::make_shared<Mesh>(*square_mesh(2, false));
    broken->parts[0].positions[1] = c.corner;
    solid(engine, "Broken", {0, 1, 0}, broken).set_local_scale({c.scale, c.scale, c.scale});
    Navigation& nav = navigation(engine);
    Status s = nav.build();
    ASSERT_TRUE(s.ok()) << s.reason();
    EXPECT_EQ(nav.stats().source_triangles, 2);  // the ground's alone
    EXPECT_NEAR(nav.stats().bounds_max.x, 10, 0.5f);
    EXPECT_NEAR(nav.stats().bounds_min.z, -10, 0.5f);
  }
}

TEST(NavigationBuild, NoGeometryIsAnErrorAndAnAgentWaitsForTheMesh) {
  Engine engine;
  Navigation& nav = navigation(engine);
  SceneObject& o = engine.create("Walker");
  o.set_position({2, 0, 2});
  auto& a = o.add<NavMeshAgent>();
  {
    test::LogCapture log;
    EXPECT_FALSE(a.set_destination({0, 0, 0}).ok());
    EXPECT_TRUE(log.contains("no navigation mesh"));
    // A hidden or non-collider mesh gives no geometry either.
    solid(engine, "Hidden", {0, -0.1f, 0}, {20, 0.2f, 20}).set_active(false);
    engine.create("Picture").add<MeshRenderer>().mesh = box_mesh({20, 0.2f, 20});
    Status s = nav.build();
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.reason().find("no geometry"), std::string::npos);
    EXPECT_EQ(log.count(LogLevel::Error, "no geometry"), 1);
    nav.update(kStep);  // nothing to move, nothing breaks
  }
  EXPECT_FALSE(a.on_navmesh());
  EXPECT_EQ(nav.agent_count(), 1);

  solid(engine, "Ground", {0, -0.1f, 0}, {20, 0.2f, 20});
  ASSERT_TRUE(nav.build().ok());
  EXPECT_TRUE(a.on_navmesh());
  ASSERT_TRUE(a.set_destination({-2, 0, -2}).ok());
  for (int i = 0; i < 600 && !a.arrived(); ++i) nav.update(kStep);
  EXPECT_TRUE(a.arrived());
}

TEST(NavigationBuild, ANewEngineAtTheSameAddressGetsItsOwnNavigation) {
  alignas(Engine) unsigned char storage[sizeof(Engine)];
  Engine* first = new (storage) Engine;
  solid(*first, "Ground", {0, -0.1f, 0}, {20, 0.2f, 20});
  ASSERT_TRUE(navigation(*first).build().ok());
  first->~Engine();
  Engine* second = new (storage) Engine;
  EXPECT_FALSE(navigation(*second).built());
  EXPECT_EQ(navigation(*second).agent_count(), 0);
  second->~Engine();
}

// The shipped level: from every respawn point a zombie-sized agent reaches the goal, and its
// centre never enters the footprint of a car, crate, barrel or fence on the way.
TEST(NavigationLevel, FromEveryRespawnPointToTheGoalRoundTheObstacles) {
  Engine engine;
  auto model = load_model(engine, "models/level");
  ASSERT_TRUE(model.ok()) << model.reason();
  instantiate_model(engine, **model);
  Navigation& nav = navigation(engine);
  ASSERT_TRUE(nav.build().ok());
  EXPECT_GT(nav.stats().polygons, 10);

  struct Footprint {
    std::string name;
    float min_x, min_z, max_x, max_z;
  };
  std::vector<Footprint> obstacles;
  for (SceneObject* root : engine.roots())
    for (MeshRenderer* r : root->get_in_children<MeshRenderer>()) {
      const std::string& name = r->object().name();
      if (name.rfind("Car_", 0) && name.rfind("Crate_", 0) && name.rfind("Barrel_", 0) && name.rfind("Fence_", 0))
        continue;
      Footprint f{name, 1e9f, 1e9f, -1e9f, -1e9f};
      for (const MeshPart& part : r->mesh->parts)
        for (Vec3 p : part.positions) {
          const Vec3 w = r->object().transform_point(p);
          f.min_x = std::min(f.min_x, w.x), f.max_x = std::max(f.max_x, w.x);
          f.min_z = std::min(f.min_z, w.z), f.max_z = std::max(f.max_z, w.z);
        }
      obstacles.push_back(f);
    }
  ASSERT_GE(obstacles.size(), 10u);

  SceneObject* goal = engine.find("Death_Point_OJ");
  ASSERT_NE(goal, nullptr);
  for (int i = 1; i <= 6; ++i) {
    SceneObject* start = engine.find("Respawn_Point_" + std::to_string(i));
    ASSERT_NE(start, nullptr);
    SCOPED_TRACE(start->name());
    SceneObject& zombie = engine.create("Zombie");
    zombie.set_position(start->position());
    auto& a = zombie.add<NavMeshAgent>();
    a.speed = 2;
    a.stopping_distance = 1;
    ASSERT_TRUE(a.on_navmesh());
    ASSERT_TRUE(a.set_destination(goal->position()).ok());
    for (int f = 0; f < 60 * 60 && !a.arrived(); ++f) {
      nav.update(kStep);
      const Vec3 p = zombie.position();
      for (const Footprint& o : obstacles)
        ASSERT_FALSE(p.x > o.min_x && p.x < o.max_x && p.z > o.min_z && p.z < o.max_z)
            << "inside " << o.name << " at (" << p.x << ", " << p.z << ")";
    }
    EXPECT_TRUE(a.arrived()) << "stuck at (" << zombie.position().x << ", " << zombie.position().z << ")";
    EXPECT_LE((zombie.position() - goal->position()).length(), 1.1f);
    a.set_enabled(false);
  }
}

// ---------------------------------------------------------------------------------------------
// Building on a worker thread

void add_level(Engine& engine) {
  auto model = load_model(engine, "models/level");
  ASSERT_TRUE(model.ok()) << model.reason();
  instantiate_model(engine, **model);
}

// The shipped level built on the main thread and on a worker: the same mesh, the same answers
// to queries and the same walk, bit for bit, even though the level moves away while the worker
// runs (it reads only the copy taken when the build started).
TEST(NavigationBackground, TheSameMeshQueriesAndWalkAsABuildOnTheMainThread) {
  Engine here, there;
  ASSERT_NO_FATAL_FAILURE(add_level(here));
  ASSERT_NO_FATAL_FAILURE(add_level(there));
  Navigation& main_thread = navigation(here);
  Navigation& worker = navigation(there);
  ASSERT_TRUE(main_thread.build().ok());
  ASSERT_TRUE(worker.build_in_background().ok());
  EXPECT_TRUE(worker.building());
  for (SceneObject* root : there.roots()) root->set_position(root->position() + Vec3{100, 0, 0});
  EXPECT_EQ(worker.agent_count(), 0);
  worker.update(kStep);  // starts the worker; nobody walks yet, so it goes on
  EXPECT_TRUE(worker.building());

  ASSERT_TRUE(worker.built());
  EXPECT_FALSE(worker.building());
  const NavMeshStats &a = main_thread.stats(), &b = worker.stats();
  EXPECT_EQ(a.source_triangles, b.source_triangles);
  EXPECT_EQ(a.polygons, b.polygons);
  EXPECT_EQ(a.vertices, b.vertices);
  EXPECT_EQ(a.grid_width, b.grid_width);
  EXPECT_EQ(a.grid_depth, b.grid_depth);
  EXPECT_EQ(a.bounds_min, b.bounds_min);
  EXPECT_EQ(a.bounds_max, b.bounds_max);

  const Vec3 goal = here.find("Death_Point_OJ")->position();
  std::vector<Vec3> starts;
  for (int i = 1; SceneObject* p = here.find("Respawn_Point_" + std::to_string(i)); ++i) starts.push_back(p->position());
  ASSERT_GE(starts.size(), 3u);
  for (Vec3 from : starts) {
    auto on_a = main_thread.nearest_point(from), on_b = worker.nearest_point(from);
    ASSERT_TRUE(on_a.ok() && on_b.ok());
    EXPECT_EQ(*on_a, *on_b);
    auto length_a = main_thread.path_length(from, goal), length_b = worker.path_length(from, goal);
    ASSERT_TRUE(length_a.ok() && length_b.ok());
    EXPECT_EQ(*length_a, *length_b);
  }

  NavMeshAgent* walkers[2];
  Engine* engines[2] = {&here, &there};
  for (int k = 0; k < 2; ++k) {
    SceneObject& zombie = engines[k]->create("Zombie");
    zombie.set_position(starts[0]);
    walkers[k] = &zombie.add<NavMeshAgent>();
    ASSERT_TRUE(walkers[k]->set_destination(goal).ok());
  }
  for (int f = 0; f < 600; ++f) {
    main_thread.update(kStep);
    worker.update(kStep);
    ASSERT_EQ(walkers[0]->object().position(), walkers[1]->object().position()) << "frame " << f;
  }
  EXPECT_EQ(walkers[0]->remaining_distance(), walkers[1]->remaining_distance());
}

// What stops a build, what waits for it, and when its errors are told.
TEST(NavigationBackground, StoppedByClearAndTeardownTakenInByAnAgentErrorsToldInTime) {
  {
    SCOPED_TRACE("cleared while building: nothing comes of it, and the next build works");
    Engine engine;
    ASSERT_NO_FATAL_FAILURE(add_level(engine));
    Navigation& nav = navigation(engine);
    test::LogCapture log;
    ASSERT_TRUE(nav.build_in_background().ok());
    nav.update(kStep);
    nav.clear();
    EXPECT_FALSE(nav.building());
    EXPECT_FALSE(nav.built());
    EXPECT_EQ(log.count(LogLevel::Error, ""), 0) << log.all();
    ASSERT_TRUE(nav.build_in_background().ok());
    EXPECT_TRUE(nav.built());
  }
  {
    SCOPED_TRACE("the engine goes while it builds");
    auto engine = std::make_unique<Engine>();
    ASSERT_NO_FATAL_FAILURE(add_level(*engine));
    ASSERT_TRUE(navigation(*engine).build_in_background().ok());
    engine->step(kStep);
    EXPECT_TRUE(navigation(*engine).building());
    engine.reset();
  }
  {
    SCOPED_TRACE("an agent enabled meanwhile stands on the mesh at once");
    Engine engine;
    ASSERT_NO_FATAL_FAILURE(add_level(engine));
    Navigation& nav = navigation(engine);
    ASSERT_TRUE(nav.build_in_background().ok());
    nav.update(kStep);
    SceneObject& zombie = engine.create("Zombie");
    zombie.set_position(engine.find("Respawn_Point_1")->position());
    auto& a = zombie.add<NavMeshAgent>();
    EXPECT_FALSE(nav.building());
    EXPECT_TRUE(a.on_navmesh());
    // With an agent waiting, the next build is done at once.
    ASSERT_TRUE(nav.build_in_background().ok());
    EXPECT_FALSE(nav.building());
    EXPECT_TRUE(a.on_navmesh());
  }
  {
    SCOPED_TRACE("errors: bad settings and no geometry at once, Recast's when taken in");
    Engine engine;
    Navigation& nav = navigation(engine);
    test::LogCapture log;
    EXPECT_FALSE(nav.build_in_background().ok());
    EXPECT_EQ(log.count(LogLevel::Error, "no geometry"), 1);
    solid(engine, "Ground", {0, 0.3f, 0}, square_mesh(20, true));
    NavBuildSettings bad;
    bad.cell_size = 0;
    EXPECT_FALSE(nav.build_in_background(bad).ok());
    EXPECT_EQ(log.count(LogLevel::Error, "cell_size"), 1);
    EXPECT_FALSE(nav.building());
    // The ground faces down: Recast finds nothing, told when taken in (here before the worker
    // started, so built right there).
    ASSERT_TRUE(nav.build_in_background().ok());
    EXPECT_EQ(log.count(LogLevel::Error, "no walkable ground"), 0);
    EXPECT_FALSE(nav.built());
    EXPECT_EQ(log.count(LogLevel::Error, "no walkable ground"), 1);
    EXPECT_FALSE(nav.building());
  }
}

}  // namespace
}  // namespace ud
