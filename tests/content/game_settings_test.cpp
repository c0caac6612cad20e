// The configured values: the shipped file lands in the app context; a missing or malformed file,
// or a member of the wrong shape, keeps the construction values and says so in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "content/scene_parts.h"
#include "core/link_script.h"
#include "platform/codec.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

std::string list(const std::vector<int>& v) {
  std::string s;
  for (int n : v) s += std::to_string(n) + ",";
  return s;
}
template <size_t N>
std::string list(const std::array<int, N>& a) {
  return list(std::vector<int>(a.begin(), a.end()));
}

// Every setting the file may set, as one comparable text.
std::string settings_of(const Link_Script& l) {
  std::ostringstream s;
  s << l.Game_Version << "|" << l.Google_Review_URL << "|" << l.Free_Gold << "|" << l.Flashbang_Price << "|"
    << list(l.Gun_Use_Price) << "|" << list(l.Gun_Unlock_Day);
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

  test::LogCapture log;
  start_game();
  EXPECT_EQ(log.count("game settings"), 0) << log.all();
  Link_Script& l = Link_Script::of(*engine);
  EXPECT_EQ(l.Game_Version, doc->get("Game_Version").as_string());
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
  EXPECT_EQ(list(l.Day_41_50), list(ints(doc->get("Day_Tables").get("Day_41_50"))));
  double previous = -1;
  for (const auto* t : tables) {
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

TEST_F(GameSettings, AnUnusableFileKeepsEveryBuiltInValueWithOneLine) {
  const Link_Script built_in;
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
  };
  for (const Case& c : {Case{"missing", nullptr}, Case{"not JSON", "{\"Free_Gold\": 900,"},
                        Case{"not an object", "[1, 2, 3]"}}) {
    SCOPED_TRACE(c.name);
    std::string assets = test::make_temp_dir("ud-settings");
    if (c.content) {
      std::filesystem::create_directories(assets + "/config");
      std::ofstream(assets + "/" + content::kGameSettingsPath) << c.content;
    }
    make_engine(assets);
    Link_Script link;
    test::LogCapture log;
    EXPECT_FALSE(content::load_game_settings(*engine, link));
    EXPECT_EQ(settings_of(link), settings_of(built_in));
    EXPECT_EQ(log.count(LogLevel::Error, "game_settings.json"), 1) << log.all();
    EXPECT_EQ(log.lines().size(), 1u) << log.all();
    std::filesystem::remove_all(assets);
  }
}

TEST_F(GameSettings, AMemberOfTheWrongShapeKeepsItsValueAndIsNamed) {
  const Link_Script built_in;
  struct Case {
    const char* json;
    const char* named;
  };
  const Case cases[] = {
      {R"({"Gun_Use_Price": [0, 1000, 5000]})", "Gun_Use_Price"},
      {R"({"Gun_Unlock_Day": [0, 10, 20, 40, 70, 100]})", "Gun_Unlock_Day"},
      {R"({"Free_Gold": -5})", "Free_Gold"},
      {R"({"Flashbang_Price": 2.5})", "Flashbang_Price"},
      {R"({"Game_Version": ""})", "Game_Version"},
      {R"j({"Google_Review_URL": "javascript:alert(1)"})j", "Google_Review_URL"},
      {R"({"Day_Tables": {"Day_01_10": []}})", "Day_01_10"},
      {R"({"Day_Tables": {"Day_01_10": [0, -1]}})", "Day_01_10"},
      {R"({"Day_Tables": [0, 1]})", "Day_Tables"},
      {R"({"Free_Gol": 700})", "Free_Gol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Link_Script link;
    test::LogCapture log;
    EXPECT_TRUE(content::apply_game_settings(c.json, link));
    EXPECT_EQ(settings_of(link), settings_of(built_in));
    EXPECT_EQ(log.count(std::string("\"") + c.named + "\""), 1) << log.all();
  }

  // The good members beside a bad one still apply.
  Link_Script link;
  test::LogCapture log;
  content::apply_game_settings(
      R"({"Free_Gold": -5, "Flashbang_Price": 300, "Day_Tables": {"Day_91_100": [3, 3, 2]}})", link);
  EXPECT_EQ(link.Free_Gold, built_in.Free_Gold);
  EXPECT_EQ(link.Flashbang_Price, 300);
  EXPECT_EQ(list(link.Day_91_100), "3,3,2,");
}

}  // namespace
