// The language text tables: their order of loading with its stop at a missing language, and the
// language label that shows an entry each time it is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "actors/alldata.h"
#include "actors/language_script.h"
#include "core/link_script.h"
#include "support/app_fixture.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

class TextTables : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    assets = test::make_temp_dir("ud-assets");
  }
  void TearDown() override {
    AppFixture::TearDown();
    std::filesystem::remove_all(assets);
  }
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
  ALLDATA::Make_Text_Data_Init();
  const auto& t = *ALLDATA::TEXT_DATA;
  ASSERT_TRUE(t[0] && t[1] && t[2]);
  EXPECT_EQ(t[0]->size(), 3u);
  EXPECT_EQ(t[0]->at(7).Text_Data, "Seven") << "an index given as a numeric string";
  EXPECT_EQ(t[0]->at(8).Text_Data, "") << "null gives empty text";
  EXPECT_EQ(t[1]->at(0).Text_Data, "시작");
  EXPECT_TRUE(t[2]->empty()) << "the missing language keeps an empty table";
  for (size_t i = 3; i < t.size(); ++i) EXPECT_FALSE(t[i]) << ALLDATA::Language_Kind[i];
  // A second call builds nothing again, even when the files changed.
  write("en", R"([{"IDX": 0, "Text": "Changed"}])");
  ALLDATA::Make_Text_Data_Init();
  EXPECT_EQ((*ALLDATA::TEXT_DATA)[0]->at(0).Text_Data, "Start");
}

TEST_F(TextTables, MalformedEntriesEndThatFileWithAnError) {
  write("en", R"([{"IDX": 0, "Text": "A"}, {"Text": "no index"}, {"IDX": 2, "Text": "never"}])");
  write("kr", R"({"IDX": 0})");
  make_engine(assets);
  test::LogCapture log;
  ALLDATA::Make_Text_Data_Init();
  const auto& t = *ALLDATA::TEXT_DATA;
  EXPECT_EQ(t[0]->size(), 1u) << "rows before the fault stay";
  EXPECT_GE(log.count(LogLevel::Error, "IDX"), 1);
  EXPECT_TRUE(t[1] && t[1]->empty()) << "a root that is no array ends the load there";
  EXPECT_FALSE(t[2]);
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
  label.set_active(false);
  label.set_active(true);
  EXPECT_EQ(text.text, "옵션");

  SceneObject& code_written = engine->create("Score", engine->find("Canvas"));
  Text& score = code_written.add<Text>();
  score.text = "1,234";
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
