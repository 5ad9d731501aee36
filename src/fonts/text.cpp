/*
 * Decodes UTF-8 into characters tagged with their UTF-16 offsets and sorts characters into
 * controls and default-ignorables. It also splits a character sequence into clusters that must
 * share one face. Marks, variation selectors, skin-tone modifiers and tag characters attach to the
 * character before them, as does anything after a zero-width joiner. Regional indicators pair up
 * two by two.
 */
#include "fonts/text.h"

#include <hb.h>

namespace fonts {
namespace {

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

bool is_mark(char32_t c) {
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

constexpr char32_t kZeroWidthJoiner = 0x200D;

bool is_regional_indicator(char32_t c) { return in(c, 0x1F1E6, 0x1F1FF); }

// Characters that attach to the one before them.
bool attaches(char32_t c) {
  return is_mark(c) || c == kZeroWidthJoiner || in(c, 0xFE00, 0xFE0F) || in(c, 0xE0100, 0xE01EF) ||
         in(c, 0x1F3FB, 0x1F3FF) /* skin tones */ ||
         in(c, 0xE0020, 0xE007F) /* emoji tag sequences */;
}

}  // namespace

std::vector<Char> decode_utf8(std::string_view text) {
  std::vector<Char> out;
  out.reserve(text.size());
  std::uint32_t utf16 = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte alone; a sequence cut off at the end of the text is
    // shortened to the bytes left.
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + len > text.size()) len = text.size() - i;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back({c, utf16});
    // Characters from U+10000 up take two UTF-16 units, so in "a😀b" the offsets are 0, 1 and 3.
    utf16 += c >= 0x10000 ? 2 : 1;
    i += len;
  }
  return out;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t n = 0;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    // Only lead bytes are counted, and a lead of 0xF0 or above stands for a surrogate pair.
    if ((b & 0xC0) != 0x80) n += b >= 0xF0 ? 2 : 1;
  }
  return n;
}

bool is_control(char32_t c) { return c < 0x20 || in(c, 0x7F, 0x9F) || c == 0x2028 || c == 0x2029; }

bool is_ignorable(char32_t c) {
  return c == 0x00AD || c == 0x034F || c == 0x061C || in(c, 0x115F, 0x1160) ||
         in(c, 0x17B4, 0x17B5) || in(c, 0x180B, 0x180F) || in(c, 0x200B, 0x200F) ||
         in(c, 0x202A, 0x202E) || in(c, 0x2060, 0x206F) || c == 0x3164 || in(c, 0xFE00, 0xFE0F) ||
         c == 0xFEFF || c == 0xFFA0 || in(c, 0xFFF0, 0xFFF8) || in(c, 0x1BCA0, 0x1BCA3) ||
         in(c, 0x1D173, 0x1D17A) || in(c, 0xE0000, 0xE0FFF);
}

std::vector<std::size_t> cluster_starts(const std::vector<Char>& chars) {
  std::vector<std::size_t> starts;
  std::size_t regional_run = 0;  // regional indicators since the cluster began
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].value;
    bool joins = false;
    if (i > 0 && !is_control(c) && !is_control(chars[i - 1].value)) {
      // A control character never joins a cluster and never has one joined to it, so a line break
      // always starts a new cluster.
      joins = attaches(c) || chars[i - 1].value == kZeroWidthJoiner ||
              (is_regional_indicator(c) && regional_run % 2 == 1);
    }
    if (!joins) {
      starts.push_back(i);
      regional_run = 0;
    }
    // The count is taken after the decision. With four indicators, the first starts a cluster
    // (count 1) and the second joins it (odd count). The third starts another (count reset, then
    // 1), and the fourth joins it, giving two flags.
    if (is_regional_indicator(c)) ++regional_run;
  }
  return starts;
}

}  // namespace fonts
