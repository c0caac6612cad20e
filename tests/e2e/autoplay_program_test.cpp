// The program played by its bot, headless, as CI or a player's script runs it: whole days with
// the guns it buys on the way, the same lines for the same seed, and progress that a second
// process picks up.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "support/program.h"

using namespace ud;

namespace {

class AutoplayProgram : public ::testing::Test {
 protected:
  void SetUp() override { dir = test::make_temp_dir("ud-autoplay"); }

  // The JSON lines of a run of `days` days with `seed` on the data folder `data`. Standard
  // output is for a JSON reader: every line of it must be one JSON object, and the program's
  // own sentences are on standard error.
  std::vector<nlohmann::json> play(int days, int seed, const std::string& data, double limit = 600) {
    test::Program p({"--headless", "--autoplay", "--days", std::to_string(days), "--seed", std::to_string(seed),
                     "--json", "--data-dir", data, "--state-digest"},
                    dir);
    EXPECT_TRUE(p.started());
    EXPECT_EQ(p.wait(limit), 0) << p.stderr_text();
    std::vector<nlohmann::json> lines;
    std::istringstream out(p.stdout_text());
    for (std::string line; std::getline(out, line);) {
      nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
      EXPECT_TRUE(parsed.is_object()) << "not a JSON object on standard output: " << line;
      if (parsed.is_object()) lines.push_back(std::move(parsed));
    }
    for (const char* said : {"Undead Days: language ", "Undead Days: scene ", "Undead Days: state digest "})
      EXPECT_NE(p.stderr_text().find(said), std::string::npos) << said;
    return lines;
  }

  std::string dir;
};

TEST_F(AutoplayProgram, ClearsDaysOneToTenWithTheGunsItBuys) {
  std::vector<nlohmann::json> days = play(10, 11, dir + "/data");
  ASSERT_EQ(days.size(), 10u);
  int gold_before = 0;
  for (size_t i = 0; i < days.size(); ++i) {
    const nlohmann::json& d = days[i];
    SCOPED_TRACE(d.dump());
    EXPECT_EQ(d["day"], static_cast<int>(i) + 1);
    EXPECT_EQ(d["result"], "clear");
    EXPECT_GE(d["kills"].get<int>(), 10);
    EXPECT_GE(d["best_score"].get<int>(), d["score"].get<int>());
    // Each clear pays; between two days the bot spends at most a gun and two flashbangs.
    EXPECT_GE(d["gold"].get<int>() + 1000 + 2 * 250, gold_before);
    gold_before = d["gold"].get<int>();
    for (const char* key : {"weak_point_kills", "flashbangs", "weapon", "frames", "game_seconds", "wall_ms"})
      EXPECT_TRUE(d.contains(key)) << key;
  }
}

TEST_F(AutoplayProgram, TheSameSeedGivesTheSameLinesAndProgressCarriesOver) {
  std::vector<nlohmann::json> a = play(2, 5, dir + "/a"), b = play(2, 5, dir + "/b");
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i].erase("wall_ms");
    b[i].erase("wall_ms");
    EXPECT_EQ(a[i], b[i]);
  }
  // A second process on the first one's data goes on from the day it reached, with its gold.
  std::vector<nlohmann::json> next = play(1, 6, dir + "/a");
  ASSERT_EQ(next.size(), 1u);
  const int reached = a.back()["result"] == "clear" ? a.back()["day"].get<int>() + 1 : a.back()["day"].get<int>();
  EXPECT_EQ(next[0]["day"], reached);
  EXPECT_GE(next[0]["gold"].get<int>(), a.back()["gold"].get<int>() - 250 * 2);
}

}  // namespace
