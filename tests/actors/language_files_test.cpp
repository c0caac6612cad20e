// The shipped language tables: each parses with the English table's indices in its order, is
// written in its own script (or, for Latin scripts, is actually translated), and fits its labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "actors/alldata.h"
#include "ui/text_ids.h"

using namespace ud;

namespace {

struct Entry {
  int idx = 0;
  std::string text;
};
using Table = std::vector<Entry>;

std::string path_of(const std::string& code) {
  return std::string(UD_SOURCE_DIR) + "/assets/111_LanguageFile/" + code + "/TextData";
}

// The table in file order, or nothing (with the reason as a test failure) when the file is
// missing, does not parse, or has an entry of the wrong shape.
std::optional<Table> load(const std::string& code) {
  std::ifstream in(path_of(code), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << code << ": cannot open " << path_of(code);
    return std::nullopt;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(buf.str());  // also rejects ill-formed UTF-8
  } catch (const nlohmann::json::exception& e) {
    ADD_FAILURE() << code << ": " << e.what();
    return std::nullopt;
  }
  if (!root.is_array()) {
    ADD_FAILURE() << code << ": the root is not an array";
    return std::nullopt;
  }
  Table t;
  for (const auto& row : root) {
    if (!row.is_object() || !row.contains("IDX") || !row["IDX"].is_number_integer() ||
        !row.contains("Text") || !row["Text"].is_string()) {
      ADD_FAILURE() << code << ": entry " << t.size()
                    << " is not {\"IDX\": int, \"Text\": string}: " << row.dump();
      return std::nullopt;
    }
    t.push_back({row["IDX"].get<int>(), row["Text"].get<std::string>()});
  }
  return t;
}

std::vector<char32_t> code_points(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + static_cast<size_t>(k) < s.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    out.push_back(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// Width in Latin letters: CJK, Hangul and kana take two (they are full width), a Thai letter
// one, the marks that stack on a letter (Thai vowels and tones above or below, combining
// accents) none.
double width(const std::string& s) {
  double w = 0;
  for (char32_t c : code_points(s)) {
    if (in(c, 0x0300, 0x036F) || c == 0x0E31 || in(c, 0x0E34, 0x0E3A) || in(c, 0x0E47, 0x0E4E)) continue;
    const bool wide = in(c, 0x1100, 0x11FF) || in(c, 0x2E80, 0xA4CF) ||
                      in(c, 0xAC00, 0xD7AF) || in(c, 0xF900, 0xFAFF) || in(c, 0xFF00, 0xFF60) ||
                      in(c, 0xFFE0, 0xFFE6);
    w += wide ? 2 : 1;
  }
  return w;
}

// Gun names stay names in every language; "<", ">" and "OK" may stay as they are.
bool is_gun_name(int idx) { return idx >= text::kGunName && idx < text::kGunName + 10; }
bool is_symbol(const std::string& english) { return english.size() <= 2; }

// The English text of each index: the table every other one is held against.
std::map<int, std::string> by_index(const Table& t) {
  std::map<int, std::string> m;
  for (const Entry& e : t) m.emplace(e.idx, e.text);
  return m;
}

TEST(LanguageFiles, EveryTableHasTheEnglishIndicesInTheirOrder) {
  const auto english = load("en");
  ASSERT_TRUE(english);
  ASSERT_FALSE(english->empty());
  std::vector<int> want;
  for (const Entry& e : *english) want.push_back(e.idx);
  for (const std::string& code : ALLDATA::Language_Kind) {
    const auto t = load(code);
    if (!t) continue;
    std::vector<int> got;
    std::set<int> seen;
    for (const Entry& e : *t) {
      EXPECT_TRUE(seen.insert(e.idx).second) << code << ": index " << e.idx << " repeated";
      got.push_back(e.idx);
    }
    EXPECT_EQ(got, want) << code;
  }
}

TEST(LanguageFiles, NonLatinTablesAreWrittenInTheirOwnScript) {
  const auto english = load("en");
  ASSERT_TRUE(english);
  const auto en_text = by_index(*english);
  using Script = std::function<bool(char32_t)>;
  const Script hangul = [](char32_t c) {
    return in(c, 0xAC00, 0xD7A3) || in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F);
  };
  const Script han = [](char32_t c) { return in(c, 0x4E00, 0x9FFF) || in(c, 0x3400, 0x4DBF); };
  const Script kana_or_kanji = [&](char32_t c) { return in(c, 0x3040, 0x30FF) || han(c); };
  const Script thai = [](char32_t c) { return in(c, 0x0E00, 0x0E7F); };
  const Script cyrillic = [](char32_t c) { return in(c, 0x0400, 0x04FF); };
  const std::vector<std::pair<std::string, Script>> cases = {{"kr", hangul},  {"jp", kana_or_kanji},
                                                             {"zhhans", han}, {"zhhant", han},
                                                             {"th", thai},    {"ru", cyrillic}};
  for (const auto& [code, script] : cases) {
    const auto t = load(code);
    if (!t) continue;
    int counted = 0, written = 0;
    std::string others;  // for the message
    for (const Entry& e : *t) {
      const auto en = en_text.find(e.idx);
      if (en == en_text.end() || is_gun_name(e.idx) || is_symbol(en->second)) continue;
      ++counted;
      const auto cps = code_points(e.text);
      if (std::any_of(cps.begin(), cps.end(), script))
        ++written;
      else
        others += "\n  " + std::to_string(e.idx) + ": " + e.text;
    }
    EXPECT_GE(4 * written, 3 * counted)
        << code << ": " << written << " of " << counted << " in its script;" << others;
  }
}

TEST(LanguageFiles, LatinTablesAreTranslated) {
  const auto english = load("en");
  ASSERT_TRUE(english);
  const auto en_text = by_index(*english);
  for (const std::string code : {"pt", "es", "id", "fr", "de", "it", "tr", "vi"}) {
    const auto t = load(code);
    if (!t) continue;
    int counted = 0, differ = 0;
    for (const Entry& e : *t) {
      const auto en = en_text.find(e.idx);
      if (en == en_text.end() || is_gun_name(e.idx) || is_symbol(en->second)) continue;
      ++counted;
      if (e.text != en->second) ++differ;
    }
    EXPECT_GE(4 * differ, 3 * counted)
        << code << ": only " << differ << " of " << counted << " differ from English";
  }
}

// Labels are sized for English and a text shrinks to fit only so far, so a text may run to 1.6
// times its English width; a short word gets four letters more, since "BUY" or "DAY" has no
// word of four letters in most languages.
TEST(LanguageFiles, TextsAreNeitherEmptyNorTooLong) {
  const auto english = load("en");
  ASSERT_TRUE(english);
  const auto en_text = by_index(*english);
  for (const std::string& code : ALLDATA::Language_Kind) {
    const auto t = load(code);
    if (!t) continue;
    for (const Entry& e : *t) {
      EXPECT_FALSE(e.text.empty()) << code << " " << e.idx;
      const auto en = en_text.find(e.idx);
      if (en == en_text.end()) continue;
      const double budget = std::max(1.6 * width(en->second), width(en->second) + 4);
      EXPECT_LE(width(e.text), budget) << code << " " << e.idx << ": " << e.text << " for " << en->second;
    }
  }
}

// A text the code fills in has one "{0}" in every language, where that language puts the number;
// no other text has one, or the player would see it.
TEST(LanguageFiles, NumbersGoWhereEachLanguageSaysExactlyOnce) {
  const auto english = load("en");
  ASSERT_TRUE(english);
  const auto en_text = by_index(*english);
  auto holes = [](const std::string& s) {
    int n = 0;
    for (size_t at = s.find("{0}"); at != std::string::npos; at = s.find("{0}", at + 3)) ++n;
    return n;
  };
  for (int idx : {text::kDayNumber, text::kHealth})
    EXPECT_EQ(holes(en_text.at(idx)), 1) << idx << ": " << en_text.at(idx);
  for (const std::string& code : ALLDATA::Language_Kind) {
    const auto t = load(code);
    if (!t) continue;
    for (const Entry& e : *t) {
      const auto en = en_text.find(e.idx);
      if (en == en_text.end()) continue;
      EXPECT_EQ(holes(e.text), holes(en->second)) << code << " " << e.idx << ": " << e.text;
      EXPECT_EQ(e.text.find_first_of("{}"), holes(e.text) ? e.text.find("{0}") : std::string::npos)
          << code << " " << e.idx << ": a stray brace in " << e.text;
    }
  }
}

}  // namespace

