// The language text tables: their order of loading with its stop at a missing language, indices
// that are no int, English as every language's fall-back and the error when English itself
// fails, and the language label that shows an entry each time it is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "actors/alldata.h"
#include "actors/language_script.h"
#include "core/link_script.h"
#include "support/app_fixture.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

// Writes small JSON tables into a temporary asset folder, builds an engine over it, runs
// ALLDATA::Make_Text_Data_Init and checks the tables, the returned status and the log. Later tests
// go on from the tables to the text lookups and to labels on a canvas. The tables are static state
// of ALLDATA, and a second load leaves them as they are, so a test that loads several different
// files calls ALLDATA::Clear before each one.
class TextTables : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    assets = test::make_temp_dir("ud-assets");
  }
  // The folder goes last, so the files exist for as long as the base fixture is still taking
  // things down.
  void TearDown() override {
    AppFixture::TearDown();
    std::filesystem::remove_all(assets);
  }
  // Opening the stream truncates, so a second call for the same code replaces the table. The
  // temporary stream closes at the end of its statement, which puts the whole text on disk before
  // a load can read it.
  void write(const std::string& code, const std::string& json) {
    std::filesystem::create_directories(assets + "/111_LanguageFile/" + code);
    std::ofstream(assets + "/111_LanguageFile/" + code + "/TextData") << json;
  }
  std::string assets;
};

TEST_F(TextTables, LoadStopsAtTheFirstMissingLanguage) {
  write("en", R"([{"IDX": 0, "Text": "Start"}, {"IDX": "7", "Text": "Seven"}, {"IDX": 8, "Text": null}])");
  write("kr", R"([{"IDX": 0, "Text": "시작"}])");
  write("zhhans", R"([{"IDX": 0, "Text": "开始"}])");  // after the gap: never read
  make_engine(assets);
  test::LogCapture log;
  EXPECT_TRUE(ALLDATA::of(*engine).Make_Text_Data_Init()) << "English is whole: the game can start";
  EXPECT_EQ(log.count(LogLevel::Warning, "111_LanguageFile/jp/TextData"), 1) << log.all();
  const auto& t = *ALLDATA::of(*engine).TEXT_DATA;
  ASSERT_TRUE(t[0] && t[1] && t[2]);
  EXPECT_EQ(t[0]->size(), 3u);
  EXPECT_EQ(t[0]->at(7).Text_Data, "Seven") << "an index given as a numeric string";
  EXPECT_EQ(t[0]->at(8).Text_Data, "") << "null gives empty text";
  EXPECT_EQ(t[1]->at(0).Text_Data, "시작");
  EXPECT_TRUE(t[2]->empty()) << "the missing language keeps an empty table";
  for (size_t i = 3; i < t.size(); ++i) EXPECT_FALSE(t[i]) << ALLDATA::Language_Kind[i];
  // A second call builds nothing again, even when the files changed.
  write("en", R"([{"IDX": 0, "Text": "Changed"}])");
  ALLDATA::of(*engine).Make_Text_Data_Init();
  EXPECT_EQ((*ALLDATA::of(*engine).TEXT_DATA)[0]->at(0).Text_Data, "Start");
}

TEST_F(TextTables, MalformedEntriesEndThatFileWithAnError) {
  write("en", R"([{"IDX": 0, "Text": "A"}, {"Text": "no index"}, {"IDX": 2, "Text": "never"}])");
  write("kr", R"({"IDX": 0})");
  make_engine(assets);
  test::LogCapture log;
  Status status = ALLDATA::of(*engine).Make_Text_Data_Init();
  EXPECT_FALSE(status) << "English lacks its later entries, and nothing stands in for them";
  EXPECT_NE(status.reason().find("111_LanguageFile/en/TextData"), std::string::npos) << status.reason();
  const auto& t = *ALLDATA::of(*engine).TEXT_DATA;
  EXPECT_EQ(t[0]->size(), 1u) << "rows before the fault stay";
  EXPECT_GE(log.count(LogLevel::Error, "IDX"), 1);
  EXPECT_TRUE(t[1] && t[1]->empty()) << "a root that is no array ends the load there";
  EXPECT_FALSE(t[2]);
}

struct IndexCase {
  const char* idx;  // as written in the file
  // Empty when the entry must be refused.
  std::optional<int> key;
};

// An index is a whole number in the range of int, written as a number or a string of digits;
// anything else is a fault of that entry, never a wrapped or truncated key.
TEST_F(TextTables, AnIndexOutsideIntOrWithAFractionIsAFaultOfItsEntry) {
  const std::vector<IndexCase> cases = {
      {"7", 7},           {"7.0", 7},          {"\"12\"", 12},      {"-5", -5},
      {"2147483647", 2147483647},              {"-2147483648", -2147483647 - 1},
      {"2.9", {}},        {"-0.5", {}},        {"1e300", {}},       {"-1e300", {}},
      {"4294967296", {}}, {"2147483648", {}},  {"-2147483649", {}}, {"18446744073709551615", {}},
      {"\"4294967296\"", {}},                 {"\"2.9\"", {}},     {"\" 7\"", {}},
      {"true", {}},       {"null", {}},        {"[3]", {}}};
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.idx);
    write("en", std::string(R"([{"IDX": 1, "Text": "first"}, {"IDX": )") + c.idx +
                    R"(, "Text": "case"}, {"IDX": 3, "Text": "last"}])");
    make_engine(assets);
    test::LogCapture log;
    Status status = ALLDATA::of(*engine).Make_Text_Data_Init();
    const auto& english = *(*ALLDATA::of(*engine).TEXT_DATA)[0];
    EXPECT_EQ(english.at(1).Text_Data, "first");
    if (c.key) {
      EXPECT_TRUE(status) << status.reason();
      ASSERT_TRUE(english.count(*c.key));
      EXPECT_EQ(english.at(*c.key).Text_Data, "case");
      EXPECT_EQ(english.at(*c.key).Index, *c.key);
      EXPECT_EQ(english.size(), 3u);
    } else {
      EXPECT_EQ(english.size(), 1u) << "the faulty entry ends the file: no key it could wrap to";
      EXPECT_EQ(log.count(LogLevel::Error, "entry 1"), 1) << log.all();
      EXPECT_FALSE(status);
    }
  }
}

TEST_F(TextTables, EnglishThatCannotBeReadIsAnErrorNamingTheFile) {
  for (const char* content : std::vector<const char*>{"", "not json", "[]", "{\"IDX\": 0}", nullptr}) {
    SCOPED_TRACE(content ? content : "no file");
    std::filesystem::remove_all(assets + "/111_LanguageFile");
    if (content) write("en", content);
    write("kr", R"([{"IDX": 0, "Text": "시작"}])");
    make_engine(assets);
    test::LogCapture log;
    Status status = ALLDATA::of(*engine).Make_Text_Data_Init();
    ASSERT_FALSE(status);
    EXPECT_NE(status.reason().find("English text table 111_LanguageFile/en/TextData"), std::string::npos)
        << status.reason();
    EXPECT_FALSE(ALLDATA::of(*engine).Make_Text_Data_Init()) << "a second call gives the same answer";
    EXPECT_FALSE((*ALLDATA::of(*engine).TEXT_DATA)[1]) << "the load stopped at English";
  }
}

// The same index is the same message everywhere: a table lacking English's texts is told once at
// load (and its lookups fail as ever); English lacking another table's is a fault of English.
TEST_F(TextTables, TablesThatDisagreeAreToldOnceAndEnglishLackingOneIsAnError) {
  write("en", R"([{"IDX": 0, "Text": "Start"}, {"IDX": 1, "Text": "Stop"}, {"IDX": 2, "Text": "Go"}])");
  write("kr", R"([{"IDX": 0, "Text": "시작"}])");
  make_engine(assets);
  {
    test::LogCapture log;
    EXPECT_TRUE(ALLDATA::of(*engine).Make_Text_Data_Init());
    EXPECT_EQ(log.count(LogLevel::Warning, "111_LanguageFile/kr/TextData lacks 2 of the texts English has (1, 2)"), 1)
        << log.all();
    EXPECT_EQ(log.lines().size(), 2u) << log.all();  // and jp, which is not there
  }
  write("en", R"([{"IDX": 0, "Text": "Start"}])");
  write("kr", R"([{"IDX": 0, "Text": "시작"}, {"IDX": 5, "Text": "다섯"}])");
  make_engine(assets);
  Status status = ALLDATA::of(*engine).Make_Text_Data_Init();
  ASSERT_FALSE(status);
  EXPECT_NE(status.reason().find("111_LanguageFile/en/TextData lacks 1 texts that 111_LanguageFile/kr/TextData has (5)"),
            std::string::npos)
      << status.reason();
}

// A language whose table cannot be read shows English, in its labels and in the texts the code
// fills in, the way a broken Russian table does.
TEST_F(TextTables, ALanguageThatCannotBeReadShowsEnglish) {
  write("en", R"([{"IDX": 3, "Text": "Options"}, {"IDX": 314, "Text": "DAY {0}"}])");
  write("kr", R"([{"IDX": 3, "Text": "옵션"}, {"IDX": 314, "Text": "{0}일차"}])");
  write("jp", "[]");
  make_engine(assets);
  Link_Script& link = start_context();
  for (int language : {2, 11, 14}) {  // the broken one, and two the load never reached
    SCOPED_TRACE(ALLDATA::Language_Kind[static_cast<size_t>(language)]);
    link.Option_Language = language;
    std::string text;
    test::LogCapture log;
    EXPECT_TRUE(Find_Language_Text(*engine, 3, text));
    EXPECT_EQ(text, "Options");
    EXPECT_EQ(Language_Text_With(*engine, 314, "7"), "DAY 7");
    EXPECT_EQ(log.count(LogLevel::Error, ""), 0) << log.all();
    SceneObject& label = engine->create("Label", engine->find("Canvas"));
    Text& widget = label.add<Text>();
    label.add<LANGUAGE_Script>(3);
    EXPECT_EQ(widget.text, "Options");
  }
  link.Option_Language = 1;
  EXPECT_EQ(Language_Text_With(*engine, 314, "7"), "7일차") << "a readable language keeps its own words and order";
  test::LogCapture log;
  EXPECT_EQ(Language_Text_With(*engine, 99, "7"), "");
  EXPECT_EQ(log.count(LogLevel::Error, "99"), 1) << "an entry a readable table lacks is still an error";
}

TEST_F(TextTables, LanguageLabelShowsItsEntryEachTimeItIsShown) {
  write("en", R"([{"IDX": 3, "Text": "Options"}])");
  write("kr", R"([{"IDX": 3, "Text": "옵션"}])");
  make_engine(assets);
  Link_Script& link = start_context();
  SceneObject& label = engine->create("Label", engine->find("Canvas"));
  Text& text = label.add<Text>();
  text.text = "before";
  label.add<LANGUAGE_Script>(3);
  EXPECT_EQ(text.text, "Options");
  link.Option_Language = 1;
  EXPECT_EQ(text.text, "Options") << "a language change shows at the next showing";
  // Hiding and showing again is what makes the label look its entry up anew.
  label.set_active(false);
  label.set_active(true);
  EXPECT_EQ(text.text, "옵션");

  SceneObject& code_written = engine->create("Score", engine->find("Canvas"));
  Text& score = code_written.add<Text>();
  score.text = "1,234";
  // Added without an index, which leaves it at -1; the off and on below would overwrite the score
  // if that were taken for an entry.
  code_written.add<LANGUAGE_Script>();
  code_written.set_active(false);
  code_written.set_active(true);
  EXPECT_EQ(score.text, "1,234") << "index -1 never touches its text";

  test::LogCapture log;
  SceneObject& missing = engine->create("Missing", engine->find("Canvas"));
  Text& kept = missing.add<Text>();
  kept.text = "kept";
  missing.add<LANGUAGE_Script>(99);
  EXPECT_EQ(kept.text, "kept") << "a failed lookup keeps the widget's text";
  EXPECT_EQ(log.count(LogLevel::Error, "99"), 1);
}

}  // namespace
