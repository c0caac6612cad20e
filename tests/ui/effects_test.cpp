// Effect components: particle effects that run on game time, played with the effects below
// them by index (also from clip events), and objects that remove themselves a set time after
// their first frame.
#include <gtest/gtest.h>

#include <memory>

#include "platform/animation.h"
#include "platform/camera.h"
#include "support/engine_fixture.h"
#include "ui/auto_destroy_script.h"
#include "ui/particle_event.h"

using namespace ud;

namespace {

TEST(ParticleEffect, APlayEndsAfterItsDurationOfGameTimeUnlessItLoops) {
  Engine engine;
  auto& once = engine.create("Blood").add<ParticleEffect>();
  once.duration = 0.5f;
  auto& looping = engine.create("Fire").add<ParticleEffect>();
  looping.duration = 0.5f;
  looping.loop = true;
  EXPECT_FALSE(once.is_playing());
  once.play();
  looping.play();
  // A frame is 1/60 s, so 29 frames are 0.483 s, just short of the 0.5 s duration; the thirtieth
  // completes it.
  engine.run_frames(29);
  EXPECT_TRUE(once.is_playing());
  engine.run_frames(1);
  EXPECT_FALSE(once.is_playing());
  EXPECT_EQ(once.playback_time(), 0);
  EXPECT_TRUE(looping.is_playing());

  engine.set_time_scale(0.5f);  // slow motion stretches a play in real time
  once.play();
  // At half speed a frame adds 1/120 s of game time: 40 frames give 0.333 s, and the 20 after them
  // reach 0.5 s and end the play.
  engine.run_frames(40);
  EXPECT_TRUE(once.is_playing());
  EXPECT_NEAR(once.playback_time(), 40 / 120.0f, 1e-4);
  engine.run_frames(20);
  EXPECT_FALSE(once.is_playing());

  looping.object().set_active(false);  // a hidden effect stops
  looping.object().set_active(true);
  // Showing the object again does not resume the effect, looping or not; it needs a new play().
  EXPECT_FALSE(looping.is_playing());
}

TEST(ParticleEvent, PlaysTheChosenEffectWithTheEffectsBelowItOnly) {
  Engine engine;
  SceneObject& zombie = engine.create("Zombie");
  auto& events = zombie.add<Particle_Event>();
  SceneObject& hit = engine.create("Hit_Effect", &zombie);
  auto& hit_fx = hit.add<ParticleEffect>();
  auto& sparks = engine.create("Sparks", &hit).add<ParticleEffect>();
  // Group carries no effect of its own, so the search below Hit_Effect must go on through such
  // objects to reach Smoke.
  auto& smoke = engine.create("Smoke", &engine.create("Group", &hit)).add<ParticleEffect>();
  SceneObject& hidden = engine.create("Hidden", &hit);
  auto& hidden_fx = hidden.add<ParticleEffect>();
  hidden.set_active(false);
  auto& death_fx = engine.create("Death_Effect", &zombie).add<ParticleEffect>();
  // An index refers to this list, not to the order of the children: 0 is the death effect, 1 the
  // hit effect.
  events.Parent_Particle_OJ = {&death_fx, &hit_fx};

  events.Particle_Play(1);
  EXPECT_TRUE(hit_fx.is_playing());
  EXPECT_TRUE(sparks.is_playing());
  EXPECT_TRUE(smoke.is_playing());
  EXPECT_FALSE(hidden_fx.is_playing());
  EXPECT_FALSE(death_fx.is_playing());

  // A message carries its argument as text, which the receiver has to turn into an index.
  engine.send_message(zombie, "Particle_Play", "0");  // as a clip event calls it
  EXPECT_TRUE(death_fx.is_playing());

  // Stopping an effect also stops those below it, just as playing it started them.
  hit_fx.stop();
  EXPECT_FALSE(sparks.is_playing());
  EXPECT_FALSE(smoke.is_playing());

  test::LogCapture logs;
  // With two effects listed, 2 is the first index past the end and -1 lies before the start. Both
  // are logged as missing effects, while the text "x" gets a different error because it is no
  // number at all.
  events.Particle_Play(2);
  events.Particle_Play(-1);
  engine.send_message(zombie, "Particle_Play", "x");
  EXPECT_EQ(logs.count(LogLevel::Error, "no effect at index"), 2) << logs.all();
  EXPECT_EQ(logs.count(LogLevel::Error, "not an effect index"), 1) << logs.all();

  // An effect destroyed after it was listed is logged, not played; the others still play.
  hit.destroy();
  // The message above left this effect playing; unless it is stopped here, the last check would
  // pass without a new play.
  death_fx.stop();
  engine.step(1.0f / 60);
  test::LogCapture gone;
  // The destroyed effect keeps its place in the list, so index 1 is still in range and index 0
  // still means the death effect.
  events.Particle_Play(1);
  EXPECT_EQ(gone.count(LogLevel::Error, "no effect at index 1 of 2 (it was destroyed)"), 1) << gone.all();
  events.Particle_Play(0);
  EXPECT_TRUE(death_fx.is_playing());
}

TEST(ParticleEvent, PlaysFromAClipEventOfTheObjectsClipAnimator) {
  Engine engine;
  auto model = std::make_shared<Model>();
  model->name = "gun";
  model->nodes.resize(1);
  model->nodes[0].name = "Body";
  model->roots = {0};
  AnimationChannel kick;
  kick.node = 0;
  kick.path = ChannelPath::Translation;
  // The last key time makes the clip 0.5 s long.
  kick.times = {0, 0.5f};
  kick.vectors = {{0, 0, 0}, {0, 0, -1}};
  model->clips.push_back({"Fire", {kick}});
  SceneObject& gun = instantiate_model(engine, std::shared_ptr<const Model>(model));
  auto& flash = engine.create("Muzzle_Flash", &gun).add<ParticleEffect>();
  flash.duration = 0.05f;
  gun.add<Particle_Event>().Parent_Particle_OJ = {&flash};
  auto& clips = gun.add<ClipAnimator>();
  clips.add_event("Fire", 0, "Particle_Play", "0");

  // The second round shows that an event at time 0 fires on every play of the clip, not just the
  // first.
  for (int shot = 0; shot < 2; ++shot) {
    clips.play("Fire");
    engine.step(1.0f / 60);
    EXPECT_TRUE(flash.is_playing());
    // Long enough for both the 0.05 s flash and the 0.5 s clip to end, so the next round starts
    // from rest.
    engine.run_seconds(0.6f);
    EXPECT_FALSE(flash.is_playing());
    EXPECT_FALSE(clips.is_playing());
  }
}

TEST(AutoDestroy, ObjectGoesItsTimeAfterItsFirstFrame) {
  // 0 stands for leaving the component's time untouched, which must then be 5 s; 2 is set
  // explicitly.
  for (float configured : {0.0f, 2.0f}) {
    SCOPED_TRACE(configured);
    Engine engine;
    SceneObject& o = engine.create("Hit_Effect");
    auto& d = o.add<Auto_Destroy_Script>();
    float expected = 5;
    if (configured > 0) expected = d.Auto_Destroy_Time = configured;
    o.set_active(false);  // a hidden effect waits: the clock starts at its first frame
    engine.run_seconds(1);
    o.set_active(true);
    // The two runs bracket the moment: for 2 s the object is still there at 1.95 s and gone by
    // 2.05 s. Had the hidden second counted, it would be gone at the first check.
    engine.run_seconds(expected - 0.05f);
    EXPECT_EQ(engine.find("Hit_Effect"), &o);
    engine.run_seconds(0.1f);
    EXPECT_EQ(engine.find("Hit_Effect"), nullptr);
  }
}

}  // namespace
