// Tests of the clip animator: clips played by name, one at a time, with their speeds and wrap
// modes, and clip events sent as messages to the animator's object once per pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "support/engine_fixture.h"

namespace ud {
namespace {

AnimationChannel slide(int node, std::vector<float> times, std::vector<Vec3> values) {
  AnimationChannel c;
  c.node = node;
  c.path = ChannelPath::Translation;
  c.interpolation = Interpolation::Linear;
  c.times = std::move(times);
  c.vectors = std::move(values);
  return c;
}

// A gun: Body with Slide below it.
//   Fire   (1 s)  Slide goes back (0,0,0) -> (0,0,-1) over 0..1 s.
//   Idle   (2 s)  Body rises (0,0,0) -> (0,2,0) over 0..2 s.
//   Pose   (0 s)  Slide held at (5,0,0): one key.
std::shared_ptr<const Model> gun() {
  auto m = std::make_shared<Model>();
  m->name = "gun";
  m->nodes.resize(2);
  m->nodes[0].name = "Body";
  m->nodes[0].children = {1};
  m->nodes[1].name = "Slide";
  m->nodes[1].parent = 0;
  m->roots = {0};
  m->clips.push_back({"Fire", {slide(1, {0, 1}, {{0, 0, 0}, {0, 0, -1}})}});
  m->clips.push_back({"Idle", {slide(0, {0, 2}, {{0, 0, 0}, {0, 2, 0}})}});
  m->clips.push_back({"Pose", {slide(1, {0}, {{5, 0, 0}})}});
  return m;
}

void expect_near(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Writes down every "Mark" message it receives, as the sound and particle events would play.
struct Marks : Component {
  std::vector<std::string> got;
  Marks() {
    handle("Mark", [this](const std::string& a) { got.push_back(a); });
  }
};

struct Gun : ::testing::Test {
  Engine engine;
  SceneObject& top = instantiate_model(engine, gun());
  SceneObject& body = *top.find_child("Body");
  SceneObject& slider = *top.find_child("Body/Slide");
  ClipAnimator& anim = top.add<ClipAnimator>();
  Marks& marks = top.add<Marks>();
};

TEST_F(Gun, PlayingOneClipStopsTheOtherAndAOnceClipEndsAtItsEnd) {
  EXPECT_FALSE(anim.is_playing());
  EXPECT_FLOAT_EQ(anim.length("Fire"), 1);
  EXPECT_FLOAT_EQ(anim.length("Idle"), 2);
  EXPECT_EQ(anim.wrap("Fire"), ClipWrap::Once);

  ASSERT_TRUE(anim.play("Idle"));
  animate(engine, 0.5f);
  expect_near(body.local_position(), {0, 0.5f, 0});
  ASSERT_TRUE(anim.play("Fire"));
  EXPECT_TRUE(anim.is_playing("Fire"));
  EXPECT_FALSE(anim.is_playing("Idle"));
  EXPECT_EQ(anim.current_clip(), "Fire");
  animate(engine, 0.25f);
  expect_near(slider.local_position(), {0, 0, -0.25f});
  expect_near(body.local_position(), {0, 0.5f, 0});  // Idle no longer moves it
  EXPECT_FLOAT_EQ(anim.time("Fire"), 0.25f);
  EXPECT_FLOAT_EQ(anim.time("Idle"), 0);

  // Played again while it plays: from its start.
  anim.play("Fire");
  EXPECT_FLOAT_EQ(anim.time("Fire"), 0);
  animate(engine, 0.5f);
  expect_near(slider.local_position(), {0, 0, -0.5f});
  animate(engine, 0.4f);
  EXPECT_TRUE(anim.is_playing());
  animate(engine, 0.2f);  // past its end: it stops on its last pose
  EXPECT_FALSE(anim.is_playing());
  EXPECT_FALSE(anim.is_playing("Fire"));
  EXPECT_EQ(anim.current_clip(), "");
  expect_near(slider.local_position(), {0, 0, -1});

  anim.play("Idle");
  animate(engine, 1);
  anim.stop("Fire");  // not the one playing
  EXPECT_TRUE(anim.is_playing("Idle"));
  anim.stop();
  EXPECT_FALSE(anim.is_playing());
  animate(engine, 1);
  expect_near(body.local_position(), {0, 1, 0});  // stopped: the pose stays

  // A one-key clip poses once and ends in its first step.
  anim.play("Pose");
  animate(engine, 0);
  expect_near(slider.local_position(), {5, 0, 0});
  EXPECT_FALSE(anim.is_playing());
}

TEST_F(Gun, AnUnknownClipIsLoggedOnceAndChangesNothing) {
  anim.play("Idle");
  test::LogCapture log;
  EXPECT_FALSE(anim.play("Reload_4"));
  EXPECT_FALSE(anim.play("Reload_4"));
  anim.set_speed("Reload_4", 3);
  anim.add_event("Reload_4", 0, "Mark");
  EXPECT_EQ(log.count(LogLevel::Error, "no clip \"Reload_4\""), 1);
  EXPECT_TRUE(anim.is_playing("Idle"));
  EXPECT_FALSE(anim.has_clip("Reload_4"));
  EXPECT_EQ(anim.length("Reload_4"), 0);
}

TEST_F(Gun, SpeedScalesTheClipsTimeAndMayChangeWhileItPlays) {
  anim.set_speed("Fire", 2);
  EXPECT_FLOAT_EQ(anim.speed("Fire"), 2);
  EXPECT_FLOAT_EQ(anim.speed("Idle"), 1);
  EXPECT_FLOAT_EQ(anim.length("Fire"), 1);  // the length stays clip seconds
  anim.play("Fire");
  animate(engine, 0.25f);
  expect_near(slider.local_position(), {0, 0, -0.5f});
  anim.set_speed("Fire", 0);  // held where it is, still playing
  animate(engine, 5);
  EXPECT_TRUE(anim.is_playing("Fire"));
  expect_near(slider.local_position(), {0, 0, -0.5f});
  anim.set_speed("Fire", -1);
  EXPECT_EQ(anim.speed("Fire"), 0);
  anim.set_speed("Fire", 1);  // goes on from there, no jump
  animate(engine, 0.25f);
  expect_near(slider.local_position(), {0, 0, -0.75f});
  EXPECT_FLOAT_EQ(anim.normalized_time("Fire"), 0.75f);
  animate(engine, 0.25f);
  EXPECT_FALSE(anim.is_playing());
}

TEST_F(Gun, ALoopClipWrapsAndCountsItsPasses) {
  anim.set_wrap("Idle", ClipWrap::Loop);
  anim.play("Idle");
  animate(engine, 2);
  animate(engine, 2.5f);
  EXPECT_TRUE(anim.is_playing("Idle"));
  expect_near(body.local_position(), {0, 0.5f, 0});
  EXPECT_FLOAT_EQ(anim.time("Idle"), 0.5f);
  EXPECT_FLOAT_EQ(anim.normalized_time("Idle"), 2.25f);
}

TEST_F(Gun, EventsFireOncePerPassInTimeOrderAndALongStepSkipsNone) {
  // Added out of order; the two at 0.5 keep the order they were added in.
  anim.add_event("Fire", 1, "Mark", "end");
  anim.add_event("Fire", 0.5f, "Mark", "half");
  anim.add_event("Fire", 0, "Mark", "start");
  anim.add_event("Fire", 0.5f, "Mark", "half again");
  anim.play("Fire");
  animate(engine, 0);
  EXPECT_EQ(marks.got, (std::vector<std::string>{"start"}));
  animate(engine, 0.5f);
  animate(engine, 0.25f);
  animate(engine, 0.25f);
  animate(engine, 0.25f);
  EXPECT_EQ(marks.got, (std::vector<std::string>{"start", "half", "half again", "end"}));

  // One long step over the whole clip sends every event once, in order.
  marks.got.clear();
  anim.play("Fire");
  animate(engine, 3);
  EXPECT_EQ(marks.got, (std::vector<std::string>{"start", "half", "half again", "end"}));

  // Looping, a step ending on the clip's end sends the end of one pass and the start of the
  // next; one jumping over passes sends every pass's events.
  marks.got.clear();
  anim.set_wrap("Fire", ClipWrap::Loop);
  anim.play("Fire");
  animate(engine, 0.375f);
  animate(engine, 0.625f);
  EXPECT_EQ(marks.got, (std::vector<std::string>{"start", "half", "half again", "end", "start"}));
  marks.got.clear();
  animate(engine, 1.625f);
  EXPECT_EQ(marks.got, (std::vector<std::string>{"half", "half again", "end", "start", "half", "half again"}));
  animate(engine, 0);
  EXPECT_EQ(marks.got.size(), 6u);

  // An event out of the clip's range is logged and kept at its end.
  test::LogCapture log;
  anim.add_event("Idle", 7, "Mark", "late");
  EXPECT_EQ(log.count(LogLevel::Warning, "outside clip \"Idle\""), 1);
  marks.got.clear();
  anim.play("Idle");
  animate(engine, 2);
  EXPECT_EQ(marks.got, (std::vector<std::string>{"late"}));
}

// Plays another clip from the message it receives.
struct Switcher : Component {
  ClipAnimator* anim = nullptr;
  int heard = 0;
  Switcher() {
    handle("Next", [this](const std::string& clip) {
      ++heard;
      anim->play(clip);
    });
  }
};

TEST_F(Gun, EventsReachTheObjectInTheFramesAnimationStepAndAHandlerMayPlayAnotherClip) {
  auto& switcher = top.add<Switcher>();
  switcher.anim = &anim;
  anim.add_event("Fire", 0.25f, "Mark", "shell");
  anim.add_event("Fire", 1, "Next", "Idle");
  anim.add_event("Fire", 1, "Mark", "never");  // the play before it ends the step's events
  anim.play("Fire");
  engine.step(0.2f);
  EXPECT_TRUE(marks.got.empty());
  engine.step(0.2f);
  EXPECT_EQ(marks.got, (std::vector<std::string>{"shell"}));
  engine.step(1.0f / 3);
  engine.step(1.0f / 3);
  EXPECT_EQ(switcher.heard, 1);
  EXPECT_TRUE(anim.is_playing("Idle"));
  EXPECT_EQ(marks.got, (std::vector<std::string>{"shell"}));
  engine.step(0.25f);
  EXPECT_NEAR(body.local_position().y, 0.25f, 1e-4f);

  // Hidden, it stands still; shown again, it goes on.
  top.set_active(false);
  engine.step(0.25f);
  top.set_active(true);
  engine.step(0.25f);
  EXPECT_NEAR(anim.time("Idle"), 0.5f, 1e-4f);
}

TEST(ClipAnimatorModel, AGivenModelOrOneAddedLaterIsFound) {
  Engine engine;
  SceneObject& plain = engine.create("plain");
  auto& given = plain.add<ClipAnimator>(gun());
  EXPECT_TRUE(given.has_clip("Fire"));

  // The animator before the model instance on its object: the clips come at first use.
  SceneObject& later = engine.create("later");
  auto& anim = later.add<ClipAnimator>();
  SceneObject& model = instantiate_model(engine, *gun(), &later);
  later.add<ModelInstance>().model = gun();
  ASSERT_TRUE(anim.play("Fire"));
  animate(engine, 0.5f);
  expect_near(model.find_child("Body")->find_child("Slide")->local_position(), {0, 0, -0.5f});
}

}  // namespace
}  // namespace ud
