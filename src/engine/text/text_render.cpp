// The text engine: fontconfig finds the faces of each language, SDL_ttf (with HarfBuzz) measures
// and draws runs, ICU says where a line may break, and the layout here shrinks texts to fit.
#include "engine/text/text_render.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace ud {

namespace {

// Per language: fontconfig's language tag and the families that draw it best. Every chain ends
// in the Latin face (digits and gun names inside Thai text) and DejaVu Sans (symbols).
struct LanguageFaces {
  const char* code;
  const char* fc_lang;
  // ICU's locale for line breaking; Japanese breaks between phrases, not between any two kana.
  const char* icu_locale;
  std::vector<const char*> families;
};

const std::vector<LanguageFaces>& language_table() {
  static const std::vector<LanguageFaces> table = {
      {"en", "en", "en", {"Noto Sans"}},
      {"kr", "ko", "ko", {"Noto Sans CJK KR"}},
      {"jp", "ja", "ja@lw=phrase", {"Noto Sans CJK JP"}},
      {"zhhans", "zh-cn", "zh_Hans", {"Noto Sans CJK SC"}},
      {"zhhant", "zh-tw", "zh_Hant", {"Noto Sans CJK TC"}},
      {"pt", "pt", "pt", {"Noto Sans"}},
      {"es", "es", "es", {"Noto Sans"}},
      {"id", "id", "id", {"Noto Sans"}},
      {"fr", "fr", "fr", {"Noto Sans"}},
      {"de", "de", "de", {"Noto Sans"}},
      {"it", "it", "it", {"Noto Sans"}},
      {"ru", "ru", "ru", {"Noto Sans"}},
      {"th", "th", "th", {"Noto Sans Thai"}},
      {"tr", "tr", "tr", {"Noto Sans"}},
      {"vi", "vi", "vi", {"Noto Sans"}},
  };
  return table;
}

const LanguageFaces& language_faces(std::string_view code) {
  for (const LanguageFaces& l : language_table())
    if (code == l.code) return l;
  return language_table().front();
}

constexpr const char* kLatinFamily = "Noto Sans";
constexpr const char* kLastResortFamily = "DejaVu Sans";
// Faces are opened once at this size and resized for each use.
constexpr int kOpenSize = 32;

// --- Characters -------------------------------------------------------------------------------

struct Char {
  char32_t cp = 0;
  uint32_t begin = 0, end = 0;  // bytes in the text
  int face = -1;
  const char* script = nullptr;  // nullptr: takes the script of the run it joins
  bool drawn = true;             // control and zero-width characters are not
};

std::vector<Char> decode_utf8(std::string_view s) {
  std::vector<Char> out;
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t cp = 0xFFFD;
    bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
    if (ok) {
      cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
      for (int k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (c & 0x3F);
      }
    }
    if (!ok) {
      // A broken byte shows as a replacement character rather than eating its neighbours.
      out.push_back({0xFFFD, static_cast<uint32_t>(i), static_cast<uint32_t>(i + 1)});
      ++i;
      continue;
    }
    out.push_back({cp, static_cast<uint32_t>(i), static_cast<uint32_t>(i + static_cast<size_t>(len))});
    i += static_cast<size_t>(len);
  }
  return out;
}

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool is_zero_width(char32_t c) {
  return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}
bool is_control(char32_t c) { return c < 0x20 || c == 0x7F; }
// Spaces a line drops where it breaks (ICU puts them at the end of the line they follow).
bool is_break_space(char32_t c) { return c == 0x200B || (c != '\n' && u_isUWhiteSpace(static_cast<UChar32>(c))); }

// Combining marks stay with the character they sit on.
bool is_mark(char32_t c) {
  return in(c, 0x0300, 0x036F) || in(c, 0x1AB0, 0x1AFF) || in(c, 0x1DC0, 0x1DFF) ||
         in(c, 0x20D0, 0x20FF) || in(c, 0xFE20, 0xFE2F) || c == 0x0E31 || in(c, 0x0E34, 0x0E3A) ||
         in(c, 0x0E47, 0x0E4E) || in(c, 0x0483, 0x0489);
}

// Spaces, punctuation and symbols shared by scripts: they join the run they are in when its
// face has them, so "ปืน 3" is not cut at every space.
bool is_common(char32_t c) {
  if (c < 0x80) return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
  return in(c, 0x00A0, 0x00BF) || c == 0x00D7 || c == 0x00F7 || in(c, 0x2000, 0x206F) ||
         in(c, 0x20A0, 0x20CF) || in(c, 0x2100, 0x2BFF) || in(c, 0x3000, 0x3003) ||
         in(c, 0x3008, 0x3020) || in(c, 0xFF01, 0xFF0F) || in(c, 0xFF1A, 0xFF20);
}

bool is_cjk(char32_t c) {
  return in(c, 0x3040, 0x30FF) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) ||
         in(c, 0xF900, 0xFAFF) || in(c, 0x31F0, 0x31FF) || in(c, 0xFF66, 0xFF9F) ||
         in(c, 0x20000, 0x2FFFF) || in(c, 0x3000, 0x303F) || in(c, 0xFF00, 0xFF65);
}

// The shaper needs the script of each run (Thai reorders and stacks its marks).
const char* script_of(char32_t c) {
  if (is_mark(c) || is_common(c) || (c >= '0' && c <= '9')) return nullptr;
  if (in(c, 0x0E00, 0x0E7F)) return "Thai";
  if (in(c, 0x0400, 0x052F)) return "Cyrl";
  if (in(c, 0xAC00, 0xD7AF) || in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F)) return "Hang";
  if (in(c, 0x3040, 0x309F)) return "Hira";
  if (in(c, 0x30A0, 0x30FF) || in(c, 0x31F0, 0x31FF) || in(c, 0xFF66, 0xFF9F)) return "Kana";
  if (is_cjk(c)) return "Hani";
  return "Latn";
}

}  // namespace

float readable_text_size(float font_size) { return std::max(0.6f * font_size, 14.0f); }

Rect text_rect(const TextLayout& layout, Rect box, TextAlign align) {
  const float w = static_cast<float>(layout.width), h = static_cast<float>(layout.height);
  const float x = align == TextAlign::Left    ? box.x
                  : align == TextAlign::Right ? box.x + box.w - w
                                              : box.x + (box.w - w) / 2;
  return {x, box.y + (box.h - h) / 2, w, h};
}

namespace {
// How a layout may break lines: only at the text's own breaks, also between words (and CJK
// characters), or also inside words.
enum class Wrap { None, Words, Anywhere };
}  // namespace

// --- The engine -------------------------------------------------------------------------------

struct TextEngine::Impl {
  struct Font {
    FontFace info;
    TTF_Font* font = nullptr;
    int size = kOpenSize;
  };
  std::vector<Font> fonts;
  std::map<std::pair<std::string, int>, int> by_file;     // (file, index) → face id
  std::map<std::pair<std::string, bool>, std::vector<int>> chains;  // (language, bold)
  std::map<std::pair<char32_t, bool>, int> fallback;       // -1: no face has it
  std::set<std::string> warned;
  std::map<std::string, std::unique_ptr<icu::BreakIterator>> line_breakers;  // by ICU locale
  std::unique_ptr<icu::BreakIterator> clusters;
  bool clusters_tried = false;

  ~Impl() {
    for (Font& f : fonts) TTF_CloseFont(f.font);
    // fontconfig is ours alone: the last engine gives its configuration and caches back. Text
    // engines of windows on other threads start and end under the same lock.
    std::lock_guard lock(library_mutex);
    TTF_Quit();
    if (--fontconfig_users == 0) FcFini();
  }
  static inline std::mutex library_mutex;
  static inline int fontconfig_users = 0;  // under library_mutex

  TTF_Font* at_size(int id, int px) {
    Font& f = fonts[static_cast<size_t>(id)];
    px = std::clamp(px, 1, 1000);
    if (f.size != px && TTF_SetFontSize(f.font, px) == 0) f.size = px;
    return f.font;
  }

  bool provides(int id, char32_t c) {
    return id >= 0 && TTF_GlyphIsProvided32(fonts[static_cast<size_t>(id)].font, c) != 0;
  }

  // Opens the face fontconfig matches for the pattern; -1 when it matches nothing usable.
  int match(const char* family, const char* fc_lang, bool bold, const char32_t* ch) {
    FcPattern* p = FcPatternCreate();
    if (family) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (fc_lang) {
      FcLangSet* ls = FcLangSetCreate();
      FcLangSetAdd(ls, reinterpret_cast<const FcChar8*>(fc_lang));
      FcPatternAddLangSet(p, FC_LANG, ls);
      FcLangSetDestroy(ls);
    }
    if (ch) {
      FcCharSet* cs = FcCharSetCreate();
      FcCharSetAddChar(cs, *ch);
      FcPatternAddCharSet(p, FC_CHARSET, cs);
      FcCharSetDestroy(cs);
    }
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, p, &result);
    FcPatternDestroy(p);
    if (!m) return -1;
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR;
    FcPatternGetString(m, FC_FILE, 0, &file);
    FcPatternGetString(m, FC_FAMILY, 0, &fam);
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
    FontFace face{file ? reinterpret_cast<const char*>(file) : "", index & 0xFFFF,
                  fam ? reinterpret_cast<const char*>(fam) : "", weight >= FC_WEIGHT_DEMIBOLD};
    FcPatternDestroy(m);
    if (face.file.empty()) return -1;
    if (family && face.family != family && warned.insert(family).second)
      log_warning(std::string("fonts: '") + family + "' is not installed (fonts-noto-core, " +
                  "fonts-noto-cjk); using '" + face.family + "'");
    return open(face);
  }

  int open(const FontFace& face) {
    auto key = std::make_pair(face.file, face.index);
    if (auto it = by_file.find(key); it != by_file.end()) return it->second;
    TTF_Font* f = TTF_OpenFontIndex(face.file.c_str(), kOpenSize, face.index);
    if (!f) {
      if (warned.insert(face.file).second)
        log_warning("fonts: cannot open " + face.file + ": " + TTF_GetError());
      by_file[key] = -1;
      return -1;
    }
    TTF_SetFontDirection(f, TTF_DIRECTION_LTR);
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    int id = static_cast<int>(fonts.size());
    fonts.push_back({face, f, kOpenSize});
    by_file[key] = id;
    return id;
  }

  const std::vector<int>& chain(std::string_view language, bool bold) {
    const LanguageFaces& l = language_faces(language);
    auto key = std::make_pair(std::string(l.code), bold);
    if (auto it = chains.find(key); it != chains.end()) return it->second;
    std::vector<int> ids;
    auto add = [&](const char* family) {
      int id = match(family, l.fc_lang, bold, nullptr);
      if (id >= 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    for (const char* family : l.families) add(family);
    add(kLatinFamily);
    add(kLastResortFamily);
    return chains[key] = std::move(ids);
  }

  // A face with the glyph beyond the language's own ones, found by fontconfig's charset.
  int fallback_for(char32_t c, std::string_view language, bool bold) {
    auto key = std::make_pair(c, bold);
    if (auto it = fallback.find(key); it != fallback.end()) return it->second;
    int id = match(nullptr, language_faces(language).fc_lang, bold, &c);
    if (!provides(id, c)) id = -1;
    return fallback[key] = id;
  }

  // Decides each character's face and script; missing gets the characters drawn as boxes.
  std::vector<Char> analyse(std::string_view text, std::string_view language, bool bold,
                            std::u32string* missing) {
    std::vector<Char> chars = decode_utf8(text);
    const std::vector<int>& faces = chain(language, bold);
    int current = -1;
    for (Char& ch : chars) {
      ch.script = script_of(ch.cp);
      if (is_control(ch.cp) || is_zero_width(ch.cp)) {
        ch.drawn = false;
        ch.face = current;
        continue;
      }
      if ((is_mark(ch.cp) || is_common(ch.cp)) && provides(current, ch.cp)) {
        ch.face = current;
        continue;
      }
      int id = -1;
      for (int f : faces)
        if (provides(f, ch.cp)) {
          id = f;
          break;
        }
      if (id < 0) id = fallback_for(ch.cp, language, bold);
      if (id < 0) {
        if (missing && missing->find(ch.cp) == std::u32string::npos) missing->push_back(ch.cp);
        id = faces.empty() ? -1 : faces.front();
      }
      ch.face = id;
      current = id;
    }
    return chars;
  }

  // The runs of chars[a, b) without trailing spaces, measured at px; fills the line's metrics.
  TextLine line(const std::vector<Char>& chars, size_t a, size_t b, std::string_view text, int px,
                int fallback_face) {
    while (b > a && (is_break_space(chars[b - 1].cp) || !chars[b - 1].drawn)) --b;
    TextLine out;
    std::string run_text;
    int run_face = -1;
    const char* run_script = nullptr;
    auto flush = [&] {
      if (run_text.empty() || run_face < 0) {
        run_text.clear();
        return;
      }
      TTF_Font* f = at_size(run_face, px);
      TTF_SetFontScriptName(f, run_script ? run_script : "Zyyy");
      int w = 0, h = 0;
      TTF_SizeUTF8(f, run_text.c_str(), &w, &h);
      out.runs.push_back({run_face, run_script ? run_script : "Zyyy", std::move(run_text), out.width, w});
      out.width += w;
      run_text.clear();
    };
    for (size_t i = a; i < b; ++i) {
      const Char& ch = chars[i];
      if (!ch.drawn) continue;
      bool script_change = ch.script && run_script && std::string_view(ch.script) != run_script;
      if (ch.face != run_face || script_change) {
        flush();
        run_face = ch.face;
        run_script = ch.script;
      } else if (!run_script) {
        run_script = ch.script;
      }
      run_text.append(text.substr(ch.begin, ch.end - ch.begin));
    }
    flush();
    // Line metrics from every face on it (or the language's first face for an empty line).
    int ascent = 0, descent = 0;
    auto metrics = [&](int face) {
      TTF_Font* f = at_size(face, px);
      ascent = std::max(ascent, TTF_FontAscent(f));
      descent = std::max(descent, -TTF_FontDescent(f));
    };
    if (out.runs.empty() && fallback_face >= 0) metrics(fallback_face);
    for (const TextRun& r : out.runs) metrics(r.face);
    out.ascent = ascent;
    out.height = ascent + descent;
    return out;
  }

  // Where ICU lets a line break and where a character (a letter with its marks) ends: indices
  // into chars, each before the character it names, ascending, ending with chars.size().
  struct Breaks {
    std::vector<size_t> line;
    std::vector<size_t> cluster;
  };

  icu::BreakIterator* line_breaker(std::string_view language) {
    const char* locale = language_faces(language).icu_locale;
    auto it = line_breakers.find(locale);
    if (it != line_breakers.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> b(icu::BreakIterator::createLineInstance(icu::Locale(locale), status));
    if (U_FAILURE(status)) {
      log_warning(std::string("text: ICU has no line breaking for ") + locale + " (" + u_errorName(status) +
                  "); its texts break only at their own line breaks");
      b.reset();
    }
    return (line_breakers[locale] = std::move(b)).get();
  }

  icu::BreakIterator* cluster_breaker() {
    if (!clusters_tried) {
      clusters_tried = true;
      UErrorCode status = U_ZERO_ERROR;
      clusters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
      if (U_FAILURE(status)) {
        log_warning(std::string("text: ICU has no character breaking (") + u_errorName(status) +
                    "); a word too long for its box is cut between code points");
        clusters.reset();
      }
    }
    return clusters.get();
  }

  Breaks breaks_of(const std::vector<Char>& chars, std::string_view language) {
    icu::UnicodeString u;
    std::vector<size_t> char_at;  // UTF-16 offset → the character starting there, or npos
    for (size_t i = 0; i < chars.size(); ++i) {
      char32_t cp = chars[i].cp;
      if (cp > 0x10FFFF || in(cp, 0xD800, 0xDFFF)) cp = 0xFFFD;
      char_at.resize(static_cast<size_t>(u.length()) + 1, std::string::npos);
      char_at[static_cast<size_t>(u.length())] = i;
      u.append(static_cast<UChar32>(cp));
    }
    char_at.resize(static_cast<size_t>(u.length()) + 1, std::string::npos);
    char_at[static_cast<size_t>(u.length())] = chars.size();
    auto walk = [&](icu::BreakIterator* it, std::vector<size_t>& out) {
      if (it) {
        it->setText(u);
        it->first();
        for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next())
          if (size_t c = char_at[static_cast<size_t>(p)]; c != std::string::npos) out.push_back(c);
      } else {
        for (size_t i = 1; i <= chars.size(); ++i) out.push_back(i);
      }
      if (out.empty() || out.back() != chars.size()) out.push_back(chars.size());
    };
    Breaks b;
    if (icu::BreakIterator* lines = line_breaker(language)) {
      walk(lines, b.line);
    } else {
      b.line.push_back(chars.size());
    }
    walk(cluster_breaker(), b.cluster);
    return b;
  }

  // Lines of the text at px: its own line breaks, and with wrapping also breaks to stay in width.
  std::vector<TextLine> lay_out(const std::vector<Char>& chars, const Breaks& breaks, std::string_view text,
                                int px, Wrap wrap, float width, int first_face, bool* wrapped) {
    std::vector<TextLine> lines;
    size_t start = 0;
    const size_t n = chars.size();
    while (start <= n) {
      size_t end = start;
      while (end < n && chars[end].cp != '\n') ++end;
      if (wrap == Wrap::None) {
        lines.push_back(line(chars, start, end, text, px, first_face));
      } else {
        wrap_paragraph(chars, breaks, start, end, text, px, width, wrap == Wrap::Anywhere, first_face, lines,
                       wrapped);
      }
      if (end >= n) break;
      start = end + 1;
    }
    return lines;
  }

  void wrap_paragraph(const std::vector<Char>& chars, const Breaks& all, size_t a, size_t b,
                      std::string_view text, int px, float width, bool cut_words, int first_face,
                      std::vector<TextLine>& out, bool* wrapped) {
    if (a == b) {
      out.push_back(line(chars, a, b, text, px, first_face));
      return;
    }
    // The opportunities inside the paragraph, and its end.
    auto inside = [&](const std::vector<size_t>& v) {
      std::vector<size_t> r;
      for (size_t p : v)
        if (p > a && p < b) r.push_back(p);
      r.push_back(b);
      return r;
    };
    const std::vector<size_t> breaks = inside(all.line);
    const std::vector<size_t> clusters = inside(all.cluster);
    auto fits = [&](const TextLine& l) { return static_cast<float>(l.width) <= width + 0.5f; };
    size_t start = a;
    while (start < b) {
      size_t best = start;
      TextLine best_line;
      auto j = std::upper_bound(breaks.begin(), breaks.end(), start);
      for (; j != breaks.end(); ++j) {
        TextLine l = line(chars, start, *j, text, px, first_face);
        if (!fits(l)) break;
        best = *j;
        best_line = std::move(l);
      }
      const size_t limit = j != breaks.end() ? *j : b;
      if (best == start && !cut_words) {
        // Not even the first word fits: it stands alone and overflows, so this size fails.
        best = limit;
        best_line = line(chars, start, best, text, px, first_face);
      } else if (best == start) {
        // Cut the word between its characters, each letter keeping its marks.
        auto c = std::upper_bound(clusters.begin(), clusters.end(), start);
        best = *c;
        best_line = line(chars, start, best, text, px, first_face);
        for (++c; c != clusters.end() && *c <= limit; ++c) {
          TextLine l = line(chars, start, *c, text, px, first_face);
          if (!fits(l)) break;
          best = *c;
          best_line = std::move(l);
        }
      }
      out.push_back(std::move(best_line));
      if (best < b) *wrapped = true;
      start = best;
      while (start < b && is_break_space(chars[start].cp)) ++start;
    }
  }
};

TextEngine::TextEngine() : impl_(std::make_unique<Impl>()) {}
TextEngine::~TextEngine() = default;

Result<std::unique_ptr<TextEngine>> TextEngine::create() {
  std::unique_lock lock(Impl::library_mutex);
  if (TTF_Init() != 0) return Result<std::unique_ptr<TextEngine>>::Error(std::string("SDL_ttf: ") + TTF_GetError());
  if (!FcInit()) {
    TTF_Quit();
    return Result<std::unique_ptr<TextEngine>>::Error("fontconfig could not load its configuration");
  }
  ++Impl::fontconfig_users;
  lock.unlock();
  std::unique_ptr<TextEngine> engine(new TextEngine());
  const std::vector<int>& latin = engine->impl_->chain("en", false);
  if (latin.empty())
    return Result<std::unique_ptr<TextEngine>>::Error(
        "no font found for Latin text (install fonts-noto-core and fonts-dejavu-core)");
  if (TTF_SetFontScriptName(engine->impl_->fonts[static_cast<size_t>(latin.front())].font, "Latn") != 0)
    log_warning("fonts: SDL_ttf was built without HarfBuzz; Thai and Vietnamese marks may not sit right");
  return engine;
}

std::vector<FontFace> TextEngine::faces(std::string_view language, bool bold) {
  std::vector<FontFace> out;
  for (int id : impl_->chain(language, bold)) out.push_back(impl_->fonts[static_cast<size_t>(id)].info);
  return out;
}

const FontFace& TextEngine::face(int id) const { return impl_->fonts.at(static_cast<size_t>(id)).info; }

std::vector<TextRun> TextEngine::runs(std::string_view text, std::string_view language, bool bold,
                                      int pixel_size) {
  std::vector<Char> chars = impl_->analyse(text, language, bold, nullptr);
  return impl_->line(chars, 0, chars.size(), text, pixel_size, -1).runs;
}

std::u32string TextEngine::missing_glyphs(std::string_view text, std::string_view language, bool bold) {
  std::u32string missing;
  impl_->analyse(text, language, bold, &missing);
  return missing;
}

TextLayout TextEngine::fit(const TextFitRequest& r) {
  TextLayout out;
  std::vector<Char> chars = impl_->analyse(r.text, r.language, r.bold, &out.missing);
  const std::vector<int>& faces = impl_->chain(r.language, r.bold);
  const int first_face = faces.empty() ? -1 : faces.front();
  const int top = std::clamp(r.size_px, 1, 1000);
  const int bottom = std::clamp(r.min_px, 1, top);
  const Impl::Breaks breaks = impl_->breaks_of(chars, r.language);

  auto attempt = [&](int px, Wrap wrap, TextLayout& l) {
    bool wrapped = false;
    l.lines = impl_->lay_out(chars, breaks, r.text, px, wrap, r.box_width, first_face, &wrapped);
    l.pixel_size = px;
    l.wrapped = wrapped;
    l.width = l.height = 0;
    for (const TextLine& line : l.lines) {
      l.width = std::max(l.width, line.width);
      l.height += line.height;
    }
    l.fits = static_cast<float>(l.width) <= r.box_width + 0.5f &&
             static_cast<float>(l.height) <= r.box_height + 0.5f;
    return l.fits;
  };
  // The largest size in [bottom, top] that fits (sizes shrink the text monotonically enough).
  auto largest = [&](Wrap wrap, TextLayout& best) {
    TextLayout l;
    if (attempt(top, wrap, l)) {
      best = std::move(l);
      return true;
    }
    if (!attempt(bottom, wrap, l)) return false;
    best = l;
    int lo = bottom, hi = top;  // lo fits, hi does not
    while (hi - lo > 1) {
      int mid = (lo + hi) / 2;
      if (attempt(mid, wrap, l)) {
        lo = mid;
        best = l;
      } else {
        hi = mid;
      }
    }
    return true;
  };

  TextLayout probe;
  attempt(top, Wrap::None, probe);
  int line_height = probe.lines.empty() ? top : probe.height / static_cast<int>(probe.lines.size());
  // A box with room for two lines at full size is a paragraph: wrap it between words rather
  // than shrink it. Cutting a word apart is the last resort, after shrinking to the minimum.
  bool paragraph = r.box_height + 0.5f >= 2.0f * static_cast<float>(line_height);
  TextLayout best;
  bool found = paragraph ? largest(Wrap::Words, best)
                         : (largest(Wrap::None, best) || largest(Wrap::Words, best));
  if (!found) found = largest(Wrap::Anywhere, best);
  if (!found) attempt(bottom, Wrap::Anywhere, best);  // unreadably small is worse than overflowing
  best.missing = std::move(out.missing);
  return best;
}

TextBitmap TextEngine::render(const TextLayout& layout, TextAlign align) {
  TextBitmap bmp;
  constexpr int kPad = 1;  // room for antialiasing past the advance box
  bmp.width = layout.width + 2 * kPad;
  bmp.height = layout.height + 2 * kPad;
  bmp.alpha.assign(static_cast<size_t>(bmp.width) * static_cast<size_t>(bmp.height), 0);
  int y = kPad;
  for (const TextLine& line : layout.lines) {
    int x0 = kPad;
    if (align == TextAlign::Center) x0 += (layout.width - line.width) / 2;
    if (align == TextAlign::Right) x0 += layout.width - line.width;
    for (const TextRun& run : line.runs) {
      TTF_Font* f = impl_->at_size(run.face, layout.pixel_size);
      TTF_SetFontScriptName(f, run.script.c_str());
      SDL_Surface* s = TTF_RenderUTF8_Blended(f, run.text.c_str(), SDL_Color{255, 255, 255, 255});
      if (!s) continue;
      int top = y + line.ascent - TTF_FontAscent(f);
      const SDL_PixelFormat* fmt = s->format;
      if (fmt->BytesPerPixel == 4 && SDL_LockSurface(s) == 0) {
        for (int sy = 0; sy < s->h; ++sy) {
          int dy = top + sy;
          if (dy < 0 || dy >= bmp.height) continue;
          const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + sy * s->pitch);
          for (int sx = 0; sx < s->w; ++sx) {
            int dx = x0 + run.x + sx;
            if (dx < 0 || dx >= bmp.width) continue;
            auto a = static_cast<uint8_t>((row[sx] & fmt->Amask) >> fmt->Ashift);
            uint8_t& d = bmp.alpha[static_cast<size_t>(dy) * static_cast<size_t>(bmp.width) + static_cast<size_t>(dx)];
            d = std::max(d, a);
          }
        }
        SDL_UnlockSurface(s);
      }
      SDL_FreeSurface(s);
    }
    y += line.height;
  }
  return bmp;
}

}  // namespace ud
