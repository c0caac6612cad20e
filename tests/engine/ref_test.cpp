// References and ids: a reference to something gone comes back empty, whether it was a removed
// component, an object of a replaced scene or an object of an engine that ended, and the game's
// references between objects (the finger's handler, the zombie map) pass over what went.
#include <gtest/gtest.h>

#include <memory>

#include "actors/zombie_script.h"
#include "flow/gameplay_script.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

struct Part : Component {
  int value = 7;
};

TEST(Refs, ARemovedComponentComesBackEmptyAndItsSlotsNextTenantIsNotIt) {
  Engine engine;
  SceneObject& o = engine.create("o");
  Part& part = o.add<Part>();
  Ref<Part> ref(&part);
  Ref<Component> as_base(&part);
  ASSERT_EQ(ref.get(), &part);
  EXPECT_EQ(ref->value, 7);
  Id old_id = part.id();

  o.remove(part);
  EXPECT_FALSE(ref) << "empty from the removal on";
  EXPECT_FALSE(as_base);
  engine.step(1.0f / 60);  // swept: the memory is gone, the reference does not reach it
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(ref.id(), old_id) << "it still says what it referred to";

  // The freed slot is taken again by the next component made; the old reference is not it.
  Part& next = o.add<Part>();
  EXPECT_EQ(next.id().index1, old_id.index1);
  EXPECT_NE(next.id().generation, old_id.generation);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(Ref<Part>(&next).get(), &next);
}

TEST(Refs, AnObjectOfAReplacedSceneComesBackEmpty) {
  Engine engine;
  engine.register_scene("one", {[](Engine& e) { e.create("Zombie").add<Part>(); }});
  engine.register_scene("two", {[](Engine& e) { e.create("Fresh"); }});
  ASSERT_TRUE(engine.load_scene("one"));
  SceneObject* zombie = engine.find("Zombie");
  ASSERT_NE(zombie, nullptr);
  Ref<SceneObject> object(zombie);
  Ref<Part> part(zombie->get<Part>());
  Id id = zombie->id();

  ASSERT_TRUE(engine.load_scene("two"));
  EXPECT_FALSE(object) << "destroyed with its scene, empty at once";
  EXPECT_FALSE(part);
  EXPECT_EQ(engine.find_by_id(id), zombie) << "still there until the end of the frame";
  engine.step(1.0f / 60);
  EXPECT_EQ(object.get(), nullptr);
  EXPECT_EQ(part.get(), nullptr);
  EXPECT_EQ(engine.find_by_id(id), nullptr);
  for (int i = 0; i < 3; ++i) engine.create("Reuse" + std::to_string(i));
  EXPECT_EQ(object.get(), nullptr);
}

TEST(Refs, AnObjectOfAnEarlierEngineComesBackEmpty) {
  Ref<SceneObject> object;
  Ref<Part> part;
  Id id;
  {
    auto first = std::make_unique<Engine>();
    SceneObject& o = first->create("Zombie");
    object = &o;
    part = &o.add<Part>();
    id = o.id();
    ASSERT_TRUE(object && part);
  }
  EXPECT_EQ(object.get(), nullptr) << "the engine ended; its table outlives it, empty";
  EXPECT_EQ(part.get(), nullptr);

  // A new engine hands out the same first slots; neither the references nor the id reach them.
  Engine second;
  SceneObject& o = second.create("Zombie");
  Part& p = o.add<Part>();
  EXPECT_EQ(o.id().index1, id.index1);
  EXPECT_NE(o.id().world, id.world);
  EXPECT_EQ(object.get(), nullptr);
  EXPECT_EQ(part.get(), nullptr);
  EXPECT_EQ(second.find_by_id(id), nullptr);
  EXPECT_EQ(second.find_by_id(o.id()), &o);
  EXPECT_EQ(Ref<Part>(&p).get(), &p);
}

TEST(Refs, FollowTheirTargetWhileItIsThereHiddenOrNot) {
  Engine engine;
  SceneObject& parent = engine.create("parent");
  SceneObject& child = engine.create("child", &parent);
  Ref<SceneObject> ref(&child);
  Ref<SceneObject> copy = ref;
  parent.set_active(false);
  EXPECT_EQ(copy, &child) << "hidden is not gone";
  EXPECT_EQ(engine.find_by_id(Id{}), nullptr) << "the null id names nothing";
  Ref<Part> never(nullptr);
  EXPECT_FALSE(never);
  EXPECT_FALSE(never.id());
  parent.destroy();
  EXPECT_FALSE(copy) << "destroyed with its parent";
}

// A finger that pressed a handler which is then removed: its moves and its release are logged
// and go nowhere (before, they reached the freed component).
struct Held : Component, PointerHandler {
  std::vector<std::string>* got = nullptr;
  void on_pointer_down(const PointerEvent&) override { got->push_back("down"); }
  void on_pointer_drag(const PointerEvent&) override { got->push_back("drag"); }
  void on_pointer_up(const PointerEvent&) override { got->push_back("up"); }
};

TEST(Refs, AFingerWhoseHandlerWasRemovedIsLoggedAndIgnored) {
  Engine engine;
  SceneObject& canvas = engine.create("Canvas");
  canvas.add<Canvas>();
  SceneObject& button = engine.create("button", &canvas);
  auto& r = button.add<UIRect>();
  r.size = {200, 100};
  r.raycast_target = true;
  std::vector<std::string> got;
  Held* held = &button.add<Held>();
  held->got = &got;
  Vec2 at = test::screen_center(button);
  engine.input().push(InputEvent::touch(0, TouchPhase::Began, at));
  engine.step(1.0f / 60);
  ASSERT_EQ(got, std::vector<std::string>{"down"});
  ASSERT_EQ(engine.ui().held_presses().size(), 1u);

  button.remove(*held);
  engine.step(1.0f / 60);  // swept: freed
  test::LogCapture log;
  engine.input().push(InputEvent::touch(0, TouchPhase::Moved, at + Vec2{100, 0}));
  engine.step(1.0f / 60);
  engine.input().push(InputEvent::touch(0, TouchPhase::Ended, at + Vec2{100, 0}));
  engine.step(1.0f / 60);
  EXPECT_EQ(got, std::vector<std::string>{"down"});
  EXPECT_EQ(log.count(LogLevel::Warning, "lost the handler"), 1) << log.all();
  EXPECT_TRUE(engine.ui().held_presses().empty());
}

TEST(Refs, TheZombieMapPassesOverAZombieDestroyedBeforeItRemovedItsEntry) {
  Engine engine;
  SceneObject& operation = engine.create("Operation_Script");
  auto& play = operation.add<GAMEPLAY_Script>();
  play.set_enabled(false);  // its day never starts here: only the map is looked at
  for (int id = 1; id <= 3; ++id) {
    auto& z = engine.create("Zombie" + std::to_string(id)).add<ZOMBIE_Script>();
    z.ID_Count = id;
    play.Zombie_Script[id] = &z;
  }
  engine.find("Zombie2")->destroy();
  engine.step(1.0f / 60);
  EXPECT_FALSE(play.Zombie_Script.at(2));
  EXPECT_TRUE(play.Zombie_Script.at(1) && play.Zombie_Script.at(3));
  play.Zombie_Stop_Init(true);  // the loop skips the gone one
  int left = 0;
  for (auto& [id, zombie] : play.Zombie_Script) left += zombie ? 1 : 0;
  EXPECT_EQ(left, 2);
}

}  // namespace
