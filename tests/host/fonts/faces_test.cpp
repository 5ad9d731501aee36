// Single faces out of collections, and telling colour-only faces apart.
#include <gtest/gtest.h>
#include <hb-ot.h>

#include <algorithm>
#include <cstring>

#include "font_test_support.h"
#include "fonts/sfnt.h"

namespace velloria {
namespace {

using fonts::Blob;
using fonts::Face;
using fonts::Font;

// HB_MEMORY_MODE_DUPLICATE copies the bytes, so the face does not depend on `bytes` staying alive.
Face face_of_bytes(const std::string& bytes, unsigned index = 0) {
  Blob blob(hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()),
                           HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr));
  return Face(hb_face_create(blob.get(), index));
}

// The character map of a face: every code point and its glyph.
std::vector<std::pair<hb_codepoint_t, hb_codepoint_t>> char_map(hb_face_t* face) {
  // Starting from HB_SET_VALUE_INVALID, hb_set_next walks the set in ascending order, so two maps
  // can be compared entry by entry. A code point with no nominal glyph keeps glyph 0.
  fonts::Set unicodes(hb_set_create());
  hb_face_collect_unicodes(face, unicodes.get());
  Font font(hb_font_create(face));
  std::vector<std::pair<hb_codepoint_t, hb_codepoint_t>> map;
  for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(unicodes.get(), &c);) {
    hb_codepoint_t gid = 0;
    hb_font_get_nominal_glyph(font.get(), c, &gid);
    map.emplace_back(c, gid);
  }
  return map;
}

// hb_face_get_table_tags overwrites `count` with the number of tags it wrote, up to 64. Sorting
// makes the lists of two faces comparable.
std::vector<hb_tag_t> table_tags(hb_face_t* face) {
  std::vector<hb_tag_t> tags(64);
  unsigned count = static_cast<unsigned>(tags.size());
  hb_face_get_table_tags(face, 0, &count, tags.data());
  tags.resize(count);
  std::sort(tags.begin(), tags.end());
  return tags;
}

// Every face of every installed collection that covers `c`, by asking
// fontconfig (the CJK collections: four or more faces per file).
std::vector<std::pair<std::string, int>> collection_faces_covering(char32_t c) {
  // Only files that are collections are kept; a file that cannot be read gives a null blob and is
  // skipped.
  std::vector<std::pair<std::string, int>> out;
  for (const auto& [file, index] : font_test::faces_covering(c)) {
    Blob blob(hb_blob_create_from_file_or_fail(file.c_str()));
    if (blob && fonts::is_collection(blob.get())) out.emplace_back(file, index);
  }
  return out;
}

TEST(SingleFace, EachFaceOfACollectionBecomesAStandaloneFontWithTheSameGlyphsAndMap) {
  const auto faces = collection_faces_covering(U'中');
  ASSERT_GE(faces.size(), 2u) << "no font collection covering 中 is installed (fonts-noto-cjk)";
  // The first face and the last one of the list: a face at index 0 and one
  // whose tables sit after other faces' in the file.
  for (const auto& [file, index] : {faces.front(), faces.back()}) {
    SCOPED_TRACE(file + " #" + std::to_string(index));
    Blob blob(hb_blob_create_from_file_or_fail(file.c_str()));
    Face original(hb_face_create(blob.get(), static_cast<unsigned>(index)));
    // A standalone font needs at least the 12-byte sfnt header (version, table count and three
    // search fields), and it must not start with the collection tag.
    const std::string single = fonts::single_face(blob.get(), static_cast<unsigned>(index));
    ASSERT_GE(single.size(), 12u);
    EXPECT_NE(std::memcmp(single.data(), "ttcf", 4), 0) << "still a collection";
    // READONLY mode borrows `single`'s bytes without copying; `single` outlives the blob in this
    // loop body.
    Blob single_blob(hb_blob_create(single.data(), static_cast<unsigned>(single.size()),
                                    HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    EXPECT_EQ(hb_face_count(single_blob.get()), 1u);
    Face extracted = face_of_bytes(single);
    EXPECT_EQ(hb_face_get_glyph_count(extracted.get()), hb_face_get_glyph_count(original.get()));
    EXPECT_EQ(table_tags(extracted.get()), table_tags(original.get()));
    for (const hb_tag_t tag : table_tags(original.get())) {
      if (tag == HB_TAG('h', 'e', 'a', 'd')) continue;  // its checksum adjustment is rewritten
      EXPECT_EQ(fonts::table_bytes(extracted.get(), tag), fonts::table_bytes(original.get(), tag))
          << "table " << std::string{char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
    }
    EXPECT_EQ(char_map(extracted.get()), char_map(original.get()));
  }
}

// "a中한" needs at least two faces. Each id's font_face reply is an octet stream holding one face,
// with the same glyph count and character map as the catalog's face.
TEST(SingleFace, FontFaceGivesTheFacesOwnBytesForEachListedFace) {
  const auto answer = font_test::faces_for("Helvetica", "a中한");
  ASSERT_GE(answer["faces"].size(), 2u) << answer.dump();
  for (const auto& info : answer["faces"]) {
    const std::string id = info["id"];
    const auto reply = font_face(fonts::system_catalog(), nlohmann::json{{"id", id}}.dump());
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(reply.content_type, "application/octet-stream");
    const auto face = fonts::system_catalog().find(id);
    Face from_reply = face_of_bytes(reply.body);
    // The temporary Blob lives until the end of the full expression, while `reply.body` still
    // holds its bytes.
    EXPECT_EQ(hb_face_count(
                  Blob(hb_blob_create(reply.body.data(), static_cast<unsigned>(reply.body.size()),
                                      HB_MEMORY_MODE_READONLY, nullptr, nullptr))
                      .get()),
              1u);
    EXPECT_EQ(hb_face_get_glyph_count(from_reply.get()), hb_face_get_glyph_count(face->face()));
    EXPECT_EQ(char_map(from_reply.get()), char_map(face->face()));
  }
}

// A copy of `base` with a colour layer table: glyph `colour_glyph` is drawn
// as one layer (glyph `layer`) in red.
std::string with_colour_layers(hb_face_t* base, hb_codepoint_t colour_glyph, hb_codepoint_t layer) {
  // Writes `v` in big-endian order, as sfnt tables store numbers.
  const auto u16 = [](std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xFF));
  };
  // Writes the high 16 bits first, then the low 16 bits.
  const auto u32 = [&](std::string& out, unsigned v) {
    u16(out, v >> 16);
    u16(out, v & 0xFFFF);
  };
  // COLR version 0: the header is 14 bytes (2 + 2 + 4 + 4 + 2), so the base glyph record starts at
  // 14; that record is 6 bytes, so the layer records start at 20.
  std::string colr;
  u16(colr, 0);             // version
  u16(colr, 1);             // base glyph records
  u32(colr, 14);            // their offset
  u32(colr, 20);            // layer records' offset
  u16(colr, 1);             // layer records
  u16(colr, colour_glyph);  // base glyph record: glyph, first layer, layer count
  u16(colr, 0);
  u16(colr, 1);
  u16(colr, layer);  // layer record: glyph, palette entry
  u16(colr, 0);
  // CPAL version 0: a 12-byte header plus one 16-bit first-record index per palette puts the
  // colour records at 14.
  std::string cpal;
  u16(cpal, 0);                                // version
  u16(cpal, 1);                                // entries per palette
  u16(cpal, 1);                                // palettes
  u16(cpal, 1);                                // colour records
  u32(cpal, 14);                               // their offset
  u16(cpal, 0);                                // first record of palette 0
  cpal += std::string("\x00\x00\xFF\xFF", 4);  // blue, green, red, alpha

  // The builder holds every table of `base` plus the new COLR and CPAL, and hb_face_reference_blob
  // writes them out as one sfnt font.
  Face builder(hb_face_builder_create());
  for (const hb_tag_t tag : table_tags(base)) {
    Blob table(hb_face_reference_table(base, tag));
    hb_face_builder_add_table(builder.get(), tag, table.get());
  }
  for (const auto& [tag, bytes] :
       {std::pair<hb_tag_t, std::string*>{HB_TAG('C', 'O', 'L', 'R'), &colr},
        {HB_TAG('C', 'P', 'A', 'L'), &cpal}}) {
    Blob table(hb_blob_create(bytes->data(), static_cast<unsigned>(bytes->size()),
                              HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr));
    hb_face_builder_add_table(builder.get(), tag, table.get());
  }
  Blob out(hb_face_reference_blob(builder.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(out.get(), &length);
  // The bytes are copied out before `out` releases the blob.
  return std::string(data, length);
}

struct ColourCase {
  const char* name;
  const char* colour_char;  // the character whose glyph gets colour layers; null: none
  bool colour_only;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourDetection : public ::testing::TestWithParam<ColourCase> {};

// DejaVu Sans provides the glyph for 'A', which is used as the single colour layer. Without a
// colour character the unmodified face must not count as colour only; otherwise the chosen
// character's glyph gets the layer, and the result depends on whether that glyph has an outline of
// its own.
TEST_P(ColourDetection, AFaceIsColourOnlyWhenItsColourGlyphsHaveNoOutline) {
  const auto& c = GetParam();
  const auto best = font_test::best_match("DejaVu Sans");
  Blob file(hb_blob_create_from_file_or_fail(best.first.c_str()));
  ASSERT_TRUE(file);
  Face base(hb_face_create(file.get(), static_cast<unsigned>(best.second)));
  Font font(hb_font_create(base.get()));
  hb_codepoint_t letter = 0;
  ASSERT_TRUE(hb_font_get_nominal_glyph(font.get(), 'A', &letter));
  if (!c.colour_char) {
    EXPECT_FALSE(fonts::draws_colour_only(base.get()));
    return;
  }
  hb_codepoint_t colour_glyph = 0;
  // Only the first byte of `colour_char` is looked up, so it must be a one-byte ASCII character.
  ASSERT_TRUE(hb_font_get_nominal_glyph(font.get(), static_cast<unsigned char>(c.colour_char[0]),
                                        &colour_glyph));
  const std::string bytes = with_colour_layers(base.get(), colour_glyph, letter);
  Face coloured = face_of_bytes(bytes);
  // Checks that the built COLR table parses and gives the glyph a layer before the face is judged.
  ASSERT_GT(hb_ot_color_glyph_get_layers(coloured.get(), colour_glyph, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(fonts::draws_colour_only(coloured.get()), c.colour_only);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColourDetection,
    ::testing::Values(ColourCase{"no_colour_table", nullptr, false},
                      // The space has no outline: only the colour layers draw it.
                      ColourCase{"colour_glyph_without_outline", " ", true},
                      // 'B' keeps its own outline under the colour layers.
                      ColourCase{"colour_glyph_over_an_outline", "B", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Lists every font fontconfig marks as colour. Those with neither glyf nor CFF outlines must count
// as colour only; fonts that do have outlines are not checked.
TEST(ColourDetection, InstalledColourEmojiFacesAreColourOnly) {
  fonts::Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>(":color=true")));
  fonts::ObjectSet objects(FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTFORMAT, nullptr));
  fonts::FontSet list(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!list || list->nfont == 0) GTEST_SKIP() << "no colour font is installed";
  for (int i = 0; i < list->nfont; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetString(list->fonts[i], FC_FILE, 0, &file);
    FcPatternGetInteger(list->fonts[i], FC_INDEX, 0, &index);
    Blob blob(hb_blob_create_from_file_or_fail(reinterpret_cast<const char*>(file)));
    Face face(hb_face_create(blob.get(), static_cast<unsigned>(index)));
    const bool outlines = fonts::has_table(face.get(), HB_TAG('g', 'l', 'y', 'f')) ||
                          fonts::has_table(face.get(), HB_TAG('C', 'F', 'F', ' '));
    if (!outlines) {
      EXPECT_TRUE(fonts::draws_colour_only(face.get())) << file;
    }
  }
}

}  // namespace
}  // namespace velloria
