// Every language table against the fonts and the game scene: each text has a face with its
// glyphs, and each label of the scene shows its texts of every table at a readable size.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "actors/alldata.h"
#include "actors/language_script.h"
#include "content/view_effects.h"
#include "ui/text_ids.h"
#include "engine/text/text_render.h"
#include "platform/codec.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

// Reads the text table of each language from the source tree and tries its texts against a real
// TextEngine. SetUp prepares the engine and the tables afresh for each test. The first test needs
// only those two and asks for missing glyphs; the other two also start the game, because they take
// box, font size and weight from the labels of the scene. Checks inside the loops do not stop the
// test, so one run can report gaps in several languages.
struct Table {
  std::string code;
  std::map<int, std::string> texts;
};

// Lists code points for failure messages, so 閃 becomes " U+9583". No missing glyphs give an empty
// string, which is what the callers compare with. The cast makes the stream print a number.
std::string hex(std::u32string_view s) {
  std::ostringstream out;
  for (char32_t c : s) out << " U+" << std::hex << std::uppercase << static_cast<uint32_t>(c);
  return out.str();
}

// Reads the tables straight from the files, so a gap in the languages hides none after it.
std::vector<Table> language_tables() {
  std::vector<Table> out;
  const std::filesystem::path root = std::filesystem::path(UD_SOURCE_DIR) / "assets/111_LanguageFile";
  for (const std::string& code : ALLDATA::Language_Kind) {
    std::ifstream in(root / code / "TextData", std::ios::binary);
    // A language without a file is passed over here; SetUp fails only when no table at all was
    // read.
    if (!in) continue;
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto json = Json::parse(bytes.str());
    EXPECT_TRUE(json.ok()) << code << ": " << json.reason();
    if (!json || !json->is_array()) continue;
    Table t{code, {}};
    for (size_t i = 0; i < json->size(); ++i) {
      Json row = json->at(i);
      auto idx = json_lenient_int(row.get("IDX"));
      if (!idx) {
        ADD_FAILURE() << code << ": entry " << i << " has no whole-number IDX";
        continue;
      }
      // Keyed by IDX, not by position in the array; if two rows share an IDX, the later one
      // replaces the earlier.
      t.texts[static_cast<int>(*idx)] = json_lenient_text(row.get("Text"));
    }
    out.push_back(std::move(t));
  }
  return out;
}

class LanguageFonts : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    auto made = TextEngine::create();
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can use
    // text and tables without checking them again.
    ASSERT_TRUE(made.ok()) << made.reason();
    text = std::move(*made);
    tables = language_tables();
    ASSERT_FALSE(tables.empty()) << "no language table under assets/111_LanguageFile";
  }
  std::unique_ptr<TextEngine> text;
  std::vector<Table> tables;
};

TEST_F(LanguageFonts, EveryTextOfEveryTableHasAFaceForEachCharacter) {
  for (const Table& t : tables)
    for (const auto& [idx, s] : t.texts) {
      // Both weights are tried for every text, whatever the scene uses now, so a label can be
      // switched to bold without losing characters.
      EXPECT_EQ(hex(text->missing_glyphs(s, t.code, false)), "") << t.code << " #" << idx << " \"" << s << "\"";
      EXPECT_EQ(hex(text->missing_glyphs(s, t.code, true)), "") << t.code << " #" << idx << " in bold";
    }
}

TEST_F(LanguageFonts, EveryLabelOfTheSceneShowsEachLanguagesTextReadably) {
  start_game();
  // Labels in hidden screens and popups count too: they are shown later.
  std::vector<LANGUAGE_Script*> labels;
  for (SceneObject* root : engine->roots())
    for (LANGUAGE_Script* l : root->get_in_children<LANGUAGE_Script>(true))
      if (l->Text_Index >= 0) labels.push_back(l);
  ASSERT_FALSE(labels.empty()) << "the scene has no language labels";

  int checked = 0;
  for (LANGUAGE_Script* l : labels) {
    const std::string name = l->object().name();
    const Text* label = l->object().get<Text>();
    const UIRect* rect = l->object().get<UIRect>();
    if (!label || !rect) {
      ADD_FAILURE() << name << ": a language label needs a Text and a UIRect";
      continue;
    }
    // At the reference resolution a canvas unit is a pixel.
    const Rect box = rect->canvas_rect();
    const int size = static_cast<int>(std::lround(label->font_size));
    const float readable = readable_text_size(label->font_size);
    // The smallest size the fit may shrink to. Taking off 0.01 absorbs float error: 14.004 becomes
    // 14, not 15. The outer minimum keeps it from passing size: if both values were 20.4, rounding
    // gives 20 but ceil gives 21.
    const int min = std::min(size, static_cast<int>(std::ceil(readable - 0.01f)));
    // A label that names the device used last shows each of its texts in turn.
    std::vector<int> shown = {l->Text_Index};
    // Climbs from the label itself through its parents and stops at the first Input_Hint_View.
    // Negative entries and the label's own index are left out, so no text is laid out twice for
    // that reason.
    for (const SceneObject* o = &l->object(); o; o = o->parent())
      if (const auto* hint = o->get<content::Input_Hint_View>()) {
        for (int i : hint->index)
          if (i >= 0 && i != l->Text_Index) shown.push_back(i);
        break;
      }
    for (const int index : shown) {
      for (const Table& t : tables) {
        auto it = t.texts.find(index);
        if (it == t.texts.end()) {
          ADD_FAILURE() << t.code << ": no text #" << index << " for label " << name;
          continue;
        }
        TextLayout fit = text->fit({it->second, t.code, label->bold, size, min, box.w, box.h});
        ++checked;
        EXPECT_TRUE(fit.fits) << t.code << " #" << index << " \"" << it->second << "\" overflows "
                              << name << " (" << box.w << " x " << box.h << ", size " << label->font_size
                              << "): needs " << fit.width << " x " << fit.height << " at " << fit.pixel_size;
        // A label set smaller than the readable size is held only to its own size here; the fixed
        // limit of 14 below is what reports it.
        EXPECT_GE(static_cast<float>(fit.pixel_size), std::min(readable, label->font_size) - 0.01f)
            << t.code << " #" << index << " in " << name;
        EXPECT_GE(label->font_size, 14.0f) << name << " is set below the readable size";
      }
    }
  }
  // Without this the test would pass if every label had been skipped.
  EXPECT_GT(checked, 0);
}

// The day-1 help in Japanese, laid out in its plate as windows of several sizes draw it: no line
// ends inside a word, 閃光弾 above all, whatever the width.
TEST_F(LanguageFonts, TheJapaneseHelpBreaksOnlyBetweenWordsAtEveryWindowSize) {
  start_game();
  SceneObject* help = engine->find("Help_Text_Label");
  ASSERT_NE(help, nullptr);
  const Text* label = help->get<Text>();
  const Rect box = help->get<UIRect>()->canvas_rect();
  std::string words;
  for (const Table& t : tables)
    if (t.code == "jp") words = t.texts.at(text::kHelp);
  // Also stops the test when there is no jp table, since words is then still empty.
  ASSERT_NE(words.find("閃"), std::string::npos);
  // Runs 31 scales from 0.5 to 2.0. The limit sits slightly above 2 because repeated adding of
  // 0.05 gathers rounding error that could otherwise drop the last one.
  for (float k = 0.5f; k <= 2.01f; k += 0.05f) {
    SCOPED_TRACE("window scale " + std::to_string(k));
    const int size = static_cast<int>(std::lround(label->font_size * k));
    const int min = static_cast<int>(std::ceil(readable_text_size(label->font_size) * k - 0.01f));
    // Sizes and box are scaled by the same k, and the box is rounded down to whole pixels: a width
    // of 301 at 0.5 leaves 150.
    TextLayout fit = text->fit({words, "jp", label->bold, size, min, std::floor(box.w * k), std::floor(box.h * k)});
    std::vector<std::string> lines;
    for (const TextLine& line : fit.lines) {
      std::string s;
      for (const TextRun& r : line.runs) s += r.text;
      lines.push_back(s);
    }
    // The last line is left out, as it ends with the text and not at a break. Writing i + 1 also
    // avoids the wraparound that size() - 1 would give for no lines.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
      for (const char* cut : {"閃", "閃光", "ダブル", "ドラッグ", "ゾン", "発"}) {
        const std::string end = cut;
        // Each piece is the beginning of a word, so a line ending in 閃光 fails and one ending in
        // 閃光弾 passes. The length test comes first because on a shorter line the subtraction would
        // wrap and compare would throw.
        EXPECT_FALSE(lines[i].size() >= end.size() &&
                     lines[i].compare(lines[i].size() - end.size(), end.size(), end) == 0)
            << "line " << i << " ends in the middle of a word: " << lines[i];
      }
  }
}

}  // namespace

