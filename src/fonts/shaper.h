// Shaping one line of text: bidi levels by fribidi, a face per character
// cluster, HarfBuzz per run, runs in visual order.
#pragma once

#include <hb.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace fonts {

enum class Direction { ltr, rtl, automatic };

struct ShapingFace {
  hb_font_t* font;                       // at design units
  std::function<bool(char32_t)> covers;  // whether the face has a glyph for it
};

struct Glyph {
  std::uint32_t gid;
  std::uint32_t cluster;  // UTF-16 offset into the text
  std::int32_t ax, ay, dx, dy;
};

struct Run {
  std::size_t face;  // index into the faces given
  bool rtl;
  std::uint32_t start, end;   // UTF-16 offsets, logical order
  std::vector<Glyph> glyphs;  // visual order
};

struct ShapedLine {
  bool rtl;               // the resolved base direction
  std::vector<Run> runs;  // visual order, left to right
  // Characters drawn with a face that lacks them, in order of first use.
  std::vector<char32_t> missing;
};

// `faces` must not be empty; `text` is UTF-8 without line breaks.
ShapedLine shape_line(std::string_view text, const std::vector<ShapingFace>& faces,
                      Direction direction);

}  // namespace fonts
