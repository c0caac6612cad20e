// Particles and two-point lines headless: what an effect emits and when, where its particles go
// and when they die, what stopping and hiding do, refused settings, and the camera-facing quads
// the effects pass would draw.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/effects_render.h"
#include "platform/camera.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

// Positions and ages below are worked out for frames of this length: after one frame at speed 2 a
// particle has gone 2 * kFrame.
constexpr float kFrame = 1.0f / 60;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Puts the effect on a new object of its own and leaves it unplayed, so a test can still set
// duration, loop and position before play(). Refused settings fail the test here under the
// effect's name, but the test goes on.
ParticleEffect& effect_with(Engine& engine, const ParticleSettings& s, const char* name = "Effect") {
  auto& e = engine.create(name).add<ParticleEffect>();
  EXPECT_TRUE(e.set_settings(s)) << name;
  return e;
}

TEST(Particles, ABurstEmitsExactlyItsCountOncePerPlayAlongTheForwardCone) {
  for (int n : {1, 7, 250}) {
    SCOPED_TRACE(n);
    Engine engine;
    ParticleSettings s;
    s.burst = n;
    s.speed = 2;
    s.cone_angle = 0;
    auto& e = effect_with(engine, s);
    e.object().set_position({1, 2, 3});
    e.object().set_euler({0, 90, 0});  // forward is now +x
    e.play();
    EXPECT_EQ(e.emitted_count(), 0u) << "nothing before the particle step";
    engine.run_frames(1);
    EXPECT_EQ(e.emitted_count(), static_cast<uint64_t>(n));
    // Fatal on purpose: with no particles the loop below would check nothing and pass.
    ASSERT_EQ(e.particles().size(), static_cast<size_t>(n));
    for (const Particle& p : e.particles()) {
      EXPECT_NEAR(p.velocity.x, 2, 1e-4);
      EXPECT_NEAR(p.position.x, 1 + 2 * kFrame, 1e-4);  // it lived the step it was born in
      EXPECT_NEAR(p.position.y, 2, 1e-4);
      EXPECT_NEAR(p.position.z, 3, 1e-4);
    }
    engine.run_frames(30);  // the play's second is not over: still no more
    EXPECT_EQ(e.emitted_count(), static_cast<uint64_t>(n));
  }

  // A looping play bursts again at every turn; a sphere sprays all round.
  Engine engine;
  ParticleSettings s;
  s.burst = 40;
  // The angle is measured from forward, so 180 reaches right round to straight behind, where 0
  // above gave a single direction.
  s.cone_angle = 180;
  // Longer than the 1.2 s run, so all three bursts are still there to be counted by direction.
  s.lifetime = 5;
  auto& e = effect_with(engine, s);
  e.duration = 0.5f;
  e.loop = true;
  e.play();
  engine.run_seconds(1.2f);
  EXPECT_EQ(e.emitted_count(), 120u);  // at 0, 0.5 and 1.0
  int behind = 0;
  for (const Particle& p : e.particles()) behind += p.velocity.z < 0;
  // An even spray sends about half of the 120 particles backwards, near 60. The directions are
  // random, so the bounds leave 30 on either side; a cone that only covered the front half would
  // give 0.
  EXPECT_GT(behind, 30);
  EXPECT_LT(behind, 90);
}

TEST(Particles, ARateEmitsRateTimesTheTimePlayedWithinOneWhateverTheFrameLength) {
  struct Case {
    float rate, duration, frame;
    bool loop;
  };
  for (const Case& c : {Case{30, 1, kFrame, false}, Case{7.5f, 2, kFrame, false}, Case{90, 1.5f, 1 / 144.0f, false},
                        Case{50, 0.4f, 1 / 30.0f, true}, Case{200, 1, 0.25f, true}}) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", frame " << c.frame << (c.loop ? ", looping" : ""));
    Engine engine;
    ParticleSettings s;
    s.rate = c.rate;
    // Neither death nor the cap may touch the count: the longest run is 2.5 s, and at the highest
    // rate, 200, that is 500 particles, far below max_particles.
    s.lifetime = 10;
    s.max_particles = 10000;
    auto& e = effect_with(engine, s);
    e.duration = c.duration;
    e.loop = c.loop;
    e.play();
    // Counted on whole fixed steps, which trail a frame that ends between two by less than one.
    const float steps_per_frame = c.frame / ParticleEffect::kStep;
    // The quotient of two floats can miss a whole number by a rounding error, hence the small
    // tolerance instead of an exact test.
    const bool whole = std::abs(steps_per_frame - std::round(steps_per_frame)) < 1e-3f;
    // One particle of slack covers the fraction not yet emitted. When frames end between fixed
    // steps, up to one step of playing time may still be waiting, which is worth rate * kStep
    // particles more.
    const double slack = 1 + (whole ? 0 : c.rate * ParticleEffect::kStep);
    for (int k = 0; k < 10; ++k) {
      engine.run_seconds(0.25f, c.frame);
      // Read from the engine rather than taken as (k + 1) * 0.25, because 0.25 s is not a whole
      // number of frames for some cases: at 1/30 it is 7.5 frames.
      const double t = engine.time();
      // A play that does not loop stops counting at its duration: rate 30 for 1 s must stay at 30
      // through the remaining 1.5 s, while a looping one goes on with the clock.
      const double played = c.loop ? t : std::min(t, static_cast<double>(c.duration));
      EXPECT_NEAR(static_cast<double>(e.emitted_count()), played * c.rate, slack) << "at " << t << " s";
    }
  }
}

TEST(Particles, ParticlesDieAtTheirLifetimeAndGravityPullsThemDown) {
  Engine engine;
  ParticleSettings s;
  s.burst = 10;
  s.speed = 0;
  s.gravity = 9.8f;
  s.lifetime = 0.5f;
  auto& e = effect_with(engine, s);
  e.object().set_position({0, 5, 0});
  e.play();
  // One frame short of the lifetime: 29 / 60 = 0.483 s. By then the curve has fallen 4.9 * 0.483 *
  // 0.483 = 1.14 from height 5, and the downward speed is 9.8 * 0.483 = 4.74, just past the 4.5
  // asked for below.
  engine.run_frames(29);
  ASSERT_EQ(e.particles().size(), 10u);
  for (const Particle& p : e.particles()) {
    EXPECT_NEAR(p.age, 29 * kFrame, 1e-4);
    EXPECT_NEAR(p.position.y, 5 - 0.5f * 9.8f * p.age * p.age, 0.08f);  // fixed steps, near the curve
    EXPECT_NEAR(p.position.x, 0, 1e-5);
    EXPECT_LT(p.velocity.y, -4.5f);
  }
  EXPECT_TRUE(e.is_alive());
  engine.run_frames(1);
  EXPECT_TRUE(e.particles().empty());
  EXPECT_TRUE(e.is_playing()) << "the play's duration is not over";
  // Brings the play to 1.1 s, past its one second. With the particles gone as well, nothing is
  // left to keep the effect alive.
  engine.run_seconds(0.6f);
  EXPECT_FALSE(e.is_alive());

  // Size and colour follow the age from start to end.
  s.start_size = 0.2f;
  s.end_size = 1.0f;
  s.start_color = {1, 0, 0, 1};
  s.end_color = {0, 0, 1, 0};
  s.lifetime = 1;
  ASSERT_TRUE(e.set_settings(s));
  e.play();
  // Half of the one-second lifetime, so each value should be midway: size (0.2 + 1.0) / 2 = 0.6,
  // red and alpha 0.5. One frame changes the size by 0.013 and a colour channel by 0.017, so 0.02
  // forgives a single frame of difference.
  engine.run_seconds(0.5f);
  ASSERT_FALSE(e.particles().empty());
  const Particle& p = e.particles().front();
  EXPECT_NEAR(e.size_of(p), 0.6f, 0.02f);
  EXPECT_NEAR(e.color_of(p).r, 0.5f, 0.02f);
  EXPECT_NEAR(e.color_of(p).a, 0.5f, 0.02f);
}

TEST(Particles, WorldParticlesStayWhereTheyWereEmittedAndLocalOnesFollowTheObject) {
  for (auto space : {ParticleSettings::Space::World, ParticleSettings::Space::Local}) {
    const bool local = space == ParticleSettings::Space::Local;
    SCOPED_TRACE(local ? "local" : "world");
    Engine engine;
    ParticleSettings s;
    s.burst = 3;
    // Without speed a particle stays at the emitter's origin, so any change in its world position
    // comes from moving the object.
    s.speed = 0;
    s.space = space;
    auto& e = effect_with(engine, s);
    e.play();
    engine.run_frames(1);
    // Moved only after the burst was born at the origin. World particles must stay at z = 0 and
    // local ones go to z = 10; the turn shifts neither, as they sit on the pivot.
    e.object().set_position({0, 0, 10});
    e.object().set_euler({0, 90, 0});
    engine.run_frames(1);
    for (const Particle& p : e.particles())
      EXPECT_NEAR(e.world_position(p).z, local ? 10 : 0, 1e-4);
  }
}

TEST(Particles, AStoppedEffectEmitsNoMoreAndItsParticlesLiveOutTheirTimeWhileHidingClearsThem) {
  Engine engine;
  ParticleSettings s;
  s.rate = 60;
  s.lifetime = 0.5f;
  auto& e = effect_with(engine, s);
  // Keeps the emission going for as long as the test needs, so that only stop() can end it.
  e.loop = true;
  e.play();
  engine.run_seconds(1);
  ASSERT_NEAR(static_cast<double>(e.emitted_count()), 60, 1);
  const size_t alive = e.particles().size();
  EXPECT_NEAR(static_cast<double>(alive), 30, 1);  // half a second's worth

  e.stop();
  const uint64_t emitted = e.emitted_count();
  // Half a lifetime after the stop: the older particles have died with none to replace them, the
  // younger ones remain.
  engine.run_seconds(0.25f);
  EXPECT_EQ(e.emitted_count(), emitted);
  EXPECT_FALSE(e.is_playing());
  EXPECT_LT(e.particles().size(), alive);
  EXPECT_FALSE(e.particles().empty());
  // 0.25 + 0.3 = 0.55 s since the stop, longer than the 0.5 s lifetime, so even the last one
  // emitted is gone.
  engine.run_seconds(0.3f);
  EXPECT_TRUE(e.particles().empty());
  EXPECT_FALSE(e.is_alive());

  // Hidden, nothing of it shows: the particles go at once.
  e.play();
  engine.run_seconds(0.3f);
  ASSERT_FALSE(e.particles().empty());
  // No frame runs between this and the check, so the clearing has to happen inside the call and
  // not in the next particle step.
  e.object().set_active(false);
  EXPECT_TRUE(e.particles().empty());
  e.object().set_active(true);
  engine.run_seconds(0.3f);
  EXPECT_TRUE(e.particles().empty()) << "showing it again does not play it";

  // ... unless it plays by itself each time it is shown.
  e.play_on_enable = true;
  // The object is already showing, so it has to be hidden first for the next call to count as
  // showing it.
  e.object().set_active(false);
  e.object().set_active(true);
  engine.run_seconds(0.3f);
  EXPECT_FALSE(e.particles().empty());
}

TEST(Particles, TheSameSceneReplaysTheSameParticlesAndLeavesTheGamesRandomAlone) {
  auto run = [](std::vector<Particle>& out) {
    Engine engine;
    ParticleSettings s;
    s.burst = 20;
    s.rate = 30;
    // A wide cone and a spread of speeds give the effect random choices to make; with both at 0
    // the velocities would match without proving anything.
    s.cone_angle = 60;
    s.speed_spread = 0.5f;
    auto& e = effect_with(engine, s);
    e.play();
    engine.run_seconds(0.5f);
    // Copied out because the engine, and the effect with it, ends with this lambda.
    out = e.particles();
    // The first draw the game itself makes, taken after the effect has had its half second to use
    // up random numbers.
    return engine.random().next();
  };
  std::vector<Particle> a, b;
  const uint64_t draw_a = run(a);
  const uint64_t draw_b = run(b);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].velocity, b[i].velocity) << i;
  EXPECT_EQ(draw_a, draw_b);
  // Equal draws in the two runs are not enough, since an effect taking the same number of draws
  // both times would pass. A fresh engine's first draw shows that none were taken.
  EXPECT_EQ(draw_a, Engine().random().next()) << "the effect drew from the game's random source";
}

TEST(EffectSettings, BadValuesAreRefusedWithTheReasonAndTheOldOnesStay) {
  struct Bad {
    // Searched for in the status's reason, so a refusal made for some other field does not pass.
    const char* reason;
    std::function<void(ParticleSettings&)> spoil;
  };
  // NaN has entries of its own because every ordered comparison with it is false: a check written
  // as "below zero" would let it through. 181 is one degree past the full sphere.
  const Bad bad[] = {
      {"burst -1", [](ParticleSettings& s) { s.burst = -1; }},
      {"burst 2000", [](ParticleSettings& s) { s.burst = 2000; }},
      {"rate", [](ParticleSettings& s) { s.rate = -3; }},
      {"rate", [](ParticleSettings& s) { s.rate = kNaN; }},
      {"lifetime", [](ParticleSettings& s) { s.lifetime = 0; }},
      {"lifetime", [](ParticleSettings& s) { s.lifetime = kNaN; }},
      {"sizes", [](ParticleSettings& s) { s.end_size = -0.1f; }},
      {"sizes", [](ParticleSettings& s) { s.start_size = std::numeric_limits<float>::infinity(); }},
      {"speed", [](ParticleSettings& s) { s.speed = kNaN; }},
      {"cone_angle", [](ParticleSettings& s) { s.cone_angle = 181; }},
      {"gravity", [](ParticleSettings& s) { s.gravity = kNaN; }},
      {"colour", [](ParticleSettings& s) { s.start_color.g = kNaN; }},
      {"max_particles", [](ParticleSettings& s) { s.max_particles = 0; }},
  };
  Engine engine;
  ParticleSettings good;
  good.burst = 5;
  auto& e = effect_with(engine, good, "Sparks");
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.reason);
    // Starts again from the good settings, so exactly one field is wrong in each case.
    ParticleSettings s = good;
    b.spoil(s);
    // A new capture for each case, so the single warning counted below belongs to this refusal.
    test::LogCapture logs;
    Status st = e.set_settings(s);
    EXPECT_FALSE(st);
    EXPECT_NE(st.reason().find(b.reason), std::string::npos) << st.reason();
    EXPECT_EQ(logs.count(LogLevel::Warning, "particle effect on 'Sparks'"), 1) << logs.all();
    EXPECT_EQ(e.settings().burst, 5);
  }
  // After all the refusals the effect must still run on the good settings: a burst of 5.
  e.play();
  engine.run_frames(2);
  EXPECT_EQ(e.emitted_count(), 5u);

  auto& line = engine.create("Trace").add<LineRenderer>();
  // Known good points, so that a refused change that was partly stored would show in the
  // comparisons at the end.
  ASSERT_TRUE(line.set_positions({0, 1, 0}, {0, 1, 20}));
  test::LogCapture logs;
  // The line has two points, 0 and 1, so index 2 is outside it.
  EXPECT_FALSE(line.set_position(2, {1, 1, 1}));
  EXPECT_FALSE(line.set_position(1, {kNaN, 0, 0}));
  // Only the second point is bad, but the first must not be stored either: position(0) is still
  // {0, 1, 0} below.
  EXPECT_FALSE(line.set_positions({0, 0, 0}, {0, std::numeric_limits<float>::infinity(), 0}));
  EXPECT_FALSE(line.set_width(-1));
  EXPECT_FALSE(line.set_width(kNaN));
  EXPECT_FALSE(line.set_color({1, 1, kNaN, 1}));
  EXPECT_FALSE(line.set_color({1, 1, 1, 1.5f}));
  // Seven refused calls, one warning for each.
  EXPECT_EQ(logs.count(LogLevel::Warning, "line on 'Trace'"), 7) << logs.all();
  EXPECT_EQ(line.position(0), (Vec3{0, 1, 0}));
  EXPECT_EQ(line.position(1), (Vec3{0, 1, 20}));
  // No width or colour has been accepted on this line, so these are the values it was created
  // with.
  EXPECT_EQ(line.width(), 0.05f);
  EXPECT_EQ(line.color(), (Color{1, 1, 1, 1}));
}

// A camera at the origin looking down +z, as the effects pass would see the world.
struct Viewed : testing::Test {
  Engine engine;
  // Must stay below engine: members are initialised in the order they are declared, and this one
  // is created through it.
  Camera& camera = engine.create("Camera").add<Camera>();
  EffectQuads quads;
  // Used again and again on the same quads, so the tests also rely on a build replacing what the
  // last one left.
  void build() { build_effect_quads(engine, camera, quads); }
};

TEST_F(Viewed, ALinesPointsAreStateAndItIsDrawnFacingTheCameraWhileLiveAndEnabled) {
  auto& line = engine.create("Trace").add<LineRenderer>();
  ASSERT_TRUE(line.set_position(0, {1, 0, 5}));
  ASSERT_TRUE(line.set_position(1, {1, 0, 25}));
  ASSERT_TRUE(line.set_width(0.2f));
  ASSERT_TRUE(line.set_color({1, 0.2f, 0.1f, 0.8f}));
  EXPECT_EQ(line.position(0), (Vec3{1, 0, 5}));
  EXPECT_EQ(line.position(1), (Vec3{1, 0, 25}));
  // Reading past the two points gives a zero vector instead of failing.
  EXPECT_EQ(line.position(5), (Vec3{}));

  build();
  ASSERT_EQ(quads.additive.size(), 4u);
  EXPECT_TRUE(quads.alpha.empty());
  // Lying along z at x = 1, it spreads sideways in the plane that faces the eye at the origin as
  // much as a plane holding the line can: its corners span its width and its length, and the
  // way to the eye, less its part along the line, stands square on it.
  const auto& q = quads.additive;
  auto at = [&](int k) { return Vec3{q[k].x, q[k].y, q[k].z}; };
  EXPECT_NEAR((at(1) - at(0)).length(), 0.2f, 1e-4);
  // Corners 0 to 1 run across the line and 1 to 2 along it, from z = 5 to z = 25.
  EXPECT_NEAR((at(2) - at(1)).length(), 20, 1e-4);
  const Vec3 normal = Vec3::cross(at(1) - at(0), at(2) - at(1)).normalized();
  // The quad's centre is (1, 0, 15), so the way to the eye is (-1, 0, -15). Dropping z, the part
  // along the line, leaves -x. The normal must lie on that axis, so the width spreads along y;
  // which of the two sides it points to does not matter.
  Vec3 to_eye = Vec3{} - (at(0) + at(2)) * 0.5f;
  to_eye.z = 0;
  EXPECT_GT(std::abs(Vec3::dot(normal, to_eye.normalized())), 0.999f);
  EXPECT_EQ(q[0].r, 1);
  EXPECT_EQ(q[0].a, 0.8f);

  line.set_enabled(false);  // hidden lines draw nothing
  build();
  EXPECT_TRUE(quads.additive.empty());
  line.set_enabled(true);
  line.blend = EffectBlend::Alpha;
  build();
  EXPECT_EQ(quads.alpha.size(), 4u);
  // A width of 0 is accepted, unlike a negative one, but leaves nothing to draw.
  ASSERT_TRUE(line.set_width(0));
  build();
  EXPECT_TRUE(quads.alpha.empty());
}

TEST_F(Viewed, ParticlesFaceTheCameraAndSeeThroughOnesComeFarFirst) {
  ParticleSettings s;
  s.burst = 1;
  s.speed = 0;
  // Equal at both ends, so the side measured below is 0.5 whatever the particle's age.
  s.start_size = s.end_size = 0.5f;
  s.start_color = s.end_color = {0.5f, 0.5f, 0.5f, 1};
  s.blend = EffectBlend::Alpha;
  // Neither rising nor falling, so both creation order and its reverse would fail the far-first
  // check.
  for (float z : {4.0f, 12.0f, 8.0f}) {
    auto& e = effect_with(engine, s, "Smoke");
    e.object().set_position({0, 0, z});
    e.play();
  }
  s.blend = EffectBlend::Additive;
  s.burst = 2;
  effect_with(engine, s, "Sparks").play();
  engine.run_frames(1);
  // Turned so that facing the camera differs from facing along world z. Depth along the new
  // forward is z * cos 30: 10.4, 6.9 and 3.5 for z = 12, 8 and 4.
  camera.object().set_euler({0, 30, 0});
  build();
  // Four corners a quad: two sparks make 8, and the three puffs of smoke make 12 in the other
  // list.
  EXPECT_EQ(quads.additive.size(), 8u);
  ASSERT_EQ(quads.alpha.size(), 12u);
  const Vec3 forward = camera.object().forward();
  float last = 1e9f;
  for (size_t k = 0; k < quads.alpha.size(); k += 4) {
    const auto& v = quads.alpha;
    const Vec3 a{v[k].x, v[k].y, v[k].z}, b{v[k + 1].x, v[k + 1].y, v[k + 1].z}, c{v[k + 2].x, v[k + 2].y, v[k + 2].z};
    EXPECT_NEAR((b - a).length(), 0.5f, 1e-4);
    // Square to the view: its face looks along the camera's forward.
    EXPECT_NEAR(std::abs(Vec3::dot(Vec3::cross(b - a, c - b).normalized(), forward)), 1, 1e-4);
    // Corners a and c are opposite each other, so their midpoint is the quad's centre. Strictly
    // falling depth also rules out the same quad drawn twice.
    const float depth = Vec3::dot((a + c) * 0.5f, forward);
    EXPECT_LT(depth, last);
    last = depth;
  }
}

}  // namespace
