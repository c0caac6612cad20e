// The configured values: the shipped file lands in the app context; a missing or malformed file,
// a member missing or of the wrong shape, is an error that names the file and the member.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "content/scene_parts.h"
#include "core/link_script.h"
#include "platform/codec.h"
#include "platform/version.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

// Loads the settings in three ways: through a full game start, from a temporary assets directory
// holding an unusable file, and from text made by altering the shipped file. The first compares
// the engine's Link_Script with the shipped JSON parsed separately here; the others fill a local
// Link_Script, so a failed load can be compared with a default-constructed one. The list and
// settings_of helpers turn values into text, so one string comparison covers many numbers and a
// failure prints both sides. Log capture checks the other half of the contract: an error comes
// back in the Status and is not logged, while an unknown member is only logged.
std::string list(const std::vector<int>& v) {
  std::string s;
  // The comma after each number keeps different lists apart: {1, 23} gives "1,23," and {12, 3}
  // gives "12,3,".
  for (int n : v) s += std::to_string(n) + ",";
  return s;
}
// Copies the array into a vector and hands it to the overload above, so fixed-size and growing
// lists give the same text for the same numbers.
template <size_t N>
std::string list(const std::array<int, N>& a) {
  return list(std::vector<int>(a.begin(), a.end()));
}

// Every setting the file may set, as one comparable text.
std::string settings_of(const Link_Script& l) {
  std::ostringstream s;
  s << l.Game_Version << "|" << l.Google_Review_URL << "|" << l.Free_Gold << "|" << l.Flashbang_Price << "|"
    << list(l.Gun_Use_Price) << "|" << list(l.Gun_Unlock_Day);
  // A new setting in Link_Script has to be added here as well, or the check that a bad file
  // changes nothing will not notice it changing.
  for (const auto* t : {&l.Day_01_10, &l.Day_11_20, &l.Day_21_30, &l.Day_31_40, &l.Day_41_50, &l.Day_51_60,
                        &l.Day_61_70, &l.Day_71_80, &l.Day_81_90, &l.Day_91_100})
    s << "|" << list(*t);
  return s.str();
}

std::vector<int> ints(const Json& a) {
  std::vector<int> out;
  for (size_t i = 0; i < a.size(); ++i) out.push_back(static_cast<int>(a.at(i).as_integer()));
  return out;
}

class GameSettings : public test::GameFixture {};

TEST_F(GameSettings, ShippedFileReachesTheContext) {
  std::ifstream in(std::string(UD_SOURCE_DIR) + "/assets/" + content::kGameSettingsPath);
  std::stringstream text;
  text << in.rdbuf();
  auto doc = Json::parse(text.str());
  ASSERT_TRUE(doc) << doc.reason();

  // The capture must exist before start_game, or messages logged while the game starts would be
  // missed.
  test::LogCapture log;
  start_game();
  EXPECT_EQ(log.count("game settings"), 0) << log.all();
  Link_Script& l = Link_Script::of(*engine);
  EXPECT_EQ(l.Game_Version, "v" + std::string(program_version()));  // the build's, not the file's
  EXPECT_EQ(l.Google_Review_URL, doc->get("Google_Review_URL").as_string());
  EXPECT_EQ(l.Free_Gold, doc->get("Free_Gold").as_integer());
  EXPECT_EQ(l.Flashbang_Price, doc->get("Flashbang_Price").as_integer());
  EXPECT_EQ(list(l.Gun_Use_Price), list(ints(doc->get("Gun_Use_Price"))));
  EXPECT_EQ(list(l.Gun_Unlock_Day), list(ints(doc->get("Gun_Unlock_Day"))));

  // Ten tables of kinds 0..4 (the fifth joins on the later days), the harder kinds weighing more
  // as the days go on.
  const std::vector<const std::vector<int>*> tables = {&l.Day_01_10, &l.Day_11_20, &l.Day_21_30, &l.Day_31_40,
                                                       &l.Day_41_50, &l.Day_51_60, &l.Day_61_70, &l.Day_71_80,
                                                       &l.Day_81_90, &l.Day_91_100};
  // One table is compared with the file number by number; the loop below checks all ten by range
  // and mean.
  EXPECT_EQ(list(l.Day_41_50), list(ints(doc->get("Day_Tables").get("Day_41_50"))));
  // Lies below any mean of kinds 0 and up, so the first table passes. After that the mean must
  // rise strictly: a table averaging 1.5 followed by another averaging 1.5 fails.
  double previous = -1;
  for (const auto* t : tables) {
    // Guards the division below: an empty table would give 0.0 / 0, a NaN, which fails this
    // comparison and, kept in previous, the next one too.
    ASSERT_FALSE(t->empty());
    double sum = 0;
    for (int kind : *t) {
      EXPECT_GE(kind, 0);
      EXPECT_LE(kind, 4);
      sum += kind;
    }
    double mean = sum / static_cast<double>(t->size());
    EXPECT_GT(mean, previous);
    previous = mean;
  }
}

TEST_F(GameSettings, AnUnusableFileIsAnErrorNamingItAndChangesNothing) {
  const Link_Script built_in;
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    const char* reason;
  };
  // Twice the allowed depth. The brackets are never closed either, so getting the depth message
  // shows that the limit is applied on the way down, before the end of the text is reached. The
  // string must outlive the loop, since the case keeps only its c_str().
  const std::string deep(200, '[');
  for (const Case& c : {Case{"missing", nullptr, "cannot read config/game_settings.json"},
                        Case{"not JSON", "{\"Free_Gold\": 900,", "config/game_settings.json is not valid JSON"},
                        Case{"not an object", "[1, 2, 3]", "config/game_settings.json must hold a JSON object"},
                        Case{"nested too deep", deep.c_str(), "nests deeper than 100 levels"}}) {
    SCOPED_TRACE(c.name);
    std::string assets = test::make_temp_dir("ud-settings");
    // For the missing file the directory exists but stays empty.
    if (c.content) {
      std::filesystem::create_directories(assets + "/config");
      // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
      // file before the engine can read it.
      std::ofstream(assets + "/" + content::kGameSettingsPath) << c.content;
    }
    make_engine(assets);
    Link_Script link;
    // Created after the engine, so that only what load_game_settings logs is counted.
    test::LogCapture log;
    Status s = content::load_game_settings(*engine, link);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.reason().find(c.reason), std::string::npos) << s.reason();
    EXPECT_EQ(settings_of(link), settings_of(built_in));
    EXPECT_EQ(log.lines().size(), 0u) << log.all();  // the caller says it, once
    std::filesystem::remove_all(assets);
  }
}

// The shipped file with one member changed (or taken out, for a null value).
std::string shipped_with(const std::string& key, const char* json_value, const std::string& table = "") {
  std::ifstream in(std::string(UD_SOURCE_DIR) + "/assets/" + content::kGameSettingsPath);
  std::stringstream text;
  text << in.rdbuf();
  Json doc = *Json::parse(text.str());
  Json* at = &doc;
  Json tables;
  // For a key inside a nested object, at points to that object, held in tables. The edit is made
  // there, and the result is put back under its own name before the dump.
  if (!table.empty()) {
    tables = doc.get(table);
    at = &tables;
  }
  if (json_value) {
    // The value is JSON source, so a string needs its own quotes inside the C++ literal, and it
    // must parse, since the result is dereferenced unchecked.
    at->set(key, *Json::parse(json_value));
  } else {
    // Removal is done by building a new object from every other key.
    Json without = Json::object();
    for (const std::string& k : at->keys())
      if (k != key) without.set(k, at->get(k));
    *at = without;
  }
  if (!table.empty()) doc.set(table, tables);
  return doc.dump();
}

TEST_F(GameSettings, EveryMemberIsRequiredAndOneOfTheWrongShapeIsNamed) {
  struct Case {
    const char* key;
    const char* value;  // nullptr: taken out
    const char* table;  // a day table's key lies in "Day_Tables"
    const char* reason;
  };
  // Each bad value breaks the one rule its reason names: Gun_Unlock_Day has its six numbers but
  // starts with 0, below the minimum of 1, while Gun_Use_Price has three numbers instead of six.
  const Case cases[] = {
      {"Google_Review_URL", nullptr, "", "\"Google_Review_URL\" is missing"},
      {"Free_Gold", nullptr, "", "\"Free_Gold\" is missing"},
      {"Day_Tables", nullptr, "", "\"Day_Tables\" is missing"},
      {"Day_51_60", nullptr, "Day_Tables", "\"Day_51_60\" is missing"},
      {"Gun_Use_Price", "[0, 1000, 5000]", "", "\"Gun_Use_Price\" must be 6 whole numbers"},
      {"Gun_Unlock_Day", "[0, 10, 20, 40, 70, 100]", "", "\"Gun_Unlock_Day\" must be 6 whole numbers of at least 1"},
      {"Free_Gold", "-5", "", "\"Free_Gold\" must be a whole number of at least 0"},
      {"Flashbang_Price", "2.5", "", "\"Flashbang_Price\" must be a whole number"},
      {"Google_Review_URL", "\"javascript:alert(1)\"", "", "\"Google_Review_URL\" must be an https:// or market://"},
      {"Day_01_10", "[]", "Day_Tables", "\"Day_01_10\" must be a non-empty list of zombie kinds"},
      {"Day_01_10", "[0, -1]", "Day_Tables", "\"Day_01_10\" must be a non-empty list"},
      {"Day_Tables", "[0, 1]", "", "\"Day_Tables\" must be an object of day tables"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + (c.value ? c.value : "taken out"));
    Link_Script link;
    test::LogCapture log;
    Status s = content::apply_game_settings(shipped_with(c.key, c.value, c.table), link);
    ASSERT_FALSE(s.ok());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(s.reason().rfind("config/game_settings.json: ", 0), 0u) << s.reason();
    EXPECT_NE(s.reason().find(c.reason), std::string::npos) << s.reason();
    EXPECT_EQ(log.lines().size(), 0u) << log.all();
  }

  // A member of the wrong shape keeps its built-in value; the good ones beside it still apply.
  const Link_Script built_in;
  Link_Script link;
  EXPECT_FALSE(content::apply_game_settings(shipped_with("Free_Gold", "-5"), link).ok());
  EXPECT_EQ(link.Free_Gold, built_in.Free_Gold);
  // This is the price in the shipped file; changing it there means changing it here.
  EXPECT_EQ(link.Flashbang_Price, 250);
  EXPECT_FALSE(link.Day_91_100.empty());
}

TEST_F(GameSettings, UnknownMembersAreToldAndIgnored) {
  Link_Script link;
  test::LogCapture log;
  // The misspelt key is added beside the real Free_Gold, so no required member is missing and the
  // load still succeeds.
  Status s = content::apply_game_settings(shipped_with("Free_Gol", "700"), link);
  EXPECT_TRUE(s.ok()) << s.reason();
  EXPECT_EQ(log.count(LogLevel::Warning, "unknown setting \"Free_Gol\""), 1) << log.all();
}

}  // namespace
