// The characters of a line of text as the font service sees them: code
// points with their UTF-16 offsets (the page's string indices), which ones
// need a glyph at all, and where a character cluster starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fonts {

struct Char {
  char32_t value;
  std::uint32_t utf16;  // offset of the character in the text's UTF-16 form
};

// Decodes well-formed UTF-8 (the argument reader has checked it).
std::vector<Char> decode_utf8(std::string_view text);

// Length of the text in UTF-16 code units.
std::size_t utf16_length(std::string_view text);

// Controls, line and paragraph separators: never drawn, never missing.
bool is_control(char32_t c);

// Default-ignorable characters (joiners, variation selectors, bidi marks...):
// shaping hides them when a face lacks them, so no face needs to cover them.
bool is_ignorable(char32_t c);

// Whether a face must have a glyph for `c` for the text to be drawn.
inline bool needs_glyph(char32_t c) { return !is_control(c) && !is_ignorable(c); }

// The index of the first character of each cluster: a base character with
// the marks, joiners and selectors that belong to it, which must stay in one
// face. The first entry is 0 unless `chars` is empty.
std::vector<std::size_t> cluster_starts(const std::vector<Char>& chars);

}  // namespace fonts
