// Physics on a headless engine: ray casts and overlaps, layers, colliders following their objects,
// falling bodies, forces, contacts and triggers handed out once, and refused bad sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

constexpr float kDt = 1.0f / 60;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// An engine and its physics world, which the engine's frame steps.
struct Scene {
  Engine engine;
  PhysicsWorld& physics = engine.physics();
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.step(kDt);
  }
  SceneObject& at(std::string name, Vec3 position, int layer = 0) {
    SceneObject& o = engine.create(std::move(name));
    o.set_position(position);
    o.set_layer(layer);
    return o;
  }
};

// Writes every contact and trigger entry it receives into a shared journal.
class Journal : public Component {
 public:
  explicit Journal(std::vector<std::string>& lines) : lines_(lines) {}
  int contacts = 0;
  int triggers = 0;
  PhysicsContact last;
  bool had_record = false;

 protected:
  void on_contact(const Contact& c) override { note("contact", c, contacts); }
  void on_trigger(const Contact& c) override { note("trigger", c, triggers); }

 private:
  void note(const char* kind, const Contact& c, int& count) {
    ++count;
    lines_.push_back(object().name() + " " + kind + " " + c.other->name());
    const PhysicsContact* p = physics_contact(c);
    had_record = p != nullptr;
    if (p) last = *p;
  }
  std::vector<std::string>& lines_;
};

std::vector<std::string> names(const std::vector<RayHit>& hits) {
  std::vector<std::string> out;
  for (auto& h : hits) out.push_back(h.object ? h.object->name() : "?");
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> names(const std::vector<Ref<Collider>>& colliders) {
  std::vector<std::string> out;
  for (auto& c : colliders) out.push_back(c ? c->object().name() : "?");
  std::sort(out.begin(), out.end());
  return out;
}

// The distance of a hit, or NaN (which no EXPECT_NEAR accepts) when the ray hit nothing.
float distance_of(const std::optional<RayHit>& hit) { return hit ? hit->distance : kNaN; }

void expect_near(Vec3 got, Vec3 want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// A box, a ball and a capsule standing in a row along +z, each on its own layer.
struct Row : Scene {
  Row() {
    at("box", {0, 0, 5}, 0).add<BoxCollider>(Vec3{1, 1, 1});
    at("ball", {0, 0, 10}, 4).add<SphereCollider>(0.5f);
    at("capsule", {0, 0, 15}, 6).add<CapsuleCollider>(0.5f, 2.0f);
  }
};

TEST(PhysicsRays, AllHitsReturnsEveryColliderOnTheLineAndMasksSkipLayers) {
  Row s;
  EXPECT_EQ(names(s.physics.ray_cast_all({0, 0, 0}, {0, 0, 1})),
            (std::vector<std::string>{"ball", "box", "capsule"}));
  EXPECT_EQ(names(s.physics.ray_cast_all({0, 0, 0}, {0, 0, 1}, kUnlimited, kAllLayers & ~layer_bit(4))),
            (std::vector<std::string>{"box", "capsule"}));
  EXPECT_EQ(names(s.physics.ray_cast_all({0, 0, 0}, {0, 0, 1}, 12)), (std::vector<std::string>{"ball", "box"}));

  auto nearest = s.physics.ray_cast({0, 0, 0}, {0, 0, 1}, kUnlimited, layer_bit(4) | layer_bit(6));
  ASSERT_TRUE(nearest);
  EXPECT_EQ(nearest->object->name(), "ball");
  EXPECT_NEAR(nearest->distance, 9.5f, 1e-3f);

  // The default mask leaves out the "Ignore Raycast" layer; an explicit mask still finds it.
  s.engine.find("box")->set_layer(kIgnoreRaycastLayer);
  EXPECT_EQ(names(s.physics.ray_cast_all({0, 0, 0}, {0, 0, 1})), (std::vector<std::string>{"ball", "capsule"}));
  auto unmasked = s.physics.ray_cast({0, 0, 0}, {0, 0, 1}, kUnlimited, kAllLayers);
  ASSERT_TRUE(unmasked);
  EXPECT_EQ(unmasked->object->name(), "box");
}

TEST(PhysicsRays, NearestHitOnABoxIsWhereGeometrySays) {
  Scene s;
  // A 2 m cube around (0, 1, 10), made of a 1 m box under a parent scaled by 2.
  SceneObject& parent = s.at("parent", {0, 1, 10});
  parent.set_local_scale({2, 2, 2});
  SceneObject& box = s.engine.create("box", &parent);
  box.add<BoxCollider>(Vec3{1, 1, 1});
  struct Case {
    Vec3 origin, direction, point, normal;
  };
  const Case cases[] = {
      {{0, 1, 0}, {0, 0, 1}, {0, 1, 9}, {0, 0, -1}},             // the near face, head on
      {{0, 1, 0}, {0.5f, 0, 9}, {0.5f, 1, 9}, {0, 0, -1}},       // the near face, at a slant
      {{0.3f, 10, 10}, {0, -1, 0}, {0.3f, 2, 10}, {0, 1, 0}},    // the top, from above
      {{5, 1.5f, 10.5f}, {-1, 0, 0}, {1, 1.5f, 10.5f}, {1, 0, 0}},  // the right side
  };
  for (const Case& c : cases) {
    std::string what = "ray along (" + std::to_string(c.direction.x) + ", " + std::to_string(c.direction.y) + ", " +
                       std::to_string(c.direction.z) + ")";
    auto hit = s.physics.ray_cast(c.origin, c.direction);
    ASSERT_TRUE(hit) << what;
    expect_near(hit->point, c.point, 1e-3f, what);
    expect_near(hit->normal, c.normal, 1e-3f, what);
    EXPECT_NEAR(hit->distance, (c.point - c.origin).length(), 1e-3f) << what;
    EXPECT_EQ(hit->collider.get(), box.get<BoxCollider>()) << what;
  }
  EXPECT_FALSE(s.physics.ray_cast({0, 1, 0}, {0, 0, 1}, 8.9f));  // stops short of it
  EXPECT_FALSE(s.physics.ray_cast({0, 1, 0}, {0, 0, -1}));       // looks away
}

TEST(PhysicsRays, TriangleMeshIsHitFromBothSidesWithTheNormalTowardsTheRay) {
  Scene s;
  // A 10 m square floor at y = 0 wound so that (b - a) × (c - a) points up.
  std::vector<Vec3> corners = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
  ASSERT_GT(Vec3::cross(corners[1] - corners[0], corners[2] - corners[0]).y, 0);
  s.at("floor", {0, 0, 0}).add<MeshCollider>(corners, std::vector<uint32_t>{0, 1, 2, 0, 2, 3});
  auto down = s.physics.ray_cast({1, 3, 2}, {0, -1, 0});
  ASSERT_TRUE(down);
  expect_near(down->point, {1, 0, 2}, 1e-3f, "from above");
  expect_near(down->normal, {0, 1, 0}, 1e-3f, "from above");
  auto up = s.physics.ray_cast({1, -3, 2}, {0, 1, 0});
  ASSERT_TRUE(up);
  expect_near(up->normal, {0, -1, 0}, 1e-3f, "from below");
  EXPECT_EQ(s.physics.ray_cast_all({1, 3, 2}, {0, -1, 0}).size(), 1u);  // one hit for the whole mesh
}

TEST(PhysicsRays, ColliderMovedByCodeBetweenTwoCastsIsHitAtItsNewPlace) {
  Scene s;
  SceneObject& root = s.at("zombie", {0, 0, 10});
  SceneObject& head = s.engine.create("head", &root);
  head.set_local_position({0, 2, 0});
  head.add<SphereCollider>(0.25f);
  EXPECT_NEAR(distance_of(s.physics.ray_cast({0, 2, 0}, {0, 0, 1})), 9.75f, 1e-3f);

  head.set_position({3, 2, 10});  // no frame in between
  EXPECT_FALSE(s.physics.ray_cast({0, 2, 0}, {0, 0, 1}));
  EXPECT_NEAR(distance_of(s.physics.ray_cast({3, 2, 0}, {0, 0, 1})), 9.75f, 1e-3f);

  root.set_position({3, 0, 20});  // the parent carries it
  EXPECT_NEAR(distance_of(s.physics.ray_cast({6, 2, 0}, {0, 0, 1})), 19.75f, 1e-3f);

  root.set_local_scale({2, 2, 2});  // the head's offset and radius double
  EXPECT_NEAR(distance_of(s.physics.ray_cast({9, 4, 0}, {0, 0, 1})), 19.5f, 1e-3f);
  root.set_local_scale({1, 1, 1});

  root.set_active(false);  // hidden objects take no part
  EXPECT_FALSE(s.physics.ray_cast({6, 2, 0}, {0, 0, 1}));
  root.set_active(true);
  EXPECT_TRUE(s.physics.ray_cast({6, 2, 0}, {0, 0, 1}));
}

// Queries bring up to date only the hierarchies that can reach their path, judged without world
// poses: a limb's hit box must still be found wherever turns, lengths, scales and parents put it,
// and never where it was before.
TEST(PhysicsRays, HitBoxOnABoneChainIsFoundWhereverTheChainPutsIt) {
  test::LogCapture log;
  Scene s;
  SceneObject& root = s.at("zombie", {0, 0, 10});
  SceneObject& upper = s.engine.create("upper", &root);
  SceneObject& lower = s.engine.create("lower", &upper);
  lower.set_local_position({0, 1, 0});
  SceneObject& hand = s.engine.create("hand", &lower);
  hand.set_local_position({0, 1, 0});
  hand.add<SphereCollider>(0.25f);
  SceneObject& other = s.at("other", {40, 0, 0});
  other.add<BoxCollider>(Vec3{1, 1, 1});
  // Along +z onto the hand from 10 m before it; and the same from where it was.
  auto onto = [&](Vec3 p) { return s.physics.ray_cast({p.x, p.y, p.z - 10}, {0, 0, 1}); };
  auto hits_hand = [&](Vec3 p) {
    auto hit = onto(p);
    return hit && hit->object.get() == &hand && hit->distance > 9 && hit->distance < 10;  // the ball's near side
  };
  const std::function<void()> moves[] = {
      [&] { root.set_position({5, 0, 30}); },                    // the whole hierarchy walks
      [&] { upper.set_local_rotation(Quat::euler({0, 0, 90})); },  // the limb swings
      [&] { lower.set_local_position({0, 4, 0}); },                // a bone stretches
      [&] { upper.set_local_scale({3, 3, 3}); },                   // and grows
      [&] { lower.set_local_position({0, 0.5f, 0}); },             // and shrinks back
      [&] { hand.set_parent(&other, false); },                     // another hierarchy takes it
      [&] { other.set_position({-20, 3, 0}); },
  };
  Vec3 was = hand.position();
  EXPECT_TRUE(hits_hand(was));
  for (size_t i = 0; i < std::size(moves); ++i) {
    moves[i]();  // no frame in between
    Vec3 now = hand.position();
    EXPECT_TRUE(hits_hand(now)) << "move " << i;
    EXPECT_FALSE(onto(was)) << "move " << i;  // the place it left is empty
    EXPECT_EQ(names(s.physics.ray_cast_all({now.x, now.y, now.z - 10}, {0, 0, 1})), std::vector<std::string>{"hand"})
        << "move " << i;
    EXPECT_EQ(names(s.physics.overlap_sphere(now, 0.1f)), std::vector<std::string>{"hand"}) << "move " << i;
    was = now;
  }
  // A bone length that is not a number is refused: the hand stays where it was, and is hit there.
  lower.set_local_position({0, kNaN, 0});
  hand.set_parent(&lower, false);
  EXPECT_TRUE(hits_hand(was));
  EXPECT_TRUE(log.contains("hand: position (nan"));
}

// The nearest ray meets a crowd front first: what stands before a wall is hit, nothing behind
// it, however far a limb of one further back reaches.
TEST(PhysicsRays, NearestHitInACrowdIsItsFrontOrTheWallBeforeIt) {
  Scene s;
  SceneObject& wall = s.at("wall", {0, 0, 13});
  wall.add<BoxCollider>(Vec3{20, 20, 0.2f});
  std::vector<SceneObject*> zombies, hands;
  for (float z : {10.0f, 12.0f, 14.0f, 16.0f}) {
    SceneObject& root = s.at("zombie " + std::to_string(static_cast<int>(z)), {0, 0, z});
    SceneObject& arm = s.engine.create("arm", &root);
    arm.set_local_position({0, 1, 0});
    SceneObject& hand = s.engine.create("hand " + std::to_string(static_cast<int>(z)), &arm);
    hand.add<BoxCollider>(Vec3{1, 1, 1});
    zombies.push_back(&root);
    hands.push_back(&hand);
  }
  hands[3]->set_local_position({0, 0, 8});  // the last one's arm is long and points away: z = 24
  auto nearest = [&] {
    auto hit = s.physics.ray_cast({0, 1, 0}, {0, 0, 1});
    return hit ? hit->object->name() + " " + std::to_string(static_cast<int>(std::lround(hit->distance * 10))) : "none";
  };
  EXPECT_EQ(nearest(), "hand 10 95");
  zombies[0]->set_position({30, 0, 10});  // steps aside, no frame in between
  EXPECT_EQ(nearest(), "hand 12 115");
  zombies[1]->set_position({30, 0, 12});
  EXPECT_EQ(nearest(), "wall 129");
  hands[3]->parent()->set_local_rotation(Quat::euler({0, 180, 0}));  // the long arm turns back: z = 8
  EXPECT_EQ(nearest(), "hand 16 75");
  wall.set_position({0, 0, 5});
  EXPECT_EQ(nearest(), "wall 49");
}

TEST(PhysicsQueries, SphereOverlapFindsEveryColliderTouchingTheBall) {
  Scene s;
  s.at("near box", {2, 0, 0}).add<BoxCollider>(Vec3{1, 1, 1});       // faces at 1.5 m
  s.at("big box", {0, -10, 0}).add<BoxCollider>(Vec3{4, 16.5f, 4});  // top at y = -1.75
  s.at("far ball", {0, 0, 5}).add<SphereCollider>(0.5f);             // 4.5 m away
  s.at("barrel", {-3, 0, 0}, 5).add<CapsuleCollider>(0.4f, 1.2f);    // 2.6 m away
  s.at("zone", {0, 3, 0}).add<BoxCollider>(Vec3{1, 1, 1}).set_trigger(true);
  EXPECT_EQ(names(s.physics.overlap_sphere({0, 0, 0}, 4)),
            (std::vector<std::string>{"barrel", "big box", "near box", "zone"}));
  EXPECT_EQ(names(s.physics.overlap_sphere({0, 0, 0}, 4, kAllLayers & ~layer_bit(5), false)),
            (std::vector<std::string>{"big box", "near box"}));
  EXPECT_EQ(names(s.physics.overlap_sphere({0, 0, 0}, 1.4f)), std::vector<std::string>{});
}

// A 20 m ground box with its top at y = 0.
SceneObject& ground(Scene& s, std::vector<std::string>& journal) {
  SceneObject& g = s.at("ground", {0, -0.5f, 0});
  g.add<BoxCollider>(Vec3{20, 1, 20});
  g.add<Journal>(journal);
  return g;
}

SceneObject& ball(Scene& s, std::vector<std::string>& journal, std::string name, Vec3 at) {
  SceneObject& b = s.at(std::move(name), at);
  b.add<SphereCollider>(0.5f);
  b.add<RigidBody>(1.0f);
  b.add<Journal>(journal);
  return b;
}

TEST(PhysicsBodies, BallDroppedOnTheGroundRestsOnItAndItsContactComesOnce) {
  std::vector<std::string> journal;
  Scene s;
  SceneObject& g = ground(s, journal);
  SceneObject& b = ball(s, journal, "ball", {0, 5, 0});
  s.frames(60 * 4);
  EXPECT_NEAR(b.position().y, 0.5f, 0.01f);
  EXPECT_NEAR(b.position().x, 0, 0.01f);
  EXPECT_EQ(journal, (std::vector<std::string>{"ground contact ball", "ball contact ground"}));

  const Journal& seen = *b.get<Journal>();
  ASSERT_TRUE(seen.had_record);
  EXPECT_EQ(seen.last.collider, b.get<Collider>());
  EXPECT_EQ(seen.last.other_collider, g.get<Collider>());
  expect_near(seen.last.normal, {0, 1, 0}, 1e-3f, "from the ground towards the ball");
  EXPECT_NEAR(seen.last.point.y, 0, 0.02f);
  expect_near(g.get<Journal>()->last.normal, {0, -1, 0}, 1e-3f, "from the ball towards the ground");
  EXPECT_TRUE(b.get<RigidBody>()->sleeping());
}

TEST(PhysicsBodies, ContactsOfOneStepComeInTheCollidersCreationOrder) {
  std::vector<std::string> journal;
  Scene s;
  ground(s, journal);
  ball(s, journal, "zulu", {-2, 1, 0});  // made first, named last
  ball(s, journal, "alpha", {2, 1, 0});
  s.frames(60);
  EXPECT_EQ(journal, (std::vector<std::string>{"ground contact zulu", "zulu contact ground", "ground contact alpha",
                                               "alpha contact ground"}));
}

TEST(PhysicsBodies, TriggerIsEnteredOnceAndLetsTheBodyThrough) {
  std::vector<std::string> journal;
  Scene s;
  ground(s, journal);
  SceneObject& zone = s.at("zone", {0, 1.5f, 0});  // from the ground up to 3 m: the ball ends inside
  zone.add<BoxCollider>(Vec3{4, 3, 4}).set_trigger(true);
  zone.add<Journal>(journal);
  ball(s, journal, "ball", {0, 6, 0});
  s.frames(60 * 4);
  EXPECT_EQ(journal, (std::vector<std::string>{"zone trigger ball", "ball trigger zone", "ground contact ball",
                                               "ball contact ground"}));
  EXPECT_NEAR(s.engine.find("ball")->position().y, 0.5f, 0.01f);
}

TEST(PhysicsBodies, FastSmallBodyHitsAThinWallInsteadOfPassingThrough) {
  std::vector<std::string> journal;
  Scene s;
  SceneObject& wall = s.at("wall", {0, 1, 10});
  wall.add<BoxCollider>(Vec3{4, 4, 0.1f});
  wall.add<Journal>(journal);
  SceneObject& shell = s.at("shell", {0, 1, 0});
  shell.add<SphereCollider>(0.05f);
  RigidBody& body = shell.add<RigidBody>(0.5f);
  body.set_use_gravity(false);
  body.set_velocity({0, 0, 150});  // 2.5 m a step, fifty times its size
  s.frames(30);
  EXPECT_EQ(journal, (std::vector<std::string>{"wall contact shell"}));
  EXPECT_LT(shell.position().z, 10);
}

TEST(PhysicsBodies, ForcesImpulsesAndGravityChangeVelocityAsTheirUnitsSay) {
  Scene s;
  SceneObject& o = s.at("crate", {0, 10, 0});
  o.add<BoxCollider>(Vec3{1, 1, 1});
  RigidBody& body = o.add<RigidBody>(2.0f);
  body.set_use_gravity(false);
  ASSERT_TRUE(body.add_force({120, 0, 0}));  // one step: 120 N × 1/60 s ÷ 2 kg = 1 m/s
  s.frames(1);
  expect_near(body.velocity(), {1, 0, 0}, 1e-4f, "after one step of force");
  s.frames(2);
  expect_near(body.velocity(), {1, 0, 0}, 1e-4f, "the force lasted one step");
  ASSERT_TRUE(body.add_force({0, 0, 60}, 3));  // 60 N for 3 steps: 1.5 m/s
  ASSERT_TRUE(body.add_impulse({0, 4, 0}));    // 4 N·s ÷ 2 kg, at once
  expect_near(body.velocity(), {1, 2, 0}, 1e-4f, "after the impulse");
  s.frames(5);
  expect_near(body.velocity(), {1, 2, 1.5f}, 1e-4f, "after three steps of force");
  EXPECT_GT(o.position().x, 0.1f);  // the object moved with its body

  // In its own axes: the crate turned a quarter to the right pushes along world +x.
  body.set_velocity({});
  o.set_rotation(Quat::euler({0, 90, 0}));
  ASSERT_TRUE(body.add_relative_force({0, 0, 120}));
  s.frames(1);
  expect_near(body.velocity(), {1, 0, 0}, 1e-3f, "relative force");

  body.set_use_gravity(true);
  body.set_velocity({});
  s.frames(60);
  EXPECT_NEAR(body.velocity().y, -9.81f, 0.01f);
}

TEST(PhysicsBodies, KinematicBodyFollowsItsObjectAndCodeMovesADynamicOne) {
  Scene s;
  SceneObject& lift = s.at("lift", {0, 0, 0});
  lift.add<BoxCollider>(Vec3{2, 0.2f, 2});
  lift.add<RigidBody>(5.0f).set_kinematic(true);
  SceneObject& crate = s.at("crate", {0, 0.6f, 0});
  crate.add<BoxCollider>(Vec3{1, 1, 1});
  RigidBody& body = crate.add<RigidBody>(1.0f);
  s.frames(30);
  EXPECT_NEAR(lift.position().y, 0, 1e-6f);  // no gravity on a kinematic body
  EXPECT_NEAR(crate.position().y, 0.6f, 0.02f);
  for (int i = 1; i <= 60; ++i) {  // the lift rises 1 m over a second and carries the crate
    lift.set_position({0, i / 60.0f, 0});
    s.frames(1);
  }
  EXPECT_NEAR(crate.position().y, 1.6f, 0.05f);

  body.set_velocity({3, 0, 0});
  crate.set_position({10, 20, 0});  // a teleport keeps the velocity
  s.frames(1);
  EXPECT_NEAR(crate.position().x, 10.05f, 1e-3f);
  EXPECT_NEAR(body.velocity().x, 3, 1e-3f);
}

TEST(PhysicsBodies, StaticColliderMovedByCodeWakesTheBodyOnItAndStillHoldsIt) {
  std::vector<std::string> journal;
  Scene s;
  ground(s, journal);
  SceneObject& shelf = s.at("shelf", {0, 1, 0});  // top at y = 1.1
  shelf.add<BoxCollider>(Vec3{2, 0.2f, 2});
  SceneObject& b = ball(s, journal, "ball", {0, 1.7f, 0});
  RigidBody& body = *b.get<RigidBody>();
  s.frames(60 * 4);
  EXPECT_NEAR(b.position().y, 1.6f, 0.01f);
  ASSERT_TRUE(body.sleeping());

  shelf.set_position({0, 0.5f, 0});  // lowered under the sleeping ball: it follows
  s.frames(60 * 4);
  EXPECT_NEAR(b.position().y, 1.1f, 0.02f);
  ASSERT_TRUE(body.sleeping());

  shelf.set_position({10, 0.5f, 0});  // taken away from under it: it falls to the ground
  s.frames(60 * 2);
  EXPECT_NEAR(b.position().y, 0.5f, 0.02f);
}

// Colliders that move while no body is near are left where they were by the steps; a body that
// comes later must still meet them where their objects are, and a kinematic trigger enter them.
TEST(PhysicsBodies, BodiesAndTriggersMeetCollidersThatMovedWhileNoBodyWasThere) {
  std::vector<std::string> journal;
  Scene s;
  SceneObject& zombie = s.at("zombie", {0, 0, 0});
  SceneObject& head = s.engine.create("head", &zombie);
  head.set_local_position({0, 2, 0});
  head.add<BoxCollider>(Vec3{0.5f, 0.5f, 0.5f});
  head.add<Journal>(journal);
  for (int i = 1; i <= 30; ++i) {  // walks 3 m along x
    zombie.set_position({i * 0.1f, 0, 0});
    s.frames(1);
  }
  ball(s, journal, "ball", {3, 4, 0});  // the head's top is at y = 2.25
  s.frames(60 * 2);
  EXPECT_NEAR(s.engine.find("ball")->position().y, 2.75f, 0.02f);
  EXPECT_EQ(journal, (std::vector<std::string>{"head contact ball", "ball contact head"}));

  journal.clear();
  SceneObject& zone = s.at("zone", {-5, 1.5f, 0});
  zone.add<BoxCollider>(Vec3{1, 1, 1}).set_trigger(true);
  zone.add<RigidBody>(1.0f).set_kinematic(true);
  zone.add<Journal>(journal);
  s.frames(1);
  zone.set_position({3, 1.5f, 0});  // up to the head's middle, below the ball
  s.frames(2);
  EXPECT_EQ(journal, (std::vector<std::string>{"head trigger zone", "zone trigger head"}));
}

TEST(PhysicsWorldSteps, FixedStepsCarryTheRemainderAndAreBoundedPerFrame) {
  Scene s;
  s.physics.step(kDt / 2);
  EXPECT_EQ(s.physics.step_count(), 0u);
  s.physics.step(kDt / 2);
  EXPECT_EQ(s.physics.step_count(), 1u);
  s.physics.step(2.5f * kDt);
  EXPECT_EQ(s.physics.step_count(), 3u);
  EXPECT_NEAR(s.physics.time_left_over(), kDt / 2, 1e-5f);
  s.physics.step(1.0f);  // 60 steps due, 20 run, the rest dropped
  EXPECT_EQ(s.physics.step_count(), 23u);
  EXPECT_LT(s.physics.time_left_over(), kDt);
  s.physics.step(kNaN);
  s.physics.step(-1);
  EXPECT_EQ(s.physics.step_count(), 23u);
  for (int i = 0; i < 600; ++i) s.physics.step(kDt);  // float sums lose no step
  EXPECT_EQ(s.physics.step_count(), 623u);
}

TEST(PhysicsRefusals, BadSizesAndPositionsAreRefusedWithAReason) {
  test::LogCapture log;
  Scene s;
  struct Case {
    const char* name;
    std::function<Collider&(SceneObject&)> make;
  };
  const Case cases[] = {
      {"flat box", [](SceneObject& o) -> Collider& { return o.add<BoxCollider>(Vec3{0, 1, 1}); }},
      {"inside-out box", [](SceneObject& o) -> Collider& { return o.add<BoxCollider>(Vec3{1, -1, 1}); }},
      {"box of NaN", [](SceneObject& o) -> Collider& { return o.add<BoxCollider>(Vec3{1, 1, kNaN}); }},
      {"no ball", [](SceneObject& o) -> Collider& { return o.add<SphereCollider>(0.0f); }},
      {"thin capsule", [](SceneObject& o) -> Collider& { return o.add<CapsuleCollider>(-0.1f, 2.0f); }},
      {"flat mesh", [](SceneObject& o) -> Collider& {
         return o.add<MeshCollider>(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, std::vector<uint32_t>{0, 1, 2});
       }},
      {"broken mesh", [](SceneObject& o) -> Collider& {
         return o.add<MeshCollider>(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}}, std::vector<uint32_t>{0, 1, 7});
       }},
  };
  for (const Case& c : cases) {
    int before = log.count(LogLevel::Error, "refused");
    Collider& collider = c.make(s.at(c.name, {0, 0, 0}));
    EXPECT_FALSE(collider.in_world()) << c.name;
    EXPECT_EQ(log.count(LogLevel::Error, "refused"), before + 1) << c.name << "\n" << log.all();
    EXPECT_EQ(log.count(LogLevel::Error, c.name), 1) << c.name;  // names its object
  }
  SceneObject& lost = s.at("lost", {kNaN, 0, 0});
  EXPECT_FALSE(lost.add<SphereCollider>(1.0f).in_world());
  EXPECT_TRUE(log.contains("not a number"));
  EXPECT_EQ(s.physics.collider_count(), 0);

  // A live collider keeps its size when a bad one is asked for, and its place when its object's
  // position stops being a number.
  SceneObject& wall = s.at("wall", {0, 0, 5});
  BoxCollider& box = wall.add<BoxCollider>(Vec3{2, 2, 2});
  EXPECT_FALSE(box.set_size({2, 0, 2}));
  EXPECT_EQ(box.size(), (Vec3{2, 2, 2}));
  wall.set_position({kNaN, 0, 5});
  s.frames(3);
  EXPECT_NEAR(distance_of(s.physics.ray_cast({0, 0, 0}, {0, 0, 1})), 4, 1e-3f);
  EXPECT_EQ(log.count("wall: position (nan"), 1);
  RigidBody& massless = wall.add<RigidBody>(0.0f);
  EXPECT_TRUE(log.contains("wall: mass 0 kg must be above 0: refused"));
  EXPECT_EQ(box.attached_body(), nullptr);  // the wall stays static
  EXPECT_FALSE(massless.set_mass(-1));
  EXPECT_FALSE(s.physics.ray_cast({0, 0, 0}, {0, 0, 0}));
  EXPECT_FALSE(s.physics.ray_cast({kNaN, 0, 0}, {0, 0, 1}));
  EXPECT_TRUE(s.physics.overlap_sphere({0, 0, 5}, -1).empty());
}

TEST(PhysicsWorldLife, ComponentsLeaveTheWorldWhenRemovedOrTheirObjectIsDestroyed) {
  std::vector<std::string> journal;
  Scene s;
  ground(s, journal);
  SceneObject& b = ball(s, journal, "ball", {0, 0.5f, 0});
  EXPECT_EQ(s.physics.collider_count(), 2);
  b.remove(*b.get<RigidBody>());  // now a static ball
  EXPECT_EQ(b.get<Collider>()->attached_body(), nullptr);
  s.frames(30);
  EXPECT_NEAR(b.position().y, 0.5f, 1e-6f);
  b.destroy();
  s.frames(1);
  EXPECT_EQ(s.physics.collider_count(), 1);
  EXPECT_FALSE(s.physics.ray_cast({0, 0.5f, -5}, {0, 0, 1}));
  EXPECT_EQ(PhysicsWorld::of(s.engine), &s.physics);
}

}  // namespace
