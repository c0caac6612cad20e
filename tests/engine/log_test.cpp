// Tests of the log's count of repeated lines: a fault met every frame writes a few lines and
// one summary, never a flood, and nothing of a different kind is held back.
#include <gtest/gtest.h>

#include <string>

#include "support/engine_fixture.h"

namespace ud {
namespace {

TEST(LogRepeats, AKindIsWrittenAFewTimesThenCountedUntilTheSummary) {
  test::LogCapture log;
  for (int i = 0; i < 100; ++i) {
    log_warning("line on 'Shot_Laser': a point is not a finite position");
    log_error("text 7 is missing in language kr");
    log_info("a day begins");
  }
  for (int i = 0; i < 20; ++i) log_error("text " + std::to_string(100 + i) + " is missing in language kr");
  EXPECT_EQ(log.count(LogLevel::Warning, "Shot_Laser"), 5);
  EXPECT_EQ(log.count(LogLevel::Error, "text 7 "), 5);
  EXPECT_EQ(log.count(LogLevel::Info, "a day begins"), 100);  // only warnings and errors are counted
  EXPECT_EQ(log.count("is missing in language kr"), 25);      // each other text once

  flush_repeated_log_lines();
  ASSERT_EQ(log.count("left out"), 1) << log.all();
  const std::string& summary = log.lines().back().second;
  EXPECT_NE(summary.find("190 in all"), std::string::npos) << summary;
  EXPECT_NE(summary.find("95 more of \"line on 'Shot_Laser'"), std::string::npos) << summary;
  EXPECT_NE(summary.find("95 more of \"text 7 is missing"), std::string::npos) << summary;

  // The next day counts afresh; a day with nothing left out ends without a summary.
  log_warning("line on 'Shot_Laser': a point is not a finite position");
  EXPECT_EQ(log.count(LogLevel::Warning, "Shot_Laser"), 7);  // five, the summary's, and this one
  flush_repeated_log_lines();
  EXPECT_EQ(log.count("left out"), 1);
}

TEST(LogRepeats, TheSameTextAtAnotherLevelIsAnotherKind) {
  test::LogCapture log;
  for (int i = 0; i < 10; ++i) {
    log_warning("the same words");
    log_error("the same words");
  }
  EXPECT_EQ(log.count(LogLevel::Warning, "the same words"), 5);
  EXPECT_EQ(log.count(LogLevel::Error, "the same words"), 5);
}

}  // namespace
}  // namespace ud
