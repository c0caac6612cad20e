// Text in every language of the game, without needing a window: faces chosen through fontconfig
// per language, texts split into runs by the face that has their glyphs, broken into lines where
// the language allows, fitted to a box, drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace ud {

/// A face in a font file, as fontconfig found it.
struct FontFace {
  std::string file;
  /// Face index inside the file (a .ttc holds several).
  int index = 0;
  std::string family;
  bool bold = false;
};

/// A stretch of one line drawn with one face and one script.
struct TextRun {
  /// Face id, for TextEngine::face.
  int face = 0;
  /// ISO 15924 script code given to the shaper, e.g. "Latn", "Thai".
  std::string script;
  /// The run's characters, UTF-8.
  std::string text;
  /// Offset from the line's start and advance width, in pixels.
  int x = 0;
  int width = 0;
};

struct TextLine {
  std::vector<TextRun> runs;
  /// Width without trailing spaces; ascent and height from the faces used, in pixels.
  int width = 0;
  int ascent = 0;
  int height = 0;
};

/// A text laid out at one pixel size.
struct TextLayout {
  int pixel_size = 0;
  std::vector<TextLine> lines;
  /// The block's size in pixels: the widest line, all line heights.
  int width = 0;
  int height = 0;
  /// True when the block lies inside the box at or above the smallest size asked for.
  bool fits = false;
  /// True when lines were broken beyond the text's own line breaks.
  bool wrapped = false;
  /// Characters no face provides (drawn as boxes), in order of appearance, each once.
  std::u32string missing;
};

/// What to fit: sizes in pixels, the box in pixels.
struct TextFitRequest {
  std::string_view text;
  /// The game's language code ("en", "kr", "th", ...); an unknown code is drawn as "en".
  std::string_view language = "en";
  bool bold = false;
  /// The label's size, and the smallest it may shrink to (1 <= min_px <= size_px).
  int size_px = 28;
  int min_px = 14;
  float box_width = 0;
  float box_height = 0;
};

/// Coverage of a rendered text: one alpha byte a pixel, rows from the top.
struct TextBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> alpha;
};

/// Where a laid-out text is drawn in `box` (pixels, y up): across it as `align` says, centred
/// down it; larger than the box when the layout overflows.
Rect text_rect(const TextLayout& layout, Rect box, TextAlign align);

/// The smallest readable size of a label of `font_size` canvas units, in canvas units:
/// 60 % of its size, never under 14 (14 pixels at 720 screen lines).
float readable_text_size(float font_size);

/// Fonts and text layout. Not thread-safe; one per program is enough (it keeps faces open).
class TextEngine {
 public:
  /// Starts SDL_ttf and fontconfig (no video needed) and opens the Latin face; the reason
  /// says what is missing.
  static Result<std::unique_ptr<TextEngine>> create();
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  /// The faces tried for a language, in order: its own, then the Latin and the general faces.
  std::vector<FontFace> faces(std::string_view language, bool bold = false);
  /// The face with this id (from TextRun::face).
  const FontFace& face(int id) const;
  /// One line's runs at `pixel_size` (1..1000): each in the first face with their glyphs.
  std::vector<TextRun> runs(std::string_view text, std::string_view language, bool bold,
                            int pixel_size);
  /// Characters of `text` that no face for the language provides; empty when all are drawn.
  std::u32string missing_glyphs(std::string_view text, std::string_view language, bool bold = false);
  /// Lays a text out in a box: the largest size from size_px down to min_px at which it fits,
  /// on one line where the box is one line high, wrapped otherwise or when one line cannot fit,
  /// at the breaks ICU allows in the language (between words; between phrases in Japanese;
  /// never at U+2060 WORD JOINER); a word wider than the box is cut between its letters, marks
  /// kept on them; at min_px, overflowing, when nothing fits.
  TextLayout fit(const TextFitRequest& request);
  /// Draws a layout's coverage, each line aligned in the block's width.
  TextBitmap render(const TextLayout& layout, TextAlign align);

 private:
  TextEngine();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ud
