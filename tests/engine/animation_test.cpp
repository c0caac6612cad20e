// Tests of node animation: clip sampling, the state animator posing a model's nodes (and what
// hangs below them), looping and held states, restarts, state hooks, ids, and frozen time.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "support/engine_fixture.h"

namespace ud {
namespace {

// Builds a two-node model by hand, small enough that every expected pose can be worked out on
// paper, and checks sampling, playback and state hooks against it. The channel helpers feed the
// toy model, the fixture instantiates it and adds its three clips as states, and the tests then
// play a state and call animate with a chosen time step. Stepping the animators directly keeps the
// times exact; whole engine frames are run only where destruction or frozen time matters. States
// are played by the hash of their name, and a pose changes only at the next animate call, not at
// play.
AnimationChannel vectors(int node, ChannelPath path, Interpolation how, std::vector<float> times, std::vector<Vec3> values) {
  AnimationChannel c;
  c.node = node;
  c.path = path;
  c.interpolation = how;
  c.times = std::move(times);
  c.vectors = std::move(values);
  return c;
}

// Rotation keys live in their own list of quaternions, so the path is fixed here, while the vector
// helper has to be told whether its keys move or scale the node.
AnimationChannel rotations(int node, Interpolation how, std::vector<float> times, std::vector<Quat> values) {
  AnimationChannel c;
  c.node = node;
  c.path = ChannelPath::Rotation;
  c.interpolation = how;
  c.times = std::move(times);
  c.rotations = std::move(values);
  return c;
}

Quat yaw(float degrees) { return Quat::angle_axis(degrees, {0, 1, 0}); }

void expect_near(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}
// q and -q are the same turn.
void expect_same_turn(Quat a, Quat b) {
  // For unit quaternions the dot product is the cosine of half the angle between the two turns,
  // and the absolute value makes q and -q agree. Turns 120 degrees apart give 0.5; the tolerance
  // lets through about half a degree.
  EXPECT_NEAR(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f, 1e-5f)
      << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " " << b.y << " " << b.z << " " << b.w;
}

// A body "toy": Hips (root) with Arm below it at (0, 1, 0).
//   walk1   (2 s)  Hips moves LINEAR (0,0,0) -> (1,0,0) -> (1,2,0) at 0, 1, 2 s; Arm turns 0 -> 90
//                  degrees about y over 0..2 s.
//   attack1 (1 s)  Hips moves STEP (0,0,0), (0,5,0), (0,9,0) at 0, 0.5, 1 s.
//   die1    (1 s)  Hips grows LINEAR from scale 1 to 2.
std::shared_ptr<const Model> toy() {
  auto m = std::make_shared<Model>();
  m->name = "toy";
  m->nodes.resize(2);
  m->nodes[0].name = "Hips";
  // The link is stored on both sides: the child index here and the parent index on the arm have to
  // agree.
  m->nodes[0].children = {1};
  m->nodes[1].name = "Arm";
  m->nodes[1].parent = 0;
  m->nodes[1].translation = {0, 1, 0};
  m->roots = {0};
  using enum ChannelPath;
  using enum Interpolation;
  m->clips.push_back({"walk1",
                      {vectors(0, Translation, Linear, {0, 1, 2}, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}),
                       rotations(1, Linear, {0, 2}, {yaw(0), yaw(90)})}});
  m->clips.push_back({"attack1", {vectors(0, Translation, Step, {0, 0.5f, 1}, {{0, 0, 0}, {0, 5, 0}, {0, 9, 0}})}});
  m->clips.push_back({"die1", {vectors(0, Scale, Linear, {0, 1}, {{1, 1, 1}, {2, 2, 2}})}});
  return m;
}

// The ids come from the names alone, so they can be computed before any animator exists; add_state
// returns the same values.
const int kWalk = StateAnimator::string_to_hash("walk1");
const int kAttack = StateAnimator::string_to_hash("attack1");
const int kDie = StateAnimator::string_to_hash("die1");

// Writes what its state tells it.
struct Recorder : StateHook {
  // Several recorders may share one list, which keeps the calls of different states in the order
  // they happened. The list belongs to the test and must outlive the updates.
  std::vector<std::string>* journal;
  std::string name;
  Recorder(std::vector<std::string>& j, std::string n) : journal(&j), name(std::move(n)) {}
  void on_state_enter(StateAnimator&, const StateInfo& i) override {
    journal->push_back(name + " enter t=" + std::to_string(i.time));
  }
  void on_state_update(StateAnimator&, const StateInfo& i) override {
    // std::to_string prints six decimals, which is why the tests can compare whole lines of text.
    journal->push_back(name + " update n=" + std::to_string(i.normalized_time) + " dt=" + std::to_string(i.delta_time));
  }
};

struct Animated : ::testing::Test {
  // Members are initialised in the order written: the model needs the engine, and the node
  // references need the model. Moving one up would use something not yet made.
  Engine engine;
  SceneObject& top = instantiate_model(engine, toy());
  SceneObject& hips = *top.find_child("Hips");
  SceneObject& arm = *top.find_child("Hips/Arm");
  StateAnimator& anim = top.add<StateAnimator>();
  void SetUp() override {
    // Only the walk loops; the other two keep the default and hold their last pose.
    anim.add_state("walk1", {.loop = true});
    anim.add_state("attack1");
    anim.add_state("die1");
  }
};

// ---------------------------------------------------------------------------------------------

TEST(Sampling, KeysAreHeldOutsideBlendedBetweenOrSteppedAsTheChannelSays) {
  using enum ChannelPath;
  using enum Interpolation;
  // The keys start at 1 s and are unevenly spaced, so times before the first key, after the last
  // and inside a longer gap are all covered.
  const auto line = vectors(0, Translation, Linear, {1, 2, 4}, {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}});
  const auto step = vectors(0, Translation, Step, {1, 2, 4}, {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}});
  struct Case {
    float t;
    Vec3 linear, stepped;
  };
  // At 3.5 s the time is three quarters of the way from the key at 2 s to the one at 4 s, so y
  // goes from 0 to 3, while the stepped channel still holds the key at 2 s. Exactly on a key, both
  // give that key.
  for (const Case& c : {Case{0, {0, 0, 0}, {0, 0, 0}}, Case{1.5f, {1, 0, 0}, {0, 0, 0}}, Case{2, {2, 0, 0}, {2, 0, 0}},
                        Case{3.5f, {2, 3, 0}, {2, 0, 0}}, Case{9, {2, 4, 0}, {2, 4, 0}}}) {
    SCOPED_TRACE(c.t);
    expect_near(sample_vector(line, c.t), c.linear);
    expect_near(sample_vector(step, c.t), c.stepped);
  }
  // A time that is not a number gives the first key.
  expect_near(sample_vector(line, NAN), {0, 0, 0});

  // Slerp the shorter way: from 0 to 120 degrees passes 60, and a key stored as -q changes nothing.
  const auto turn = rotations(0, Linear, {0, 1}, {yaw(0), yaw(120)});
  expect_same_turn(sample_rotation(turn, 0.5f), yaw(60));
  expect_same_turn(sample_rotation(turn, 0.25f), yaw(30));
  // Blending straight towards the negated key would go 240 degrees the other way and stand at -120
  // halfway, so the sampler has to flip the sign first.
  const Quat flipped{-yaw(120).x, -yaw(120).y, -yaw(120).z, -yaw(120).w};
  expect_same_turn(sample_rotation(rotations(0, Linear, {0, 1}, {yaw(0), flipped}), 0.5f), yaw(60));
  expect_same_turn(sample_rotation(rotations(0, Step, {0, 1}, {yaw(0), yaw(120)}), 0.99f), yaw(0));
}

TEST_F(Animated, TheStatesClipPosesTheNodesAndWhatHangsBelowThemFollows) {
  SceneObject& hit = engine.create("Hit_Head", &arm);  // a body-part collider's object
  hit.set_local_position({0, 0, 1});
  const Vec3 rest = hit.position();

  anim.play(kWalk);
  // Half a second is a quarter of the 2 s turn: 90 / 4 = 22.5 degrees.
  animate(engine, 0.5f);
  expect_near(hips.local_position(), {0.5f, 0, 0});
  expect_same_turn(arm.local_rotation(), yaw(22.5f));
  expect_near(arm.local_position(), {0, 1, 0});  // not animated: left alone
  // The state is now at 1.5 s: the hips are halfway between their second and third keys, and the
  // arm has turned 90 * 0.75 = 67.5 degrees.
  animate(engine, 1.0f);
  expect_near(hips.local_position(), {1, 1, 0});
  expect_same_turn(arm.local_rotation(), yaw(67.5f));
  // The hips only move and never turn in this clip, so the offsets simply add up: hips, then arm,
  // then the collider's own offset turned by the arm.
  expect_near(hit.position(), Vec3{1, 1, 0} + Vec3{0, 1, 0} + yaw(67.5f) * Vec3{0, 0, 1});
  EXPECT_GT((hit.position() - rest).length(), 1.0f);

  anim.play(kDie);
  animate(engine, 0.5f);
  expect_near(hips.local_scale(), {1.5f, 1.5f, 1.5f});
}

TEST_F(Animated, ANodeDestroyedBetweenPosesIsSkippedThenAndAfterItIsFreed) {
  // Compares exactly, because a rotation left alone keeps its very bits; a tolerance could hide a
  // small write.
  auto same = [](Quat a, Quat b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; };
  anim.play(kWalk);
  animate(engine, 0.5f);
  // Another object destroyed and freed: the arm is still posed.
  engine.create("elsewhere").destroy();
  engine.run_frames(1);
  Quat was = arm.local_rotation();
  animate(engine, 0.25f);
  EXPECT_FALSE(same(arm.local_rotation(), was));
  // The arm destroyed: left alone from then on, while the hips go on.
  arm.destroy();
  // A destroyed object can still be read until the frame ends, so the arm is compared here for the
  // last time. After the next frame its reference must not be used.
  was = arm.local_rotation();
  const Vec3 hips_was = hips.local_position();
  animate(engine, 0.25f);
  EXPECT_TRUE(same(arm.local_rotation(), was));
  // The hips move at 1 unit a second along x and then 2 along y, so a quarter of a second takes
  // them well past 0.1.
  EXPECT_GT((hips.local_position() - hips_was).length(), 0.1f);
  // Freed at the end of the frame: posing must not reach it (the sanitizer build would see).
  engine.run_frames(1);
  const Vec3 hips_then = hips.local_position();
  animate(engine, 0.25f);
  EXPECT_GT((hips.local_position() - hips_then).length(), 0.1f);
}

TEST_F(Animated, ALoopingStateWrapsAndOtherStatesHoldTheirLastPose) {
  anim.play(kWalk);
  animate(engine, 2.0f);
  animate(engine, 0.5f);
  // 2.5 s into a 2 s clip is 1.25 passes: the pose wraps to that at 0.5 s, while the state time
  // and the normalized time keep counting.
  expect_near(hips.local_position(), {0.5f, 0, 0});
  EXPECT_NEAR(anim.normalized_time(), 1.25f, 1e-5f);
  EXPECT_NEAR(anim.state_time(), 2.5f, 1e-5f);

  anim.play(kAttack);
  struct Step {
    float dt;
    Vec3 hips;
  };
  // The steps add up to 0.25, 0.75, 1 and 3 s; the last is far beyond the 1 s clip and still shows
  // its final key.
  for (const Step& s : {Step{0.25f, {0, 0, 0}}, Step{0.5f, {0, 5, 0}}, Step{0.25f, {0, 9, 0}}, Step{2, {0, 9, 0}}}) {
    animate(engine, s.dt);
    expect_near(hips.local_position(), s.hips);
  }
  EXPECT_EQ(anim.current_state(), kAttack);
  EXPECT_NEAR(anim.normalized_time(), 3.0f, 1e-5f);  // past 1: the pass has ended
}

TEST_F(Animated, PlayStartsAtOnceFromTheStartEvenForTheStatePlaying) {
  anim.play(kAttack);
  animate(engine, 0.75f);
  expect_near(hips.local_position(), {0, 5, 0});
  anim.play(kAttack);
  EXPECT_EQ(anim.current_state(), kAttack);
  // The time is reset by play itself, before any animate call.
  EXPECT_EQ(anim.state_time(), 0);
  animate(engine, 0.1f);
  // At 0.1 s the first key holds. Had the clip run on from 0.75 s, the hips would still be at y =
  // 5.
  expect_near(hips.local_position(), {0, 0, 0});
  anim.play(kWalk);
  EXPECT_EQ(anim.current_state(), kWalk);
}

TEST_F(Animated, HooksHearEnterOncePerPlayAndEveryUpdateOfTheirOwnState) {
  std::vector<std::string> j;
  auto& a = anim.add_hook<Recorder>("attack1", j, "attack");
  auto& w = anim.add_hook<Recorder>("walk1", j, "walk");
  EXPECT_EQ(anim.hooks<Recorder>(), (std::vector<Recorder*>{&a, &w}));
  // Asking for the base type finds hooks of every kind derived from it.
  EXPECT_EQ(anim.hooks<StateHook>().size(), 2u);

  anim.play(kAttack);
  animate(engine, 0.25f);
  animate(engine, 0.25f);
  // Playing the running state again counts as a new entry, so the recorder hears a second enter
  // and the next update reads 0.5 instead of 1.
  anim.play(kAttack);
  animate(engine, 0.5f);
  anim.play(kWalk);
  animate(engine, 0.5f);
  // The walk's update shows n = 0.25 for a 0.5 s step because its clip is 2 s long.
  EXPECT_EQ(j, (std::vector<std::string>{
                   "attack enter t=0.000000", "attack update n=0.250000 dt=0.250000", "attack update n=0.500000 dt=0.250000",
                   "attack enter t=0.000000", "attack update n=0.500000 dt=0.500000", "walk enter t=0.000000",
                   "walk update n=0.250000 dt=0.500000"}));
}

// A hook that plays another state hands the rest of the step to it.
struct Switcher : StateHook {
  int to;
  int updates = 0;
  explicit Switcher(int t) : to(t) {}
  void on_state_update(StateAnimator& a, const StateInfo& i) override {
    ++updates;
    // In a state that does not loop, a normalized time of 1 or more means the clip has run out.
    if (i.normalized_time >= 1) a.play(to);
  }
};

TEST_F(Animated, AHookMayPlayAnotherStateFromItsUpdate) {
  auto& s = anim.add_hook<Switcher>("attack1", kWalk);
  std::vector<std::string> j;
  // Added after the switcher on the same state, so by the time its turn comes in the second step
  // the state has already changed.
  anim.add_hook<Recorder>("attack1", j, "attack");
  anim.play(kAttack);
  animate(engine, 0.5f);
  animate(engine, 0.6f);  // the attack ends: the switcher plays walk, the recorder is not told
  EXPECT_EQ(anim.current_state(), kWalk);
  // Both entries are from the first step: the enter and the update at 0.5.
  EXPECT_EQ(j.size(), 2u);
  animate(engine, 1.0f);
  // The walk is at 1 s after a 1 s step, so it began at 0: the 0.1 s by which the attack overran
  // was not carried into it.
  expect_near(hips.local_position(), {1, 0, 0});
  EXPECT_EQ(s.updates, 2);
}

TEST(StateIds, AreStableAcrossAnimatorsAndUnknownOnesPlayNothingAndLogOnce) {
  // The value is above the largest int, so this id is negative; the sign of an id means nothing.
  static_assert(StateAnimator::string_to_hash("a") == static_cast<int>(0xe40c292cu));  // FNV-1a
  EXPECT_NE(kWalk, StateAnimator::string_to_hash("walk2"));
  Engine engine;
  auto model = toy();
  auto& one = instantiate_model(engine, model).add<StateAnimator>();
  auto& two = engine.create("plain").add<StateAnimator>(model);  // the model given, not found
  EXPECT_EQ(one.add_state("walk1", {.loop = true}), kWalk);
  EXPECT_EQ(two.add_state("walk1", {.loop = true, .speed = 2}), kWalk);
  // A state takes the clip of its own name unless another is given, as here.
  EXPECT_EQ(one.add_state("run", {.clip = "attack1"}), StateAnimator::string_to_hash("run"));
  EXPECT_FLOAT_EQ(one.state_length(kWalk), 2);
  // Twice the speed halves the length of the 2 s clip. The setting belongs to the animator, so the
  // other one still reports 2 s.
  EXPECT_FLOAT_EQ(two.state_length(kWalk), 1);
  EXPECT_FLOAT_EQ(one.state_length(StateAnimator::string_to_hash("run")), 1);
  EXPECT_TRUE(one.state_loops(kWalk));
  EXPECT_FALSE(one.state_loops(StateAnimator::string_to_hash("run")));

  test::LogCapture log;
  one.play(kWalk);
  animate(engine, 0.5f);
  const int nowhere = StateAnimator::string_to_hash("Flashbang_damage9");
  one.play(nowhere);
  one.play(nowhere);
  animate(engine, 0.5f);
  EXPECT_EQ(one.current_state(), kWalk);  // still walking
  // Two steps of 0.5 s add up to 1 s, so the refused plays did not restart the walk.
  EXPECT_FLOAT_EQ(one.state_time(), 1.0f);
  EXPECT_EQ(log.count(LogLevel::Warning, std::to_string(nowhere)), 1);
  EXPECT_FALSE(one.has_state(nowhere));
  EXPECT_EQ(one.state_length(nowhere), 0);
  EXPECT_EQ(two.current_state(), 0);  // never played
}

TEST(StateConfig, FaultsAreLoggedAndHarmless) {
  Engine engine;
  // The toy model is handed out as const, so it is copied to be given a faulty channel.
  auto model = std::make_shared<Model>(*toy());
  // The model has only nodes 0 and 1, so this channel has nothing to move.
  model->clips[0].channels.push_back(vectors(7, ChannelPath::Translation, Interpolation::Linear, {0}, {{1, 1, 1}}));
  SceneObject& top = instantiate_model(engine, std::shared_ptr<const Model>(model));
  auto& anim = top.add<StateAnimator>();
  test::LogCapture log;
  anim.add_state("walk1");
  anim.add_state("walk1");
  // A state whose clip is missing is still added: it can be played, and its hooks are called.
  const int ghost = anim.add_state("ghost");
  std::vector<std::string> j;
  anim.add_hook<Recorder>("nothing", j, "lost");
  anim.add_hook<Recorder>("ghost", j, "ghost");
  EXPECT_EQ(log.count(LogLevel::Error, "added twice"), 1);
  EXPECT_EQ(log.count(LogLevel::Error, "no clip \"ghost\""), 1);
  EXPECT_EQ(log.count(LogLevel::Error, "\"nothing\""), 1);

  anim.play(kWalk);
  animate(engine, 1);
  EXPECT_EQ(log.count(LogLevel::Warning, "1 channels"), 1);  // the one on node 7
  // The channel without a node is passed over, and the sound ones of the same clip still pose the
  // hips.
  expect_near(top.find_child("Hips")->local_position(), {1, 0, 0});
  anim.play(ghost);
  animate(engine, 1);
  // The state has length 0, yet its normalized time is reported as 1 and is not the result of a
  // division by zero.
  EXPECT_EQ(j, (std::vector<std::string>{"ghost enter t=0.000000", "ghost update n=1.000000 dt=1.000000"}));
  EXPECT_EQ(anim.state_length(ghost), 0);
}

TEST_F(Animated, OnlyLiveEnabledAnimatorsMoveAndFrozenTimeFreezesThePose) {
  std::vector<std::string> j;
  anim.add_hook<Recorder>("walk1", j, "walk");
  anim.play(kWalk);
  animate(engine, 0.5f);

  // Paused: the frame's game time is 0, so nothing moves; the hook still hears the update.
  engine.set_time_scale(0);
  engine.step(1.0f / 60);
  animate(engine, engine.delta_time());
  expect_near(hips.local_position(), {0.5f, 0, 0});
  EXPECT_FLOAT_EQ(anim.state_time(), 0.5f);
  EXPECT_EQ(j.back(), "walk update n=0.250000 dt=0.000000");
  engine.set_time_scale(1);

  // Two ways to be switched off, each tried alone: first the object is inactive with its animator
  // enabled, then the object is active with its animator disabled. Neither half second may count.
  top.set_active(false);
  animate(engine, 0.5f);
  anim.set_enabled(false);
  top.set_active(true);
  animate(engine, 0.5f);
  EXPECT_FLOAT_EQ(anim.state_time(), 0.5f);
  anim.set_enabled(true);
  animate(engine, 0.5f);
  EXPECT_FLOAT_EQ(anim.state_time(), 1.0f);

  // A second animator outlives the first, whose object is destroyed.
  auto& other = instantiate_model(engine, toy()).add<StateAnimator>();
  other.add_state("walk1", {.loop = true});
  other.play(kWalk);
  top.destroy();
  engine.step(1.0f / 60);
  // Read after the frame that frees the first model, so the check measures only the animate call
  // that follows.
  const float before = other.state_time();
  animate(engine, 0.5f);
  EXPECT_FLOAT_EQ(other.state_time(), before + 0.5f);
}

}  // namespace
}  // namespace ud
