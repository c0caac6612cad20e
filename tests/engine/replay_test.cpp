// The frame's real time comes through the input queue with the touches, so the frames of one
// run, recorded as the events they applied, replay into a second engine and reach the same state.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"

using namespace ud;

namespace {

// Everything a frame can make differ: game and real time, the random source, touches, a timed
// sequence, the time scale and the placement of a moving object.
struct Walker : Component {
  std::vector<float> trail;
  int beats = 0;
  int taps = 0;
  void tick() override {
    float dt = engine().delta_time();
    for (const Touch& t : engine().input().touches())
      if (t.phase == TouchPhase::Began) {
        ++taps;
        engine().set_time_scale(t.position.x > 100 ? 0.5f : 1.0f);
      }
    Vec3 p = object().local_position();
    object().set_local_position(p + Vec3{dt * engine().random().range(0.5f, 1.5f), 0, dt});
    trail.push_back(object().position().x);
  }
  Sequence pulse() {
    for (;;) {
      co_await WaitSeconds{0.1f};
      ++beats;
    }
  }
  void on_first_tick() override { start(pulse()); }
};

struct State {
  double time, real_time;
  uint64_t frames;
  std::vector<float> trail;
  int beats, taps;
  Vec3 position;
  uint64_t next_random;
};

State state_of(Engine& e, Walker& w) {
  return {e.time(), e.real_time(), e.frame_count(), w.trail, w.beats, w.taps, w.object().position(),
          e.random().next()};
}

TEST(Replay, RecordedFrameTimesAndInputReachTheSameState) {
  std::vector<std::vector<InputEvent>> journal;
  State recorded;
  {
    EngineConfig config;
    config.seed = 77;
    Engine engine(config);
    Walker& w = engine.create("walker").add<Walker>();
    // Frame times as a window measures them: uneven, with one stall past the clamp.
    for (int f = 0; f < 120; ++f) {
      if (f % 17 == 3) engine.input().push(InputEvent::touch(0, TouchPhase::Began, {f * 3.0f, 10}));
      if (f % 17 == 5) engine.input().push(InputEvent::touch(0, TouchPhase::Ended, {f * 3.0f, 10}));
      if (f == 40) engine.input().push(InputEvent::back_key());
      float dt = f == 60 ? 0.5f : 0.012f + 0.009f * std::sin(static_cast<float>(f));
      engine.input().push(InputEvent::frame_time(dt));
      engine.step();
      journal.push_back(engine.input().frame_events());
    }
    recorded = state_of(engine, w);
  }

  EngineConfig config;
  config.seed = 77;
  Engine replay(config);
  Walker& w = replay.create("walker").add<Walker>();
  for (const auto& frame : journal) {
    for (const InputEvent& e : frame) replay.input().push(e);
    replay.step();
  }
  State again = state_of(replay, w);
  EXPECT_EQ(again.frames, recorded.frames);
  EXPECT_EQ(again.time, recorded.time);
  EXPECT_EQ(again.real_time, recorded.real_time);
  EXPECT_EQ(again.trail, recorded.trail);
  EXPECT_EQ(again.beats, recorded.beats);
  EXPECT_EQ(again.taps, recorded.taps);
  EXPECT_EQ(again.position, recorded.position);
  EXPECT_EQ(again.next_random, recorded.next_random);
  EXPECT_GT(recorded.taps, 3);
  EXPECT_GT(recorded.beats, 5);
}

TEST(Replay, AFrameLastsTheFrameTimesQueuedForItClamped) {
  Engine engine;
  engine.step();  // nothing queued: no time passes
  EXPECT_EQ(engine.real_delta_time(), 0);
  engine.input().push(InputEvent::frame_time(0.01f));
  engine.input().push(InputEvent::frame_time(0.02f));
  engine.step();
  EXPECT_FLOAT_EQ(engine.real_delta_time(), 0.03f);
  // A tap inside one frame sends the release on to the next frame, never the frame's time.
  engine.input().push(InputEvent::touch(1, TouchPhase::Began, {5, 5}));
  engine.input().push(InputEvent::touch(1, TouchPhase::Ended, {5, 5}));
  engine.input().push(InputEvent::frame_time(0.016f));
  engine.step();
  EXPECT_FLOAT_EQ(engine.real_delta_time(), 0.016f);
  ASSERT_EQ(engine.input().frame_events().size(), 2u);
  EXPECT_EQ(engine.input().frame_events()[0].kind, InputEvent::Kind::FrameTime);
  engine.step(2.0f);
  EXPECT_FLOAT_EQ(engine.real_delta_time(), Engine::kMaxFrameTime);
  EXPECT_EQ(engine.input().touch(0).phase, TouchPhase::Ended);
}

}  // namespace
