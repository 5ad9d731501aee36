#include "fonts/shaper.h"

#include <fribidi.h>

#include <algorithm>
#include <set>

#include "fonts/handles.h"
#include "fonts/text.h"

namespace fonts {
namespace {

// Bidi embedding levels per character after rules L1 (trailing white space
// back to the paragraph level), and the resolved paragraph direction.
std::vector<FriBidiLevel> bidi_levels(const std::vector<Char>& chars, Direction direction,
                                      bool& rtl) {
  const auto n = static_cast<FriBidiStrIndex>(chars.size());
  std::vector<FriBidiChar> text(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) text[i] = chars[i].value;
  std::vector<FriBidiCharType> types(chars.size());
  std::vector<FriBidiBracketType> brackets(chars.size());
  std::vector<FriBidiLevel> levels(chars.size());
  fribidi_get_bidi_types(text.data(), n, types.data());
  fribidi_get_bracket_types(text.data(), n, types.data(), brackets.data());
  FriBidiParType base = direction == Direction::ltr   ? FRIBIDI_PAR_LTR
                        : direction == Direction::rtl ? FRIBIDI_PAR_RTL
                                                      : FRIBIDI_PAR_ON;
  if (n > 0 && fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base,
                                                   levels.data()) == 0) {
    std::fill(levels.begin(), levels.end(), FriBidiLevel{0});
    base = direction == Direction::rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  }
  // With no flags this only applies rule L1 to the levels; the runs are
  // reordered below, and HarfBuzz takes care of marks and mirroring.
  if (n > 0 &&
      fribidi_reorder_line(0, types.data(), n, 0, base, levels.data(), nullptr, nullptr) == 0) {
    std::fill(levels.begin(), levels.end(),
              static_cast<FriBidiLevel>(FRIBIDI_IS_RTL(base) ? 1 : 0));
  }
  rtl = FRIBIDI_IS_RTL(base);
  if (direction == Direction::automatic && n == 0) rtl = false;
  return levels;
}

// Each character's script, with common and inherited characters (spaces,
// digits, punctuation, marks) taking the script around them.
std::vector<hb_script_t> scripts(const std::vector<Char>& chars) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> out(chars.size(), HB_SCRIPT_COMMON);
  hb_script_t last = HB_SCRIPT_INVALID;
  std::size_t pending = 0;  // leading characters still without a script
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const hb_script_t s = hb_unicode_script(unicode, chars[i].value);
    if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) {
      out[i] = last;
      if (last == HB_SCRIPT_INVALID) ++pending;
      continue;
    }
    out[i] = s;
    if (last == HB_SCRIPT_INVALID) std::fill_n(out.begin(), pending, s);
    last = s;
  }
  if (last == HB_SCRIPT_INVALID) std::fill(out.begin(), out.end(), HB_SCRIPT_COMMON);
  return out;
}

struct Piece {
  std::size_t begin, end;  // character indices
  std::size_t face;
  FriBidiLevel level;
  hb_script_t script;
};

}  // namespace

ShapedLine shape_line(std::string_view utf8, const std::vector<ShapingFace>& faces,
                      Direction direction) {
  ShapedLine line{};
  const auto chars = decode_utf8(utf8);
  const auto levels = bidi_levels(chars, direction, line.rtl);
  const auto script = scripts(chars);

  // A face per cluster: the first that has all of it, else the first that
  // has its base character, else the first face.
  std::vector<std::size_t> face_of(chars.size(), 0);
  std::set<char32_t> missing;
  const auto starts = cluster_starts(chars);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t begin = starts[k];
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : chars.size();
    const auto covers_all = [&](std::size_t f) {
      for (std::size_t i = begin; i < end; ++i) {
        if (needs_glyph(chars[i].value) && !faces[f].covers(chars[i].value)) return false;
      }
      return true;
    };
    std::size_t chosen = faces.size();
    for (std::size_t f = 0; f < faces.size() && chosen == faces.size(); ++f) {
      if (covers_all(f)) chosen = f;
    }
    for (std::size_t f = 0; f < faces.size() && chosen == faces.size(); ++f) {
      if (faces[f].covers(chars[begin].value)) chosen = f;
    }
    if (chosen == faces.size()) chosen = 0;
    for (std::size_t i = begin; i < end; ++i) {
      face_of[i] = chosen;
      const char32_t c = chars[i].value;
      if (needs_glyph(c) && !faces[chosen].covers(c) && missing.insert(c).second) {
        line.missing.push_back(c);
      }
    }
  }

  // Runs of one level, face and script, in logical order.
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (!pieces.empty() && pieces.back().level == levels[i] && pieces.back().face == face_of[i] &&
        pieces.back().script == script[i]) {
      pieces.back().end = i + 1;
    } else {
      pieces.push_back({i, i + 1, face_of[i], levels[i], script[i]});
    }
  }

  // Rule L2: from the highest level down to the lowest odd one, reverse every
  // stretch of runs at that level or above.
  std::vector<std::size_t> visual(pieces.size());
  for (std::size_t i = 0; i < visual.size(); ++i) visual[i] = i;
  int highest = 0;
  int lowest_odd = 256;
  for (const auto& p : pieces) {
    highest = std::max(highest, int{p.level});
    if (p.level % 2 == 1) lowest_odd = std::min(lowest_odd, int{p.level});
  }
  for (int level = highest; level >= lowest_odd && level > 0; --level) {
    for (std::size_t i = 0; i < visual.size();) {
      if (pieces[visual[i]].level < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < visual.size() && pieces[visual[j]].level >= level) ++j;
      std::reverse(visual.begin() + static_cast<std::ptrdiff_t>(i),
                   visual.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }

  // The whole line goes to HarfBuzz each time, so that shaping sees the
  // characters around a run (joining, contextual forms).
  std::vector<std::uint32_t> codepoints(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) codepoints[i] = chars[i].value;
  const std::uint32_t total16 =
      chars.empty() ? 0 : chars.back().utf16 + (chars.back().value >= 0x10000 ? 2 : 1);
  const auto utf16_at = [&](std::size_t i) { return i < chars.size() ? chars[i].utf16 : total16; };
  Buffer buffer(hb_buffer_create());
  for (const std::size_t index : visual) {
    const Piece& p = pieces[index];
    hb_buffer_clear_contents(buffer.get());
    hb_buffer_add_codepoints(buffer.get(), codepoints.data(), static_cast<int>(codepoints.size()),
                             static_cast<unsigned>(p.begin), static_cast<int>(p.end - p.begin));
    const bool rtl = p.level % 2 == 1;
    hb_buffer_set_direction(buffer.get(), rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer.get(), p.script);
    hb_buffer_set_language(buffer.get(), hb_language_get_default());
    unsigned flags = HB_BUFFER_FLAG_DEFAULT;
    if (p.begin == 0) flags |= HB_BUFFER_FLAG_BOT;
    if (p.end == chars.size()) flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags(buffer.get(), static_cast<hb_buffer_flags_t>(flags));
    hb_shape(faces[p.face].font, buffer.get(), nullptr, 0);

    Run run{p.face, rtl, utf16_at(p.begin), utf16_at(p.end), {}};
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
    run.glyphs.reserve(count);
    for (unsigned g = 0; g < count; ++g) {
      run.glyphs.push_back({info[g].codepoint, utf16_at(info[g].cluster), pos[g].x_advance,
                            pos[g].y_advance, pos[g].x_offset, pos[g].y_offset});
    }
    line.runs.push_back(std::move(run));
  }
  return line;
}

}  // namespace fonts
