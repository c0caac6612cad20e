// Two engines side by side in one process, each on its own thread, data folder and seed, each
// loading the game and letting the bot play a day: each ends in the state the same seed gives
// an engine alone. Nothing of one engine (services, tables, caches, animators) may reach the
// other; the sanitizer builds run this too.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bot/autoplay.h"
#include "content/content.h"
#include "engine/journal.h"
#include "platform/engine.h"
#include "support/app_fixture.h"

using namespace ud;

namespace {

struct Outcome {
  std::string failure;  // empty when the day was played
  uint64_t digest = 0;
  uint64_t frames = 0;
  std::vector<std::string> reports;  // the bot's lines, wall time left out
};

const std::vector<std::string>& saved_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k = {"Player_Data_Check", "User_Gold", "User_MAX_Day", "User_Score", "User_Flashbang",
                                  "User_Review", "Time_FreeGold_State", "Option_Check", "Sound", "Control"};
    for (int i = 0; i < 6; ++i) k.push_back("User_Gun_Buy_Check_" + std::to_string(i));
    return k;
  }();
  return keys;
}

// A fresh data folder, the game scene, and one bot day at the headless step.
Outcome play_a_day(uint64_t seed) {
  Outcome out;
  const std::string data = test::make_temp_dir("ud-two-engines");
  {
    Engine engine(EngineConfig{"", data, seed});
    content::register_all(engine);
    if (Status s = engine.load_scene(content::kGameScene); !s) {
      out.failure = "the game scene did not load: " + s.reason();
    } else {
      Autoplay bot(engine, {1, true});
      for (int i = 0; i < 60 * 60 * 10 && !bot.done(); ++i) {
        bot.before_frame();
        engine.step(1.0f / 60);
      }
      if (!bot.done()) out.failure = "the bot did not finish its day";
      for (DayReport r : bot.reports()) {
        r.wall_ms = 0;
        out.reports.push_back(to_json(r));
      }
      out.digest = state_digest(engine, saved_keys());
      out.frames = engine.frame_count();
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  return out;
}

TEST(TwoEngines, EachPlaysItsDayAsItWouldAlone) {
  const uint64_t seeds[2] = {3, 11};
  Outcome alone[2];
  for (int i = 0; i < 2; ++i) {
    alone[i] = play_a_day(seeds[i]);
    ASSERT_EQ(alone[i].failure, "") << "seed " << seeds[i];
    ASSERT_EQ(alone[i].reports.size(), 1u);
  }
  ASSERT_NE(alone[0].digest, alone[1].digest) << "the two seeds must play different days to tell them apart";

  Outcome together[2];
  {
    // A thread SDL did not make gives back SDL's data of that thread (its error text) itself.
    std::jthread a([&] {
      together[0] = play_a_day(seeds[0]);
      SDL_TLSCleanup();
    });
    std::jthread b([&] {
      together[1] = play_a_day(seeds[1]);
      SDL_TLSCleanup();
    });
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("seed " + std::to_string(seeds[i]));
    EXPECT_EQ(together[i].failure, "");
    EXPECT_EQ(together[i].reports, alone[i].reports);
    EXPECT_EQ(together[i].frames, alone[i].frames);
    EXPECT_EQ(together[i].digest, alone[i].digest);
  }
}

}  // namespace
