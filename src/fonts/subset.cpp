/*
 * Cuts a face down with HarfBuzz's subsetter to the requested glyphs plus .notdef, dropping
 * layout, colour and bitmap tables. It then derives what a PDF composite font needs from the
 * result. Each requested glyph maps through the plan's old-to-new mapping, and for CID-keyed CFF
 * also through the subset's charset, to its code under Identity-H. Widths and descriptor figures
 * go from design units to 1/1000 em. Any failure comes back as error text in the variant instead
 * of a Subset.
 */
#include "fonts/subset.h"

#include <hb-ot.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "fonts/cff.h"

namespace fonts {
namespace {

constexpr hb_tag_t kCff = HB_TAG('C', 'F', 'F', ' ');

// Tables a PDF viewer never reads from an embedded font: the text is shaped
// already, and colour glyphs are not drawn from it.
constexpr hb_tag_t kDropped[] = {
    HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
    HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'),
    HB_TAG('k', 'e', 'r', 'n'), HB_TAG('m', 'o', 'r', 'x'), HB_TAG('k', 'e', 'r', 'x'),
    HB_TAG('D', 'S', 'I', 'G'), HB_TAG('C', 'O', 'L', 'R'), HB_TAG('C', 'P', 'A', 'L'),
    HB_TAG('S', 'V', 'G', ' '), HB_TAG('C', 'B', 'D', 'T'), HB_TAG('C', 'B', 'L', 'C'),
    HB_TAG('s', 'b', 'i', 'x'), HB_TAG('E', 'B', 'D', 'T'), HB_TAG('E', 'B', 'L', 'C'),
    HB_TAG('E', 'B', 'S', 'C'), HB_TAG('V', 'O', 'R', 'G'), HB_TAG('v', 'h', 'e', 'a'),
    HB_TAG('v', 'm', 't', 'x'), HB_TAG('h', 'd', 'm', 'x'), HB_TAG('L', 'T', 'S', 'H'),
    HB_TAG('V', 'D', 'M', 'X'),
};

// Big-endian signed 16-bit read; an offset past the end gives 0, so a short or missing table
// yields zeros.
int read_s16(const std::string& table, std::size_t at) {
  if (table.size() < at + 2) return 0;
  return static_cast<std::int16_t>((static_cast<unsigned char>(table[at]) << 8) |
                                   static_cast<unsigned char>(table[at + 1]));
}

// Big-endian unsigned 32-bit read, again 0 when the table is too short.
std::uint32_t read_u32(const std::string& table, std::size_t at) {
  if (table.size() < at + 4) return 0;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(table[at + i]);
  return v;
}

struct Scale {
  unsigned upem;
  // Rounds design units to 1/1000 em: with upem 2048, 1024 units give lround(500.0), which is 500.
  int operator()(double design_units) const {
    return static_cast<int>(std::lround(design_units * 1000.0 / upem));
  }
};

void fill_descriptor(hb_face_t* face, hb_font_t* font, Subset& out) {
  const Scale scale{out.units_per_em};
  hb_position_t value = 0;
  // The font was made without a scale, so these positions are in design units; the fallback call
  // makes up a value when the face lacks the metric.
  hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &value);
  out.ascent = scale(value);
  hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &value);
  out.descent = scale(value);
  hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_CAP_HEIGHT, &value);
  out.cap_height = scale(value);

  const std::string head = table_bytes(face, HB_TAG('h', 'e', 'a', 'd'));
  // head stores xMin, yMin, xMax and yMax at byte offsets 36, 38, 40 and 42.
  for (int i = 0; i < 4; ++i)
    out.bbox[i] = scale(read_s16(head, 36 + 2 * static_cast<std::size_t>(i)));

  const std::string post = table_bytes(face, HB_TAG('p', 'o', 's', 't'));
  // italicAngle is a 16.16 fixed value; 0xFFF40000 read as int32 and divided by 65536 gives -12.0.
  out.italic_angle = static_cast<std::int32_t>(read_u32(post, 4)) / 65536.0;
  const bool fixed_pitch = read_u32(post, 12) != 0;

  // OS/2: panose family and serif style, fsSelection's italic bit.
  const std::string os2 = table_bytes(face, HB_TAG('O', 'S', '/', '2'));
  // The panose bytes are the family kind at offset 32 and the serif style at 33; an OS/2 table
  // under 34 bytes gives 0 for both.
  const int panose_family = os2.size() > 33 ? static_cast<unsigned char>(os2[32]) : 0;
  const int panose_serif = os2.size() > 33 ? static_cast<unsigned char>(os2[33]) : 0;
  // Bit 0 of fsSelection, at offset 62, marks italic.
  const bool italic_bit = (read_s16(os2, 62) & 1) != 0;

  constexpr std::uint32_t kFixedPitch = 1, kSerif = 2, kSymbolic = 4, kScript = 8, kItalic = 64;
  // Symbolic: the glyphs go beyond the standard Latin set, as they may in
  // any composite font.
  out.flags = kSymbolic;
  if (fixed_pitch) out.flags |= kFixedPitch;
  if (panose_family == 2 && panose_serif >= 2 && panose_serif <= 10) out.flags |= kSerif;
  if (panose_family == 3) out.flags |= kScript;
  // Either the italic bit or a nonzero italic angle sets the Italic flag.
  if (italic_bit || out.italic_angle != 0) out.flags |= kItalic;
}

}  // namespace

std::string postscript_name(hb_face_t* face) {
  // The zeroed buffer stays empty when the face has no PostScript name, and a longer name is cut
  // to fit the 128 bytes.
  char name[128] = {};
  unsigned size = sizeof name;
  hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name);
  std::string out;
  for (const char* p = name; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // PDF name delimiters, white space and anything outside printable ASCII.
    if (c > 32 && c < 127 && !std::strchr("()<>[]{}/%#", c)) out.push_back(static_cast<char>(c));
  }
  // A name with nothing left after filtering becomes "Embedded", so the font always has a usable
  // name.
  return out.empty() ? "Embedded" : out;
}

std::variant<Subset, std::string> subset_face(hb_face_t* face,
                                              const std::vector<std::uint32_t>& glyphs) {
  Subset out;
  out.format = outline_format(face);
  out.units_per_em = units_per_em(face);
  // A face classed as TrueType without a glyf table has no outlines to subset, so it is refused
  // before any work.
  if (out.format == Outlines::truetype && !has_table(face, HB_TAG('g', 'l', 'y', 'f'))) {
    return std::string("This font has no outlines to embed.");
  }

  SubsetInput input(hb_subset_input_create_or_fail());
  if (!input) return std::string("out of memory");
  hb_set_t* glyph_set = hb_subset_input_glyph_set(input.get());
  // Glyph 0 (.notdef) is always kept in the subset, whether or not the caller asked for it.
  hb_set_add(glyph_set, 0);
  for (const std::uint32_t gid : glyphs) hb_set_add(glyph_set, gid);
  hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const hb_tag_t tag : kDropped) hb_set_add(drop, tag);

  SubsetPlan plan(hb_subset_plan_create_or_fail(face, input.get()));
  if (!plan) return std::string("The font could not be cut down to the glyphs used.");
  // The plan owns this mapping, and the plan lives until the function returns, so the lookups
  // below stay valid.
  const hb_map_t* old_to_new = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
  Face result(hb_subset_plan_execute_or_fail(plan.get()));
  if (!result) return std::string("The font could not be cut down to the glyphs used.");

  if (out.format == Outlines::cff) {
    // A CFF subset keeps only the bare CFF table, while a TrueType subset keeps the whole rebuilt
    // sfnt.
    out.program = table_bytes(result.get(), kCff);
  } else {
    Blob blob(hb_face_reference_blob(result.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob.get(), &length);
    out.program.assign(data ? data : "", length);
  }
  if (out.program.empty()) return std::string("The font could not be cut down to the glyphs used.");

  std::optional<CffCharset> charset;
  if (out.format == Outlines::cff) {
    // CIDs come from the subset's own charset, because they are looked up by the new glyph ids.
    charset = read_cff_charset(out.program);
    if (!charset) return std::string("The cut-down font's glyph table could not be read.");
    out.cid_keyed = charset->cid_keyed;
  }

  Font font(hb_font_create(face));
  const Scale scale{out.units_per_em};
  // Sorting and deduplicating put the codes in original glyph order with each glyph once. .notdef
  // is added for its width: glyphs {5, 3, 5} become {0, 3, 5}.
  std::vector<std::uint32_t> requested(glyphs);
  std::sort(requested.begin(), requested.end());
  requested.erase(std::unique(requested.begin(), requested.end()), requested.end());
  const bool notdef_requested = !requested.empty() && requested.front() == 0;
  if (!notdef_requested) requested.insert(requested.begin(), 0);
  std::map<std::uint32_t, int> widths;
  for (const std::uint32_t old_gid : requested) {
    const hb_codepoint_t new_gid = hb_map_get(old_to_new, old_gid);
    if (new_gid == HB_MAP_VALUE_INVALID)
      return std::string("A glyph went missing from the cut-down font.");
    std::uint32_t code = new_gid;
    if (out.cid_keyed) {
      // A new glyph id past the charset's entries has no CID, so it counts as a missing glyph.
      if (new_gid >= charset->ids.size())
        return std::string("A glyph went missing from the cut-down font.");
      code = charset->ids[new_gid];
    }
    // .notdef goes into codes only when the caller asked for it, but its width is always recorded.
    if (old_gid != 0 || notdef_requested) out.codes.emplace_back(old_gid, code);
    // Advances come from the original face by old glyph id; keying by code sorts widths by code
    // and stores each code once.
    widths[code] = scale(hb_font_get_glyph_h_advance(font.get(), old_gid));
  }
  out.widths.assign(widths.begin(), widths.end());
  out.postscript_name = postscript_name(face);
  fill_descriptor(face, font.get(), out);
  return out;
}

}  // namespace fonts
