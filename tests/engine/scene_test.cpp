// The scene core: life-cycle hooks, hierarchy and placement, builds, destroys, scenes, messages.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

// Writes every hook it receives into a shared journal, prefixed with its name.
class Recorder : public Component {
 public:
  Recorder(std::vector<std::string>& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  std::function<void(Recorder&)> on_tick;

 protected:
  void on_create() override { journal_.push_back(name_ + ":create"); }
  void on_enable() override { journal_.push_back(name_ + ":enable"); }
  void on_first_tick() override { journal_.push_back(name_ + ":first"); }
  void tick() override {
    journal_.push_back(name_ + ":tick");
    // Runs after the tick entry is written, so anything the callback sets off is journalled after
    // this component's own tick.
    if (on_tick) on_tick(*this);
  }
  void late_tick() override { journal_.push_back(name_ + ":late"); }
  void on_disable() override { journal_.push_back(name_ + ":disable"); }
  void on_destroy() override { journal_.push_back(name_ + ":destroy"); }

 private:
  // Locals die in reverse order, so a test has to declare its journal before its Engine, or hooks
  // run at teardown would write through a dangling reference.
  std::vector<std::string>& journal_;
  std::string name_;
};

using Journal = std::vector<std::string>;

TEST(LifeCycle, HooksRunInOrderThroughCreateEnableTickHideShowDestroy) {
  Journal j;  // outlives the engine, which tells its components at the end
  Engine engine;
  SceneObject& o = engine.create("o");
  o.add<Recorder>(j, "a");
  engine.step(1.0f / 60);
  o.set_active(false);
  engine.step(1.0f / 60);  // hidden: no tick
  o.set_active(true);
  engine.step(1.0f / 60);
  o.destroy();
  engine.step(1.0f / 60);
  // The second enable has no a:first after it: the first-tick hook runs once in a component's
  // life, not once per enable. The hidden frame leaves nothing between a:disable and a:enable, and
  // destroying an enabled component disables it first.
  EXPECT_EQ(j, (Journal{"a:create", "a:enable", "a:first", "a:tick", "a:late", "a:disable", "a:enable",
                        "a:tick", "a:late", "a:disable", "a:destroy"}));
}

TEST(LifeCycle, ComponentAddedDuringTickStartsNextFrameAndDestroyDuringWalkIsSafe) {
  Journal j;  // outlives the engine, which tells its components at the end
  Engine engine;
  SceneObject& first = engine.create("first");
  SceneObject& second = engine.create("second");
  auto& a = first.add<Recorder>(j, "a");
  second.add<Recorder>(j, "b");
  int frame = 0;
  a.on_tick = [&](Recorder& self) {
    if (++frame == 1) {
      self.object().add<Recorder>(j, "c");  // created now, ticks from the next frame
      second.destroy();                     // still walked over this frame: no tick for it
    }
  };
  engine.step(1.0f / 60);
  engine.step(1.0f / 60);
  // Adding runs create and enable at once, and destroy() runs disable at once, which is why all
  // three stand between a:tick and a:late. b:destroy comes after the late ticks, when the frame
  // sweeps its destroyed objects. c gets no late tick in frame 1 either, as it has not ticked yet.
  EXPECT_EQ(j, (Journal{"a:create", "a:enable", "b:create", "b:enable",
                        // frame 1
                        "a:first", "a:tick", "c:create", "c:enable", "b:disable", "a:late", "b:destroy",
                        // frame 2
                        "a:tick", "c:first", "c:tick", "a:late", "c:late"}))
      << ::testing::PrintToString(j);
  EXPECT_EQ(engine.find("second"), nullptr);
}

// Each overrides one frame hook alone; the walks must still reach it, in creation order.
class FirstOnly : public Component {
 public:
  explicit FirstOnly(Journal& j) : j_(j) {}

 protected:
  void on_first_tick() override { j_.push_back("first-only:first"); }

 private:
  Journal& j_;
};
class LateOnly : public Component {
 public:
  LateOnly(Journal& j, std::string name) : j_(j), name_(std::move(name)) {}

 protected:
  void late_tick() override { j_.push_back(name_ + ":late"); }

 private:
  Journal& j_;
  std::string name_;
};

TEST(LifeCycle, ComponentsOverridingOneFrameHookGetItInCreationOrderBesidePlainOnes) {
  Journal j;  // outlives the engine, which tells its components at the end
  Engine engine;
  SceneObject& o = engine.create("o");
  o.add<Component>();
  o.add<LateOnly>(j, "x");
  auto& r = o.add<Recorder>(j, "r");
  o.add<Component>();
  o.add<FirstOnly>(j);
  int frame = 0;
  // Added during the walk: its first late tick waits for the next frame's tick walk.
  r.on_tick = [&](Recorder& self) {
    if (++frame == 1) self.object().add<LateOnly>(j, "y");
  };
  engine.step(1.0f / 60);
  engine.step(1.0f / 60);
  // first-only:first follows r:tick, so a component gets its first hook at its own turn in the
  // walk and not in a pass before all ticks.
  EXPECT_EQ(j, (Journal{"r:create", "r:enable",
                        // frame 1
                        "r:first", "r:tick", "first-only:first", "x:late", "r:late",
                        // frame 2
                        "r:tick", "x:late", "r:late", "y:late"}))
      << ::testing::PrintToString(j);
}

TEST(LifeCycle, BuildRunsCreationAfterConfigurationAndEnableAfterAllCreations) {
  Journal j;  // outlives the engine, which tells its components at the end
  Engine engine;
  {
    // While a Build is open the hooks wait; they run when it goes out of scope at the closing
    // brace.
    Engine::Build build(engine);
    SceneObject& root = engine.create("root");
    root.add<Recorder>(j, "root");
    SceneObject& child = engine.create("child", &root);
    child.add<Recorder>(j, "child");
    SceneObject& hidden = engine.create("hidden", &root);
    hidden.set_active(false);
    hidden.add<Recorder>(j, "hidden");
    EXPECT_TRUE(j.empty());
  }
  // The hidden object is created with the others but not enabled, because it was made inactive
  // before the build closed.
  EXPECT_EQ(j, (Journal{"root:create", "child:create", "hidden:create", "root:enable", "child:enable"}));
}

TEST(LifeCycle, DisabledComponentDoesNotTickButObjectStaysLive) {
  Journal j;  // outlives the engine, which tells its components at the end
  Engine engine;
  SceneObject& o = engine.create("o");
  auto& r = o.add<Recorder>(j, "a");
  // Adding has already run create and enable, so this call gives the disable entry, and the step
  // after it adds neither a first tick nor a tick.
  r.set_enabled(false);
  engine.step(1.0f / 60);
  EXPECT_TRUE(o.live());
  EXPECT_EQ(j, (Journal{"a:create", "a:enable", "a:disable"}));
}

TEST(Hierarchy, ParentingKeepsWorldPlacementAndLivenessFollowsParents) {
  Engine engine;
  SceneObject& parent = engine.create("parent");
  parent.set_local_position({10, 0, 0});
  parent.set_local_euler({0, 90, 0});
  parent.set_local_scale({2, 2, 2});
  SceneObject& child = engine.create("child");
  // Placed in the world before it has a parent; set_parent must then work out a new local
  // placement that leaves it there.
  child.set_local_position({10, 0, 5});
  child.set_parent(&parent);
  Vec3 p = child.position();
  EXPECT_NEAR(p.x, 10, 1e-4);
  EXPECT_NEAR(p.z, 5, 1e-4);
  // The parent's scale of 2 is cancelled by a local scale of 0.5. It also halves the offset, so 5
  // units of world z become -2.5 of local x.
  EXPECT_NEAR(child.world_scale().x, 1, 1e-5);
  // Under a yawed parent the local position is turned back: world +z is the parent's -x.
  EXPECT_NEAR(child.local_position().x, -2.5f, 1e-4);

  parent.set_active(false);
  EXPECT_FALSE(child.live());
  // active_self is the object's own switch, which the parent does not touch; live also needs the
  // parent to be active.
  EXPECT_TRUE(child.active_self());
  child.set_parent(nullptr);  // detached: live again, same place
  EXPECT_TRUE(child.live());
  EXPECT_NEAR(child.position().z, 5, 1e-4);

  // Under a parent destroyed this frame it would hang from freed memory after the sweep.
  test::LogCapture log;
  parent.destroy();
  // destroy() marks the parent at once, while the object itself stays until the sweep in step. So
  // set_parent can still refuse it and log one error, and the child, detached above, is not taken
  // along.
  child.set_parent(&parent);
  EXPECT_EQ(log.count(LogLevel::Error, "which is destroyed"), 1);
  engine.step(1.0f / 60);
  EXPECT_EQ(child.parent(), nullptr);
  EXPECT_TRUE(child.live());
}

TEST(Hierarchy, SiblingOrderFindAndRename) {
  Engine engine;
  SceneObject& root = engine.create("root");
  SceneObject& a = engine.create("a", &root);
  SceneObject& b = engine.create("b", &root);
  engine.create("c", &b);
  a.set_last_sibling();
  EXPECT_EQ(root.children().front(), &b);
  EXPECT_EQ(a.sibling_index(), 1);
  a.set_first_sibling();
  EXPECT_EQ(a.sibling_index(), 0);
  // find_child takes a path from this object, one direct child per part, so "c" alone finds
  // nothing under root. find_descendant looks below the direct children too.
  EXPECT_EQ(root.find_child("b/c")->name(), "c");
  EXPECT_EQ(root.find_descendant("c"), root.find_child("b/c"));
  EXPECT_EQ(root.find_child("c"), nullptr);
  b.set_name("renamed");
  EXPECT_EQ(engine.find("b"), nullptr);
  EXPECT_EQ(engine.find("renamed"), &b);
  // front() is a pointer, so front()[0] is the object c itself, b's own child. The refused call
  // leaves b under root.
  b.set_parent(&b.children().front()[0]);  // refused: would make a cycle
  EXPECT_EQ(b.parent(), &root);

  // Taking siblings out of the middle keeps the order of the rest (drawing order).
  SceneObject& list = engine.create("list");
  std::vector<SceneObject*> made;
  for (int i = 0; i < 6; ++i) made.push_back(&engine.create("n" + std::to_string(i), &list));
  made[1]->destroy();
  made[4]->destroy();
  made[0]->set_parent(&root);
  // After the sweep in this step made[1] and made[4] dangle, so the checks below use made[0] and
  // made[5] alone.
  engine.step(1.0f / 60);
  std::vector<std::string> left;
  for (SceneObject* c : list.children()) left.push_back(c->name());
  EXPECT_EQ(left, (std::vector<std::string>{"n2", "n3", "n5"}));
  EXPECT_EQ(list.children().size(), 3u);
  // With n0, n1 and n4 gone, n5 moves from index 5 to 2, and its own sibling_index has to agree
  // with its place in the list.
  EXPECT_EQ(list.children()[2], made[5]);
  EXPECT_EQ(made[5]->sibling_index(), 2);
  EXPECT_EQ(root.children().back(), made[0]);
}

// The placement of a point under a chain of parents, worked out the long way: each parent's
// local placement applied in turn, from the object up.
Vec3 nested_point(const SceneObject& o, Vec3 p) {
  // Uses local values alone, so a wrong cached world placement cannot hide in the result. With p
  // at zero, a child at (0, 0, 2) under a parent at (0, 1, 0) gives (0, 0, 2), then (0, 1, 2).
  for (const SceneObject* at = &o; at; at = at->parent())
    p = at->local_position() + at->local_rotation() * Vec3::scale(at->local_scale(), p);
  return p;
}

void expect_near(Vec3 a, Vec3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

TEST(Placement, AWorldPositionReadAfterMovingAGrandparentIsTheNewOne) {
  Engine engine;
  SceneObject& grandparent = engine.create("grandparent");
  SceneObject& parent = engine.create("parent", &grandparent);
  SceneObject& child = engine.create("child", &parent);
  parent.set_local_position({0, 1, 0});
  child.set_local_position({0, 0, 2});
  // This first read fills the cache; without it the next check could not catch a move that fails
  // to make the old value stale.
  expect_near(child.position(), {0, 1, 2}, "cached once read");

  grandparent.set_local_position({10, 0, 0});
  expect_near(child.position(), {10, 1, 2}, "after the grandparent moved");
  grandparent.set_local_euler({0, 90, 0});  // a yaw turns +z to +x
  // Relative to the grandparent the child is at (0, 1, 2); the yaw makes that (2, 1, 0), and
  // adding (10, 0, 0) gives (12, 1, 0).
  expect_near(child.position(), {12, 1, 0}, "after it turned");
  expect_near(child.forward(), {1, 0, 0}, "the child's direction turned too");
  expect_near(child.transform_direction({0, 0, 2}), {2, 0, 0}, "a direction turns, is not moved");
  // A non-uniform scale above a turned object shears it: the cache keeps what the chain gives.
  grandparent.set_local_scale({1, 3, 1});
  parent.set_local_euler({0, 0, 45});
  child.set_local_position({1, 1, 2});
  expect_near(child.position(), nested_point(child, {}), "under a sheared parent");
  expect_near(child.transform_point({1, 2, 3}), nested_point(child, {1, 2, 3}), "a local point");
  // A position, a rotation and a scale per axis cannot describe a shear, so the way back has to
  // undo the whole chain.
  expect_near(child.inverse_transform_point(child.transform_point({1, 2, 3})), {1, 2, 3}, "and back");
  // The 3 is the product 3 * 1 * 1 of the local scales; measured along the child's sheared y axis
  // it would be about 2.24.
  EXPECT_NEAR(child.world_scale().y, 3, 1e-5);

  SceneObject& other = engine.create("other");
  other.set_local_position({0, 5, 0});
  child.set_parent(&other);  // keeps its world placement, then follows its new parent
  // Read after the change of parent. The new parent then goes from y 5 to y 6, which is the 1
  // added in the check.
  Vec3 kept = child.position();
  other.set_local_position({0, 6, 0});
  expect_near(child.position(), kept + Vec3{0, 1, 0}, "follows the new parent");
  // The old grandparent jumps 60 units in x; a child still tied to its former chain would go with
  // it.
  grandparent.set_local_position({-50, 0, 0});
  expect_near(child.position(), kept + Vec3{0, 1, 0}, "and no longer the old one");
}

TEST(Placement, APeekedPositionIsTheKeptOneToTheBitWhateverIsStaleOnTheWay) {
  Engine engine;
  SceneObject& top = engine.create("top");
  SceneObject& mid = engine.create("mid", &top);
  SceneObject& tip = engine.create("tip", &mid);
  top.set_local_position({3, -1, 7});
  top.set_local_euler({10, 200, -30});
  mid.set_local_position({0.3f, 1.7f, -0.2f});
  mid.set_local_scale({1.5f, 0.5f, 2});
  mid.set_local_euler({-45, 12, 80});
  tip.set_local_position({0.1f, 0.9f, 0.4f});
  // Compares without a tolerance, so peek_position and position must come to the same rounding.
  // The uneven angles and scales above make a different order of arithmetic likely to show.
  auto same = [](Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  // Stale all the way, then only below a kept one, then kept itself.
  const Vec3 peeked = tip.peek_position();
  (void)top.position();
  const Vec3 below_kept = tip.peek_position();
  // Comes after the two peeks because position() keeps what it works out; called earlier, it would
  // leave nothing stale for them.
  const Vec3 kept = tip.position();
  EXPECT_TRUE(same(peeked, kept));
  EXPECT_TRUE(same(below_kept, kept));
  EXPECT_TRUE(same(tip.peek_position(), kept));
  // A peek keeps nothing: a move of the top is seen by the next peek and read alike.
  top.set_local_position({-4, 2, 0});
  mid.set_local_euler({5, 5, 5});
  const Vec3 moved = tip.peek_position();
  // Shows that the moves did change the tip, so the equality after it cannot pass on two old
  // values.
  EXPECT_FALSE(same(moved, kept));
  EXPECT_TRUE(same(moved, tip.position()));
}

TEST(Placement, TheMovedListHoldsWhatMovedSinceThePhysicsStepOnceEach) {
  Engine engine;
  SceneObject& root = engine.create("root");
  SceneObject& limb = engine.create("limb", &root);
  SceneObject& still = engine.create("still");
  auto names = [&] {
    std::vector<std::string> out;
    for (SceneObject* o : engine.moved_objects()) out.push_back(o->name());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"root", "limb", "still"})) << "made: placed";
  engine.step(1.0f / 60);
  // The physics step empties the list, and no tick has moved anything after it.
  EXPECT_TRUE(names().empty());

  struct Mover : Component {
    void tick() override { object().set_local_position(object().local_position() + Vec3{1, 0, 0}); }
  };
  root.add<Mover>();
  root.set_local_position({0, 0, 1});  // before the frame: the frame's physics step takes it
  engine.step(1.0f / 60);
  // The list holds something after the step because ticks run after the frame's physics step. limb
  // did not move by itself but is listed, since its world placement changed with root's.
  EXPECT_EQ(names(), (std::vector<std::string>{"root", "limb"})) << "the tick's move, with the child";
  EXPECT_NEAR(limb.position().x, 1, 1e-6);
  root.set_local_euler({0, 10, 0});
  limb.set_local_position({0, 1, 0});
  // Both were listed by the tick already, and limb now moves twice more, through root's turn and
  // by itself; neither gets a second entry.
  EXPECT_EQ(names().size(), 2u) << "once each";
  limb.destroy();
  // Left out as soon as it is marked, before the sweep in the next step.
  EXPECT_EQ(names(), std::vector<std::string>{"root"}) << "destroyed ones are left out";
  engine.step(1.0f / 60);
  EXPECT_EQ(names(), std::vector<std::string>{"root"});
  EXPECT_FALSE(still.destroyed());
}

TEST(Rotation, EulerAnglesFollowTheEngineConvention) {
  // Positive pitch looks down, positive yaw turns right; angles read back in [0, 360).
  Vec3 f = Quat::euler({30, 0, 0}) * Vec3{0, 0, 1};
  // Forward is +z, so a downward pitch shows as a negative y and a right turn as a positive x.
  EXPECT_LT(f.y, 0);
  f = Quat::euler({0, 30, 0}) * Vec3{0, 0, 1};
  EXPECT_GT(f.x, 0);
  struct Case {
    Vec3 in, out;
  };
  // Negative angles come back with 360 added: -10 as 350, -85 as 275. A yaw of 360 must read as 0;
  // a result just under 360 is nearly the same turn but would fail the check.
  for (Case c : {Case{{-10, 0, 0}, {350, 0, 0}}, Case{{20, -85, 0}, {20, 275, 0}},
                 Case{{10, 45, 30}, {10, 45, 30}}, Case{{0, 360, 0}, {0, 0, 0}}}) {
    Vec3 e = Quat::euler(c.in).to_euler();
    EXPECT_NEAR(e.x, c.out.x, 1e-3);
    EXPECT_NEAR(e.y, c.out.y, 1e-3);
    EXPECT_NEAR(e.z, c.out.z, 1e-3);
  }
}

TEST(Destroy, DelayedDestroyWaitsForGameTime) {
  Engine engine;
  SceneObject& o = engine.create("o");
  engine.create("child", &o);
  o.destroy(0.5f);
  // Set after the destroy call and still counted, as the delay runs on scaled time. At half speed
  // each 1/60 s frame adds 1/120 s, so the 60th reaches 0.5 s.
  engine.set_time_scale(0.5f);
  engine.run_frames(59);  // 0.49 s of game time
  EXPECT_NE(engine.find("o"), nullptr);
  engine.run_frames(1);
  EXPECT_EQ(engine.find("o"), nullptr);
  EXPECT_EQ(engine.find("child"), nullptr);
  EXPECT_EQ(engine.live_object_count(), 0u);
}

TEST(Scenes, KeptAliveObjectSurvivesWhileTheRestIsReplaced) {
  Journal j;  // outlives the engine, which tells its components at the end
  Engine engine;
  // A scene is registered as a list of build functions, here a single one. load_scene has run it
  // by the time it returns, so the object can be looked up without a step.
  engine.register_scene("one", {[&](Engine& e) {
    e.create("kept").add<Recorder>(j, "kept");
    e.create("gone").add<Recorder>(j, "gone");
  }});
  engine.register_scene("two", {[&](Engine& e) { e.create("fresh"); }});
  ASSERT_TRUE(engine.load_scene("one"));
  // Has to come before the second load, which drops the objects of the old scene that are not
  // marked.
  engine.find("kept")->keep_alive();
  ASSERT_TRUE(engine.load_scene("two"));
  engine.step(1.0f / 60);
  EXPECT_NE(engine.find("kept"), nullptr);
  EXPECT_EQ(engine.find("gone"), nullptr);
  EXPECT_NE(engine.find("fresh"), nullptr);
  EXPECT_EQ(engine.scene_name(), "two");
  EXPECT_FALSE(engine.load_scene("three"));
}

TEST(Scenes, AsyncLoadBuildsInStepsAndHoldsAtNineTenthsUntilAllowed) {
  Journal j;  // outlives the engine, which tells its components at the end
  Engine engine;
  auto step = [&](std::string name) {
    // The name is captured by value, as the step runs after this call's argument is gone; the
    // journal is captured by reference so that entries reach the test.
    return [&j, name](Engine& e) { e.create(name).add<Recorder>(j, name); };
  };
  engine.register_scene("old", {step("old")});
  engine.register_scene("new", {step("s1"), step("s2"), step("s3")});
  engine.load_scene("old");
  auto load = engine.load_scene_async("new");
  ASSERT_TRUE(load);
  // Set before the first step, so that the load cannot activate once its last part is built.
  load->allow_activation = false;
  std::vector<float> progress;
  for (int i = 0; i < 5; ++i) {
    engine.step(1.0f / 60);
    progress.push_back(load->progress());
  }
  // One build step runs per frame and the three share the first nine tenths: a third of 0.9 is 0.3
  // after one frame, and 0.9 is reached after three. Frames four and five add nothing while
  // activation is held back.
  EXPECT_NEAR(progress[0], 0.3f, 1e-5);
  EXPECT_NEAR(progress[2], 0.9f, 1e-5);
  EXPECT_NEAR(progress[4], 0.9f, 1e-5);
  EXPECT_FALSE(load->done());
  EXPECT_NE(engine.find("old"), nullptr);
  EXPECT_EQ(engine.find("s1"), nullptr) << "not part of the world before activation";
  // Built objects were created, but are not enabled or ticking yet.
  EXPECT_NE(std::find(j.begin(), j.end(), "s1:create"), j.end());
  EXPECT_EQ(std::find(j.begin(), j.end(), "s1:tick"), j.end());
  load->allow_activation = true;
  // One frame after permission the whole switch is done: the old scene is gone, the new one can be
  // found and progress goes from 0.9 to 1.
  engine.step(1.0f / 60);
  EXPECT_TRUE(load->done());
  EXPECT_FLOAT_EQ(load->progress(), 1);
  EXPECT_EQ(engine.find("old"), nullptr);
  EXPECT_NE(engine.find("s3"), nullptr);
  EXPECT_EQ(engine.scene_name(), "new");
}

TEST(Templates, InstantiateBuildsARegisteredTemplate) {
  Journal j;  // outlives the engine, which tells its components at the end
  Engine engine;
  engine.register_template("100_Common_Prefab/Thing", [&](Engine& e) -> SceneObject& {
    SceneObject& o = e.create("Thing");
    o.add<Recorder>(j, "thing");
    return o;
  });
  SceneObject* parent = &engine.create("parent");
  SceneObject* a = engine.instantiate("100_Common_Prefab/Thing", parent);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->parent(), parent);
  // Both hooks have run before instantiate returns; no step is needed.
  EXPECT_EQ(j, (Journal{"thing:create", "thing:enable"}));
  test::LogCapture log;
  EXPECT_EQ(engine.instantiate("100_Common_Prefab/Missing"), nullptr);
  EXPECT_TRUE(log.contains("100_Common_Prefab/Missing"));
}

TEST(Resources, ReadsTextByPathAndRefusesPathsOutsideTheRoot) {
  Engine engine({UD_SOURCE_DIR "/tests/engine/fixtures", "", 1});
  auto text = engine.read_text("resources/hello");  // found as hello.txt
  ASSERT_TRUE(text) << text.reason();
  EXPECT_EQ(*text, "hello\n");
  EXPECT_FALSE(engine.read_text("resources/absent"));
  EXPECT_FALSE(engine.read_text("../engine/scene_test.cpp"));
  EXPECT_FALSE(engine.read_text("/etc/hostname"));
}

TEST(Messages, AHandlerMayAddHandlersAndComponentsThatHearOnlyTheNextMessage) {
  Engine engine;
  SceneObject& o = engine.create("panel");
  struct Grows : Component {
    int heard = 0;
    Grows() {
      handle("Grow", [this] {
        ++heard;
        handle("Grow", [this] { heard += 10; });
        // If this new component heard the message in progress, its handler would add another, and
        // that one another, without end.
        object().add<Grows>();
      });
    }
  };
  auto& first = o.add<Grows>();
  EXPECT_TRUE(engine.send_message(o, "Grow"));
  // 1 and not 11: the handler added during the message did not hear it.
  EXPECT_EQ(first.heard, 1);
  EXPECT_EQ(o.get_all<Grows>().size(), 2u);
  EXPECT_TRUE(engine.send_message(o, "Grow"));
  // The second message runs the first handler again and the one added last time, 12 in all. The
  // +10 handler added by this message waits in turn; hearing it too would give 22.
  EXPECT_EQ(first.heard, 1 + 1 + 10);
  EXPECT_FALSE(engine.send_message(o, "Gro")) << "names match whole";
}

TEST(Messages, ReachEveryHandlerAndAnUnhandledOneIsLogged) {
  Engine engine;
  SceneObject& o = engine.create("panel");
  struct A : Component {
    std::vector<std::string> got;
    A() {
      handle("Button_Down_Event", [this](const std::string& s) { got.push_back("down " + s); });
      handle("Note_Popup_Button_Event", [this] { got.push_back("yes"); });
    }
  };
  auto& a = o.add<A>();
  auto& b = o.add<A>();
  EXPECT_TRUE(engine.send_message(o, "Button_Down_Event", "OK_Button"));
  EXPECT_TRUE(engine.send_message(o, "Note_Popup_Button_Event"));
  EXPECT_EQ(a.got, (std::vector<std::string>{"down OK_Button", "yes"}));
  // Two components of the same class on one object both get the message; the first to handle it
  // does not use it up.
  EXPECT_EQ(b.got, a.got);
  test::LogCapture log;
  EXPECT_FALSE(engine.send_message(o, "Nobody_Listens", "x"));
  // One unhandled send gives one error line, not one for each component that passed it over.
  EXPECT_EQ(log.count(LogLevel::Error, "Nobody_Listens"), 1);
}

TEST(Random, SeedsAndRanges) {
  struct Case {
    const char* what;
    std::function<void()> check;
  };
  Case cases[] = {
      {"same seed, same numbers",
       [] {
         Random a(42), b(42);
         // An ASSERT returns from the lambda it stands in, so a failure ends this case while the
         // loop below goes on to the next.
         for (int i = 0; i < 100; ++i) ASSERT_EQ(a.range(0, 1000000), b.range(0, 1000000));
       }},
      {"two seeds, different numbers",
       [] {
         Random a(1), b(2);
         int same = 0;
         for (int i = 0; i < 100; ++i) same += a.range(0, 1000000) == b.range(0, 1000000);
         // Two independent draws agree about once in a million, so even one match in 100 is
         // unlikely; the limit leaves a little slack.
         EXPECT_LT(same, 3);
       }},
      {"Random(0, 4) gives 0 to 3, never 4",
       [] {
         Random r(7);
         // Has a slot for the forbidden 4, so that one is counted and reported below; the asserts
         // before seen[v] keep other values from indexing outside the array.
         int seen[5] = {};
         for (int i = 0; i < 1000; ++i) {
           int v = r.range(0, 4);
           ASSERT_GE(v, 0);
           ASSERT_LE(v, 4);
           seen[v]++;
         }
         // An even spread is 1000 / 4 = 250 each; 150 leaves room for chance.
         for (int v = 0; v < 4; ++v) EXPECT_GT(seen[v], 150) << v;
         EXPECT_EQ(seen[4], 0);
       }},
      {"float form stays in [a, b]",
       [] {
         Random r(9);
         // Both start inside the range, so they can reach the limits checked below only through
         // values that were drawn.
         float lo = 1, hi = 0;
         for (int i = 0; i < 10000; ++i) {
           float v = r.range(-2.5f, 3.0f);
           ASSERT_GE(v, -2.5f);
           ASSERT_LE(v, 3.0f);
           lo = std::min(lo, v);
           hi = std::max(hi, v);
         }
         // The range is 5.5 wide, so the outer 0.1 at each end is about 1.8 % of it, some 180 of
         // 10000 draws.
         EXPECT_LT(lo, -2.4f);
         EXPECT_GT(hi, 2.9f);
       }},
      {"empty integer range gives a",
       [] {
         Random r(3);
         // With the upper end left out, 5 to 5 holds no value at all; the lower end is returned
         // instead.
         EXPECT_EQ(r.range(5, 5), 5);
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.check();
  }
}

}  // namespace
