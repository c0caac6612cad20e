// The free-gold panel's configured values: the shipped file lands in the panel and its rows;
// a member of the wrong shape keeps the construction value and is named in the log.
#include <gtest/gtest.h>

#include "content/scene_parts.h"
#include "services/free_coin_ui_script.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

// Every value the file may set, as one comparable text.
std::string settings_of(const FREE_COIN_UI_Script& p, const std::array<std::string, 3>& names) {
  // The text reads time, then one "|id name reward" group for each app, so the accepted case below
  // gives "250|org.example.one One 1|org.example.two Two 2|...". Comparing two such texts shows at
  // once whether anything changed.
  std::string s = std::to_string(p.Time_Free_Coin);
  for (size_t i = 0; i < 3; ++i)
    s += "|" + p.Bundle_ID[i] + " " + names[i] + " " + std::to_string(p.Bundle_ID_Reword[i]);
  return s;
}

class FreeCoinSettings : public test::GameFixture {};

TEST_F(FreeCoinSettings, TheShippedFileNamesThreeAppsAndTheirRows) {
  test::LogCapture log;
  start_game();
  // A rejected member is only logged and leaves the construction value in place, so the log has to
  // be checked as well as the fields.
  EXPECT_FALSE(log.contains("free gold settings")) << log.all();
  FREE_COIN_UI_Script& panel = *game->Free_Coin_Script;
  EXPECT_EQ(panel.Time_Free_Coin, 100);
  EXPECT_EQ(panel.Bundle_ID_Reword, (std::array<int, 3>{10000, 10000, 10000}));
  ASSERT_EQ(panel.Free_Coin_Game_Script.size(), 3u);
  const std::array<std::string, 3> names = {"Night Watch", "Dead Road", "Last Bunker"};
  for (size_t i = 0; i < 3; ++i) {
    // rfind with position 0 can match only at the very start, so this is a prefix test: 0 when the
    // id begins with the text, npos otherwise.
    EXPECT_EQ(panel.Bundle_ID[i].rfind("com.undeaddays.", 0), 0u) << panel.Bundle_ID[i];
    SceneObject* title = engine->find("Free_Coin_Game_Name_" + std::to_string(i));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->get<Text>()->text, names[i]);
  }
  EXPECT_EQ(engine->find("Time_Free_Coin_Amount")->get<Text>()->text, "x100");
}

TEST(FreeCoinSettingsText, AMemberOfTheWrongShapeKeepsItsValueAndIsNamed) {
  struct Case {
    const char* json;
    const char* named;  // nullptr: nothing rejected
  };
  // The first row sets all four members and shows what is still accepted: a reward of 0, and an
  // underscore and digit inside an id. Each later row spoils one member: wrong type, negative
  // number, repeated id, two entries instead of three, path characters, an id without a dot, an id
  // part that is empty or starts with a digit, an empty name.
  const Case cases[] = {
      {R"({"Time_Free_Coin": 250, "Bundle_ID": ["org.example.one", "org.example.two", "org.example.three_3"],
           "Bundle_ID_Reword": [1, 2, 0], "App_Name": ["One", "Two", "Three"]})",
       nullptr},
      {R"({"Time_Free_Coin": "100"})", "Time_Free_Coin"},
      {R"({"Time_Free_Coin": -1})", "Time_Free_Coin"},
      {R"({"Bundle_ID": ["org.example.one", "org.example.one", "org.example.two"]})", "Bundle_ID"},
      {R"({"Bundle_ID": ["org.example.one", "org.example.two"]})", "Bundle_ID"},
      {R"({"Bundle_ID": ["../../escape", "org.example.two", "org.example.three"]})", "Bundle_ID"},
      {R"({"Bundle_ID": ["User_Gold", "org.example.two", "org.example.three"]})", "Bundle_ID"},
      {R"({"Bundle_ID": ["org.example.", "org.1example.two", "org.example.three"]})", "Bundle_ID"},
      {R"({"Bundle_ID_Reword": [10, -5, 10]})", "Bundle_ID_Reword"},
      {R"({"App_Name": ["One", "", "Three"]})", "App_Name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    FREE_COIN_UI_Script panel;
    // The names start as a, b, c, so an untouched array can be told from one the settings wrote.
    std::array<std::string, 3> names = {"a", "b", "c"};
    const std::string before = settings_of(panel, names);
    test::LogCapture log;
    // A rejected member is not a failed call: the result is still true, and only the log line
    // tells of the rejection.
    EXPECT_TRUE(content::apply_free_coin_settings(c.json, panel, names));
    if (c.named) {
      // The quotes around the name and the words after it tie the count to the message about this
      // member alone.
      EXPECT_EQ(log.count(LogLevel::Error, std::string("\"") + c.named + "\" must be"), 1) << log.all();
      EXPECT_EQ(settings_of(panel, names), before);
    } else {
      EXPECT_EQ(log.lines().size(), 0u) << log.all();
      EXPECT_EQ(settings_of(panel, names),
                "250|org.example.one One 1|org.example.two Two 2|org.example.three_3 Three 0");
    }
  }
  FREE_COIN_UI_Script panel;
  std::array<std::string, 3> names;
  test::LogCapture log;
  // The array is never closed, so the text is not JSON at all, and this is the case that returns
  // false.
  EXPECT_FALSE(content::apply_free_coin_settings("[1, 2", panel, names));
  // A misspelled key is reported by name but does not make the call fail.
  EXPECT_TRUE(content::apply_free_coin_settings(R"({"Bundle_IDs": []})", panel, names));
  EXPECT_TRUE(log.contains("unknown setting \"Bundle_IDs\"")) << log.all();
}

}  // namespace
