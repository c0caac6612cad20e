// The program's --record and --replay headless: a run replays to the same state digest, a
// journal cut short by a dying run still replays up to its end, and a journal that cannot replay
// is refused in one line before anything starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/version.h"
#include "support/app_fixture.h"
#include "support/program.h"

using namespace ud;
namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary folder, which holds the journals and the data folders and is
// deleted afterwards.
class JournalProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(test::program_path())) << test::program_path() << " is not built";
    dir = test::make_temp_dir("ud-journal");
  }
  void TearDown() override { fs::remove_all(dir); }

  struct Run {
    int code;
    std::string out, err;
  };
  // Runs the program to its end, waiting at most 120, and only then collects both output streams.
  // The start is checked with EXPECT because a fatal ASSERT cannot be used in a function that
  // returns a value.
  Run run(const std::vector<std::string>& args) {
    test::Program p(args, dir, {"UNDEAD_DAYS_ADS=fail"});
    EXPECT_TRUE(p.started());
    int code = p.wait(120);
    return {code, p.stdout_text(), p.stderr_text()};
  }
  // The digest line's digest and frame, "" and "" when there is none.
  static std::pair<std::string, std::string> digest_of(const std::string& out) {
    const std::string lead = "state digest ", after = " after frame ";
    // The second search begins at the first one's result. Without a lead that is npos, from where
    // nothing is found either, so the check below covers both.
    size_t at = out.find(lead), frame = out.find(after, at);
    if (at == std::string::npos || frame == std::string::npos) return {};
    at += lead.size();
    frame += after.size();
    // For a line "state digest ab12 after frame 90" this gives "ab12" and "90". The digest ends at
    // the next space and the frame at the line's end, or at the end of the text if no newline
    // follows.
    return {out.substr(at, out.find(' ', at) - at), out.substr(frame, out.find('\n', frame) - frame)};
  }
  std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The temporary stream closes at the end of the statement, so the file is complete before a run
  // opens it.
  void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  std::string dir;
};

TEST_F(JournalProgram, AHeadlessRunReplaysToTheSameDigestAndACutJournalUpToItsLastFrame) {
  const std::string journal = dir + "/run.journal";
  Run recorded = run({"--headless", "--seconds", "1.5", "--seed", "9", "--record", journal, "--data-dir",
                      dir + "/a", "--state-digest"});
  ASSERT_EQ(recorded.code, 0) << recorded.err;
  // 1.5 seconds at 60 frames a second make 90 frames.
  ASSERT_EQ(digest_of(recorded.out).second, "90") << recorded.out;
  // Neither the length nor the seed is passed again, and the data folder is a new one, so the
  // journal alone has to bring the run to the same digest and frame.
  Run replayed = run({"--headless", "--replay", journal, "--data-dir", dir + "/b", "--state-digest"});
  ASSERT_EQ(replayed.code, 0) << replayed.err;
  EXPECT_EQ(digest_of(replayed.out), digest_of(recorded.out)) << replayed.out;

  // A run killed at frame 40 left no end line: the replay stops after frame 40.
  std::string text = text_of(journal);
  // Cuts just before frame 41's time event, so the text ends with the lines of frame 40.
  write(dir + "/cut.journal", text.substr(0, text.find("41 time")));
  Run cut = run({"--headless", "--replay", dir + "/cut.journal", "--data-dir", dir + "/d", "--state-digest"});
  ASSERT_EQ(cut.code, 0) << cut.err;
  EXPECT_EQ(digest_of(cut.out).second, "40") << cut.out;
}

TEST_F(JournalProgram, WithoutASeedEachSessionDrawsItsOwnAndItsJournalReplaysIt) {
  std::vector<std::string> seeds;
  for (const char* name : {"first", "second"}) {
    SCOPED_TRACE(name);
    const std::string journal = dir + "/" + name + ".journal";
    Run recorded = run({"--headless", "--autoplay", "--record", journal, "--data-dir", dir + "/" + name + "-a",
                        "--state-digest"});
    ASSERT_EQ(recorded.code, 0) << recorded.err;
    const std::string text = text_of(journal);
    const size_t at = text.find("\nseed ");
    ASSERT_NE(at, std::string::npos) << text.substr(0, 200);
    // "\nseed " is 6 characters long, so the value starts at at + 6 and runs to the next newline.
    // With at = 20 and that newline at 28, it is the 28 - 20 - 6 = 2 characters from 26 on.
    // Searching from at + 1 skips the newline the match itself starts with.
    seeds.push_back(text.substr(at + 6, text.find('\n', at + 1) - at - 6));
    Run replayed = run({"--headless", "--replay", journal, "--data-dir", dir + "/" + name + "-b", "--state-digest"});
    ASSERT_EQ(replayed.code, 0) << replayed.err;
    // Two runs without a digest line would compare equal below; this rules that out.
    EXPECT_NE(digest_of(recorded.out).first, "");
    EXPECT_EQ(digest_of(replayed.out), digest_of(recorded.out)) << replayed.out;
  }
  EXPECT_NE(seeds[0], seeds[1]) << "two sessions played the same seed";
  // A replay's seed is the journal's; one given beside it is refused, not ignored.
  Run both = run({"--headless", "--replay", dir + "/first.journal", "--seed", seeds[1], "--data-dir", dir + "/c"});
  EXPECT_EQ(both.code, 2);
  EXPECT_NE(both.err.find("--replay takes the seed"), std::string::npos) << both.err;
}

TEST_F(JournalProgram, AJournalThatCannotReplayIsRefusedInOneLineBeforeAnythingStarts) {
  const std::string journal = dir + "/run.journal";
  // A run this short is enough: the cases below edit the header and frame 3 only, or cut the end.
  ASSERT_EQ(run({"--headless", "--seconds", "0.2", "--record", journal, "--data-dir", dir + "/a"}).code, 0);
  const std::string good = text_of(journal);
  // Changes the first match in a fresh copy of the good journal, so each case has a single defect.
  // If the text to change is not there, replace throws on the npos position, and a case cannot
  // quietly test an unchanged journal.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    return t.replace(t.find(from), from.size(), to);
  };
  struct Case {
    const char* what;
    std::string text;
    std::string reason;
  };
  // 1e999 is written like a number but is beyond the range of a double. The last case drops three
  // characters, so the journal stops in the middle of a line, unlike the cut at a frame's start
  // that the first test replays.
  const Case cases[] = {
      {"another version", with("version " + std::string(program_version()), "version 0.0.9"),
       "recorded by version 0.0.9, this program is version " + std::string(program_version())},
      {"another format", with("journal 4", "journal 7"), "journal format 7"},
      {"an unknown event", with("3 time", "3 tilt"), "line 10: unknown event kind 'tilt'"},
      {"a position that is no number", with("3 time 0.016666668", "3 touch 0 began 1e999 4"), "not a pair of numbers"},
      {"a sensitivity that is no number", with("options Control=0.5", "options Control=fast"),
       "the option Control=fast is not a finite number"},
      {"truncated", good.substr(0, good.size() - 3), "truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(dir + "/bad.journal", c.text);
    // A new data folder for each case, so a prefs.db found in it could only come from this run.
    const std::string data = dir + "/data-" + std::to_string(&c - cases);
    Run r = run({"--headless", "--replay", dir + "/bad.journal", "--data-dir", data});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    // Exactly one newline means the whole refusal is a single finished line, with nothing logged
    // before or after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("undead-days: the journal " + dir + "/bad.journal is refused: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(data + "/prefs.db")) << "the refused run saved data";
  }
  // A journal that does not exist gets the same exit code 2, but a message about reading it
  // instead of a refusal of its content.
  Run missing = run({"--headless", "--replay", dir + "/none.journal"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("cannot read the journal " + dir + "/none.journal"), std::string::npos) << missing.err;
}

}  // namespace
