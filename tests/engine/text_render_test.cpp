// The text engine without a window: the face each language gets, texts that mix scripts drawn
// run by run, fitting (shrink a label, wrap a paragraph, never below the readable size) and
// where lines break in scripts without spaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/text/text_render.h"

using namespace ud;

namespace {

class TextEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto made = TextEngine::create();
    if (made) text_ = made->release();
    else reason_ = made.reason();
  }
  void SetUp() override { ASSERT_NE(text_, nullptr) << reason_; }
  static void TearDownTestSuite() {
    delete text_;
    text_ = nullptr;
  }
  TextEngine& text() { return *text_; }
  int natural_width(std::string_view s, std::string_view language, int px) {
    TextLayout l = text().fit({s, language, false, px, px, 1e6f, 1e6f});
    return l.width;
  }
  static TextEngine* text_;
  static inline std::string reason_;
};
TextEngine* TextEngineTest::text_ = nullptr;

std::string utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct LanguageCase {
  const char* code;
  const char* family;  // of the first face
  int index;           // face in the file; -1: any
  const char* sample;  // a line in the language, with its special letters
};
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.code; }

class EachLanguage : public TextEngineTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(EachLanguage, GetsItsOwnFaceAndHasEveryGlyphOfItsText) {
  const LanguageCase& c = GetParam();
  std::vector<FontFace> faces = text().faces(c.code);
  ASSERT_FALSE(faces.empty());
  EXPECT_EQ(faces.front().family, c.family);
  if (c.index >= 0) {
    EXPECT_NE(faces.front().file.find("NotoSansCJK-Regular.ttc"), std::string::npos) << faces.front().file;
    EXPECT_EQ(faces.front().index, c.index);
  }
  EXPECT_EQ(faces.back().family, "DejaVu Sans") << "the last resort closes every chain";
  EXPECT_EQ(text().missing_glyphs(c.sample, c.code), U"") << c.sample;
  std::vector<FontFace> bold = text().faces(c.code, true);
  ASSERT_FALSE(bold.empty());
  EXPECT_TRUE(bold.front().bold) << bold.front().file;
  EXPECT_EQ(text().missing_glyphs(c.sample, c.code, true), U"") << c.sample;
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, EachLanguage,
    ::testing::Values(LanguageCase{"en", "Noto Sans", -1, "Not enough gold! Day 12 - 100%"},
                      LanguageCase{"kr", "Noto Sans CJK KR", 1, "골드가 부족합니다! 12일째"},
                      LanguageCase{"jp", "Noto Sans CJK JP", 0, "ゴールドが足りません！ 12日目"},
                      LanguageCase{"zhhans", "Noto Sans CJK SC", 2, "金币不足！第12天"},
                      LanguageCase{"zhhant", "Noto Sans CJK TC", 3, "金幣不足！第12天"},
                      LanguageCase{"pt", "Noto Sans", -1, "Ouro insuficiente! Ação, não já"},
                      LanguageCase{"es", "Noto Sans", -1, "¡No hay oro suficiente! ¿Mañana?"},
                      LanguageCase{"id", "Noto Sans", -1, "Emas tidak cukup! Hari ke-12"},
                      LanguageCase{"fr", "Noto Sans", -1, "Pas assez d'or ! « Très bientôt » œuvre"},
                      LanguageCase{"de", "Noto Sans", -1, "Nicht genug Gold! Größe, Übung"},
                      LanguageCase{"it", "Noto Sans", -1, "Oro insufficiente! Perché così"},
                      LanguageCase{"ru", "Noto Sans", -1, "Недостаточно золота! Ёжик, день 12"},
                      LanguageCase{"th", "Noto Sans Thai", -1, "ทองไม่พอ! วันที่ 12 ปืน AK-47 100%"},
                      LanguageCase{"tr", "Noto Sans", -1, "Yeterli altın yok! İğne, şişe, ğüşıöç"},
                      LanguageCase{"vi", "Noto Sans", -1, "Không đủ vàng! Ngày thứ 12, người ưởng"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.code); });

TEST_F(TextEngineTest, ThaiWithDigitsAndALatinGunNameIsDrawnRunByRun) {
  const std::string line = "ปืน AK-47 ยิง 30 นัด";
  std::vector<TextRun> runs = text().runs(line, "th", false, 28);
  ASSERT_GE(runs.size(), 4u);
  std::string joined;
  std::vector<std::string> families;
  for (const TextRun& r : runs) {
    joined += r.text;
    families.push_back(text().face(r.face).family);
  }
  EXPECT_EQ(joined, line) << "every character in exactly one run, in order";
  EXPECT_EQ(families.front(), "Noto Sans Thai");
  EXPECT_EQ(text().face(runs.front().face).family, "Noto Sans Thai");
  EXPECT_EQ(runs.front().script, "Thai");
  bool latin_gun = false;
  for (const TextRun& r : runs) {
    const std::string family = text().face(r.face).family;
    if (r.text.find("AK-47") != std::string::npos) latin_gun = family == "Noto Sans";
    if (r.text.find("30") != std::string::npos) {
      EXPECT_EQ(family, "Noto Sans") << "Thai's face has no digits";
    }
    if (r.text.find("ยิง") != std::string::npos) {
      EXPECT_EQ(family, "Noto Sans Thai");
    }
  }
  EXPECT_TRUE(latin_gun);
  // Runs follow each other along the line.
  for (size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i].x, runs[i - 1].x + runs[i - 1].width);
  EXPECT_EQ(text().missing_glyphs(line, "th"), U"");
}

TEST_F(TextEngineTest, CharactersBeyondTheLanguagesFacesComeFromFontconfigOrAreReported) {
  // Thai inside an English text: no face of the English chain has it, fontconfig finds one.
  EXPECT_EQ(text().missing_glyphs("Boss: สวัสดี", "en"), U"");
  std::vector<TextRun> runs = text().runs("Boss: สวัสดี", "en", false, 28);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(text().face(runs[1].face).family, "Noto Sans Thai");
  // A private-use character no font has is reported once, so a test can name it.
  const std::u32string nothing = U"\U0010FFFD";
  EXPECT_EQ(text().missing_glyphs("a" + utf8(nothing) + "b" + utf8(nothing), "en"), nothing);
  // Line breaks and zero-width spaces are not glyphs.
  EXPECT_EQ(text().missing_glyphs("one\ntwo\xE2\x80\x8B three", "th"), U"");
  // An unknown language code is drawn as English.
  EXPECT_EQ(text().faces("xx").front().family, "Noto Sans");
}

TEST_F(TextEngineTest, ALabelShrinksToFitItsLineButNotBelowTheMinimum) {
  const std::string label = "TAP TO START";
  const int full = natural_width(label, "en", 36);
  ASSERT_GT(full, 100);

  TextLayout shrunk = text().fit({label, "en", false, 36, 22, 0.8f * static_cast<float>(full), 60});
  EXPECT_TRUE(shrunk.fits);
  EXPECT_FALSE(shrunk.wrapped);
  EXPECT_LT(shrunk.pixel_size, 36);
  EXPECT_GE(shrunk.pixel_size, 26) << "the largest size that fits, not any";
  EXPECT_LE(shrunk.width, 0.8f * full);
  ASSERT_EQ(shrunk.lines.size(), 1u);

  TextLayout roomy = text().fit({label, "en", false, 36, 22, 2.0f * static_cast<float>(full), 60});
  EXPECT_EQ(roomy.pixel_size, 36) << "a label that fits keeps its size";
  EXPECT_EQ(roomy.width, full);

  // Far too narrow for one line, too low for two: drawn at the minimum, and reported.
  TextLayout cramped = text().fit({label, "en", false, 36, 22, 0.3f * static_cast<float>(full), 60});
  EXPECT_FALSE(cramped.fits);
  EXPECT_EQ(cramped.pixel_size, 22);
}

TEST_F(TextEngineTest, ALabelWrapsBeforeShrinkingBelowTheMinimumWhenTallEnough) {
  const std::string label = "BUY THIS GUN";
  const int full = natural_width(label, "en", 36);
  // A third of its width at full size: one line would need 12 px, under the minimum of 22.
  const float w = 0.45f * static_cast<float>(full);
  TextLayout l = text().fit({label, "en", false, 36, 22, w, 140});
  EXPECT_TRUE(l.fits);
  EXPECT_TRUE(l.wrapped);
  EXPECT_GE(l.pixel_size, 22);
  EXPECT_GE(l.lines.size(), 2u);
  for (const TextLine& line : l.lines) EXPECT_LE(line.width, w + 0.5f);
  EXPECT_LE(l.height, 140);
}

TEST_F(TextEngineTest, AWordIsShrunkRatherThanCutEvenInATallBox) {
  const std::string word = "НАСТРОЙКИ";  // "settings": one word, wider than its button
  const int full = natural_width(word, "ru", 28);
  const float w = 0.8f * static_cast<float>(full);
  TextLayout l = text().fit({word, "ru", true, 28, 17, w, 84});
  EXPECT_TRUE(l.fits);
  ASSERT_EQ(l.lines.size(), 1u) << "cut into \"" << l.lines[0].runs[0].text << "\"...";
  EXPECT_LT(l.pixel_size, 28);
  EXPECT_GE(l.pixel_size, 17);
  // Only when even the minimum cannot hold it on one line is the word cut.
  TextLayout cut = text().fit({word, "ru", true, 28, 17, 0.4f * static_cast<float>(full), 84});
  EXPECT_TRUE(cut.wrapped);
  EXPECT_GE(cut.lines.size(), 2u);
}

TEST_F(TextEngineTest, AParagraphWrapsAtFullSizeInsteadOfShrinking) {
  const std::string note = "You do not have enough gold to buy this gun. Survive more days to earn it.";
  TextLayout l = text().fit({note, "en", false, 32, 19, 680, 220});
  EXPECT_TRUE(l.fits);
  EXPECT_EQ(l.pixel_size, 32);
  EXPECT_GE(l.lines.size(), 2u);
  // Greedy: each line but the last could not have taken the next word.
  for (const TextLine& line : l.lines) {
    EXPECT_LE(line.width, 680);
    EXPECT_NE(line.runs.front().text.front(), ' ') << "lines do not start with the space they broke at";
  }
  TextLayout own = text().fit({"FIRST\nSECOND", "en", false, 32, 19, 680, 220});
  ASSERT_EQ(own.lines.size(), 2u) << "the text's own line breaks stay";
  EXPECT_FALSE(own.wrapped);
  EXPECT_EQ(own.lines[1].runs.front().text, "SECOND");
}

// The lines of a layout as their text.
std::vector<std::string> line_texts(const TextLayout& l) {
  std::vector<std::string> out;
  for (const TextLine& line : l.lines) {
    std::string t;
    for (const TextRun& r : line.runs) t += r.text;
    out.push_back(t);
  }
  return out;
}

// True when some line ends inside `word`: the text joined back has it, the lines do not.
bool splits(const std::vector<std::string>& lines, const std::string& word) {
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string both = lines[i] + lines[i + 1];
    for (size_t at = both.find(word); at != std::string::npos; at = both.find(word, at + 1))
      if (at < lines[i].size() && at + word.size() > lines[i].size()) return true;
  }
  return false;
}

struct BreakCase {
  const char* language;
  const char* text;
  std::vector<const char*> words;  // never cut by a line's end
};

// Where a script writes no spaces, lines break where the language allows it: Japanese between
// phrases, never inside a word nor before a closing mark; Thai between dictionary words. Every
// width from narrow to wide, so no lucky width hides a bad break.
TEST_F(TextEngineTest, ScriptsWithoutSpacesBreakBetweenWordsAtEveryWidth) {
  const std::vector<BreakCase> cases = {
      {"jp", "ゴールドが足りません。ゾンビを倒して、ゴールドを集めましょう。",
       {"ゴールド", "ゾンビ", "倒して", "集め", "足りません"}},
      {"jp", "ドラッグで照準。ゾンビを狙うと自動で発射します。ダブルタップで閃\u2060光\u2060弾を投げます。",
       {"ドラッグ", "ゾンビ", "自動", "発射", "ダブルタップ", "閃\u2060光\u2060弾", "投げます"}},
      {"th", "ทองไม่พอซื้อปืนกระบอกนี้ไม่ได้ต้องรอดชีวิตอีกหลายวัน",
       {"ทอง", "ซื้อ", "ปืน", "กระบอก", "ต้อง", "ชีวิต", "หลาย"}},
  };
  for (const BreakCase& c : cases) {
    const int full = natural_width(c.text, c.language, 32);
    for (int width = 230; width < full; width += 23) {
      SCOPED_TRACE(std::string(c.language) + " at width " + std::to_string(width));
      TextLayout l = text().fit({c.text, c.language, false, 32, 32, static_cast<float>(width), 1000});
      const std::vector<std::string> lines = line_texts(l);
      ASSERT_GE(lines.size(), 2u);
      std::string rejoined;
      for (const std::string& line : lines) {
        rejoined += line;
        EXPECT_NE(line.rfind("。", 0), 0u) << line << ": starts with a closing mark";
        EXPECT_NE(line.rfind("、", 0), 0u) << line;
      }
      std::string drawn = c.text;  // the word joiners are not drawn
      for (size_t at; (at = drawn.find("\u2060")) != std::string::npos;) drawn.erase(at, 3);
      EXPECT_EQ(rejoined, drawn) << "breaking loses no character";
      for (const char* word : c.words) {
        std::string w = word;
        for (size_t at; (at = w.find("\u2060")) != std::string::npos;) w.erase(at, 3);
        EXPECT_FALSE(splits(lines, w)) << "cuts " << word << ": " << ::testing::PrintToString(lines);
      }
    }
  }
}

TEST_F(TextEngineTest, AWordTooLongForItsBoxIsCutBetweenLettersKeepingTheirMarks) {
  // One Thai word, far wider than the box even at the smallest size: cut, marks on their letters.
  const std::string th = "ประชาธิปไตยประชาธิปไตยประชาธิปไตย";
  TextLayout t = text().fit({th, "th", false, 32, 19, 60, 600});
  ASSERT_GE(t.lines.size(), 2u);
  const std::u32string marks = U"\u0E31\u0E34\u0E35\u0E36\u0E37\u0E38\u0E39\u0E3A\u0E47\u0E48\u0E49\u0E4A\u0E4B\u0E4C\u0E4D\u0E4E";
  std::string rejoined;
  for (const std::string& line : line_texts(t)) {
    for (char32_t m : marks) EXPECT_NE(line.rfind(utf8(std::u32string(1, m)), 0), 0u) << line;
    rejoined += line;
  }
  EXPECT_EQ(rejoined, th) << "cutting loses no character";
}

TEST_F(TextEngineTest, RenderDrawsEveryLineAlignedInTheBlock) {
  TextLayout l = text().fit({"WIDE LINE HERE\nI", "en", false, 30, 18, 1000, 200});
  ASSERT_EQ(l.lines.size(), 2u);
  auto ink_columns = [](const TextBitmap& b, int row0, int row1) {
    int first = b.width, last = -1;
    for (int y = row0; y < row1; ++y)
      for (int x = 0; x < b.width; ++x)
        if (b.alpha[static_cast<size_t>(y * b.width + x)] > 128) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    return std::make_pair(first, last);
  };
  const int split = 1 + l.lines[0].height;
  for (TextAlign align : {TextAlign::Left, TextAlign::Center, TextAlign::Right}) {
    TextBitmap b = text().render(l, align);
    ASSERT_EQ(b.width, l.width + 2);
    ASSERT_EQ(b.height, l.height + 2);
    auto wide = ink_columns(b, 0, split);
    auto narrow = ink_columns(b, split, b.height);
    ASSERT_LE(wide.first, wide.second) << "the first line has ink";
    ASSERT_LE(narrow.first, narrow.second) << "the second line has ink";
    const int mid = (narrow.first + narrow.second) / 2;
    switch (align) {
      case TextAlign::Left: EXPECT_LT(narrow.first, 10); break;
      case TextAlign::Right: EXPECT_GT(narrow.second, b.width - 10); break;
      case TextAlign::Center: EXPECT_NEAR(mid, b.width / 2, 4); break;
    }
  }
}

TEST(ReadableSize, IsSixtyPercentButNeverUnderFourteen) {
  EXPECT_FLOAT_EQ(readable_text_size(48), 28.8f);
  EXPECT_FLOAT_EQ(readable_text_size(28), 16.8f);
  EXPECT_FLOAT_EQ(readable_text_size(20), 14);
}

}  // namespace
