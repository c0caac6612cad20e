// A long headless run of the bot: every day finishes, no sanitizer speaks, and memory at the
// last day's end stays within a tenth of the first day's. Ten days here; `./test --soak` runs a
// hundred (UD_LONG_PLAY_DAYS) and also holds the worst frame to its budget (UD_LONG_PLAY_FRAME_MS).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "support/program.h"

using namespace ud;

namespace {

double env_number(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtod(v, nullptr) : fallback;
}

TEST(LongPlay, EveryDayEndsWithNoSanitizerReportAndMemoryStaysFlat) {
  ASSERT_TRUE(std::filesystem::exists(test::program_path())) << test::program_path() << " is not built";
  const int days = static_cast<int>(env_number("UD_LONG_PLAY_DAYS", 10));
  const double frame_budget_ms = env_number("UD_LONG_PLAY_FRAME_MS", 0);
  const std::string dir = test::make_temp_dir("ud-long-play");
  // AddressSanitizer holds freed memory back up to its quarantine's size, which reads as growth
  // until it is full: one of 16 MB filled over days two to four and made 9 to 10 % of the ten
  // days' growth; one of 1 MB is full within day one.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=1";
  test::Program p({"--headless", "--autoplay", "--days", std::to_string(days), "--seed", "21", "--json", "--day-stats",
                   "--data-dir", dir + "/data"},
                  dir, {asan_options});
  ASSERT_TRUE(p.started());
  const int code = p.wait(60.0 * days);
  const std::string log = p.stderr_text();
  for (const char* report : {"Sanitizer", "runtime error:"}) EXPECT_EQ(log.find(report), std::string::npos) << log;
  ASSERT_EQ(code, 0) << log;

  std::vector<nlohmann::json> lines;
  std::istringstream out(p.stdout_text());
  for (std::string line; std::getline(out, line);)
    if (!line.empty() && line[0] == '{') lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), static_cast<size_t>(days));
  int cleared = 0;
  double worst = 0;
  int worst_day = 0;
  for (const nlohmann::json& d : lines) {
    ASSERT_GT(d.at("rss_kb").get<long>(), 0) << d.dump();
    ASSERT_GT(d.at("worst_frame_cpu_ms").get<double>(), 0) << d.dump();
    cleared += d.at("result") == "clear";
    if (d.at("worst_frame_cpu_ms").get<double>() > worst)
      worst = d.at("worst_frame_cpu_ms").get<double>(), worst_day = d.at("day").get<int>();
  }
  const long first = lines.front().at("rss_kb").get<long>(), last = lines.back().at("rss_kb").get<long>();
  const double growth = 100.0 * static_cast<double>(last - first) / static_cast<double>(first);
  std::printf("%d days (%d cleared, up to day %d): memory %ld KiB after the first, %ld KiB after the last "
              "(%+.1f %%); worst frame %.2f ms of CPU, on day %d\n",
              days, cleared, lines.back().at("day").get<int>(), first, last, growth, worst, worst_day);
  EXPECT_LE(growth, 10.0);
  if (frame_budget_ms > 0) {
    EXPECT_LE(worst, frame_budget_ms) << "on day " << worst_day;
  }
}

}  // namespace
