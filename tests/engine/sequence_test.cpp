// Timed sequences: waits in game and real time, frames, stop handles, and their end with the
// object that runs them.
#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace ud;

namespace {

// Each method is a coroutine that does nothing until its Sequence is given to start(), which runs
// it up to the first wait. The log belongs to the component, so sequences on one Runner write to
// it in the order they resume.
struct Runner : Component {
  std::vector<std::string> log;
  Sequence wait_then_mark(float seconds) {
    log.push_back("start");
    co_await WaitSeconds{seconds};
    log.push_back("waited");
  }
  Sequence every_frame(int frames) {
    for (int i = 0; i < frames; ++i) {
      log.push_back("frame " + std::to_string(engine().frame_count()));
      co_await NextFrame{};
    }
  }
  Sequence real_wait(float seconds) {
    co_await WaitRealSeconds{seconds};
    log.push_back("real");
  }
  // The flag is held by reference across frames, so the caller's variable has to live until the
  // sequence ends.
  Sequence until(const bool& flag) {
    co_await WaitUntil{[&flag] { return flag; }};
    log.push_back("until");
  }
};

TEST(Sequences, WaitOfGameSecondsStretchesUnderTimeScale) {
  Engine engine;
  auto& r = engine.create("r").add<Runner>();
  engine.set_time_scale(0.2f);
  SequenceHandle h = r.start(r.wait_then_mark(1.5f));
  EXPECT_EQ(r.log, std::vector<std::string>{"start"}) << "runs at once up to its first wait";
  // At a fifth of normal speed the wait of 1.5 s lasts 7.5 s of real time: 7.4 s is just short of
  // it and the next 0.1 s completes it.
  engine.run_seconds(7.4f);  // 1.48 s of game time
  EXPECT_TRUE(h.running());
  engine.run_seconds(0.1f);
  EXPECT_EQ(r.log.back(), "waited");
  EXPECT_FALSE(h.running());
  EXPECT_NEAR(engine.time(), 1.5, 0.01);
}

TEST(Sequences, RealTimeWaitIgnoresTimeScaleAndNextFrameWaitsOneFrame) {
  Engine engine;
  auto& r = engine.create("r").add<Runner>();
  // Game time stands still, so only the real clock can end the wait, while frames are still
  // counted.
  engine.set_time_scale(0);
  r.start(r.real_wait(0.5f));
  engine.step(1.0f / 60);
  r.start(r.every_frame(2));  // started inside frame 1's aftermath: logs frame 1, then 2
  engine.run_seconds(0.5f);
  EXPECT_EQ(r.log, (std::vector<std::string>{"frame 1", "frame 2", "real"}));
}

TEST(Sequences, EndWhenTheObjectIsHiddenOrDestroyedOrStopped) {
  Engine engine;
  SceneObject& parent = engine.create("parent");
  auto& a = engine.create("a", &parent).add<Runner>();
  auto& b = engine.create("b").add<Runner>();
  bool flag = false;
  SequenceHandle ha = a.start(a.wait_then_mark(0.1f));
  SequenceHandle hb = b.start(b.until(flag));
  SequenceHandle hc = b.start(b.wait_then_mark(0.1f));
  parent.set_active(false);  // a's object stops being live with its parent
  EXPECT_FALSE(ha.running());
  hc.stop();
  // Twice the 0.1 s wait, so a sequence that had wrongly survived would have logged "waited" by
  // now.
  engine.run_seconds(0.2f);
  parent.set_active(true);
  engine.run_seconds(0.2f);
  EXPECT_EQ(a.log, std::vector<std::string>{"start"}) << "never resumes after showing again";
  EXPECT_TRUE(hb.running());
  flag = true;
  engine.step(1.0f / 60);
  EXPECT_EQ(b.log.back(), "until");
  SequenceHandle hd = b.start(b.wait_then_mark(1));
  b.object().destroy();
  EXPECT_FALSE(hd.running());
  engine.run_seconds(1.5f);
  SequenceHandle().stop();  // an empty handle is harmless
}

TEST(Sequences, NotStartedOnAHiddenObject) {
  Engine engine;
  SceneObject& o = engine.create("o");
  auto& r = o.add<Runner>();
  o.set_active(false);
  // The returned handle is not running, and the empty log shows that not even the part before the
  // first wait was executed.
  EXPECT_FALSE(r.start(r.wait_then_mark(1)).running());
  EXPECT_TRUE(r.log.empty());
}

}  // namespace
