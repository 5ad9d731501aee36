// font_subset: glyphs renumbered into a small font, each requested glyph with
// the code that shows it, and the widths and figures of a font descriptor.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "font_test_support.h"
#include "fonts/cff.h"
#include "fonts/sfnt.h"

namespace velloria {
namespace {

using nlohmann::json;

std::string decode_base64(const std::string& text) {
  gsize size = 0;
  const std::unique_ptr<guchar, decltype(&g_free)> bytes(g_base64_decode(text.c_str(), &size),
                                                         g_free);
  return {reinterpret_cast<const char*>(bytes.get()), size};
}

// The font program of a font_subset answer: a zlib stream (as FlateDecode
// reads it) that inflates to exactly `programLength` bytes. Empty if not.
std::string inflated_program(const json& subset) {
  const std::string packed = decode_base64(subset["flateProgram"]);
  const std::size_t length = subset["programLength"];
  std::string out(length + 1, '\0');  // one spare byte shows a longer stream
  uLongf size = static_cast<uLongf>(out.size());
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      size != length) {
    return {};
  }
  out.resize(size);
  return out;
}

// The font hb-subset's command line makes of `face` for `gids`, dropping
// the layout tables as the host does (so that no glyph is added by closure).
fonts::Face hb_subset_cli(const fonts::LoadedFace& face, const std::set<std::uint32_t>& gids) {
  std::string list;
  for (const auto gid : gids) list += (list.empty() ? "" : ",") + std::to_string(gid);
  char out[] = "/tmp/velloria-subset-XXXXXX";
  const int fd = ::mkstemp(out);
  if (fd < 0) return nullptr;
  ::close(fd);
  const std::string command =
      "hb-subset --face-index=" + std::to_string(face.index()) + " --gids=" + list +
      " --drop-tables+=GSUB,GPOS,GDEF,MATH,COLR --output-file=" + out + " '" + face.path() + "'";
  const int status = std::system(command.c_str());
  fonts::Blob blob(hb_blob_create_from_file_or_fail(out));
  ::unlink(out);
  if (status != 0 || !blob) return nullptr;
  return fonts::Face(hb_face_create(blob.get(), 0));
}

struct SubsetCase {
  const char* name;
  const char* family;
  const char* text;  // shaped in the family's first face to pick the glyphs
  const char* format;
  bool cid_keyed;
};

void PrintTo(const SubsetCase& c, std::ostream* os) { *os << c.name; }

class Subsetting : public ::testing::TestWithParam<SubsetCase> {};

TEST_P(Subsetting, RenumbersTheGlyphsAndGivesEachItsCode) {
  const auto& c = GetParam();
  const auto faces = font_test::faces_for(c.family, c.text);
  ASSERT_EQ(faces["missing"], json::array());
  const std::string id = faces["faces"][0]["id"];
  const auto face = fonts::system_catalog().find(id);
  ASSERT_EQ(faces["faces"][0]["format"], c.format) << face->path();

  // The glyphs of the text, as shaping gives them.
  const json shape_args = {{"text", c.text}, {"faces", {id}}, {"direction", "auto"}};
  const auto line = font_test::answer(shape_text(fonts::system_catalog(), shape_args.dump()));
  std::vector<std::uint32_t> gids;
  for (const auto& run : line["runs"]) {
    for (const auto& g : run["glyphs"]) gids.push_back(g["gid"]);
  }
  ASSERT_FALSE(gids.empty());
  std::set<std::uint32_t> distinct(gids.begin(), gids.end());

  const json args = {{"face", id}, {"glyphs", gids}};
  const auto subset = font_test::answer(font_subset(fonts::system_catalog(), args.dump()));
  ASSERT_TRUE(subset.is_object());
  EXPECT_EQ(subset["format"], c.format);
  EXPECT_EQ(subset["cidKeyed"], c.cid_keyed);
  EXPECT_EQ(subset["unitsPerEm"], hb_face_get_upem(face->face()));
  const std::string program = inflated_program(subset);
  ASSERT_FALSE(program.empty()) << "the program is not a zlib stream of programLength bytes";

  std::map<std::uint32_t, std::uint32_t> codes;
  for (const auto& pair : subset["codes"]) codes[pair[0]] = pair[1];
  EXPECT_EQ(codes.size(), distinct.size()) << "a code for each requested glyph, no more";
  std::set<std::uint32_t> code_set;
  for (const auto gid : distinct) {
    ASSERT_TRUE(codes.count(gid)) << "glyph " << gid << " has no code";
    EXPECT_TRUE(code_set.insert(codes[gid]).second) << "two glyphs share code " << codes[gid];
  }

  // Widths, by code, are the original advances in thousandths of an em.
  std::map<std::uint32_t, int> widths;
  for (const auto& pair : subset["widths"]) widths[pair[0]] = pair[1];
  fonts::Font font(hb_font_create(face->face()));
  const double upem = hb_face_get_upem(face->face());
  for (const auto gid : distinct) {
    const double advance = hb_font_get_glyph_h_advance(font.get(), gid);
    EXPECT_NEAR(widths.at(codes[gid]), advance * 1000 / upem, 0.5) << "glyph " << gid;
  }

  const unsigned original_count = hb_face_get_glyph_count(face->face());
  if (std::string(c.format) == "truetype") {
    // The program is a font of its own: the glyph each code names there has
    // the same outline box and advance as the requested glyph here.
    fonts::Blob blob(hb_blob_create(program.data(), static_cast<unsigned>(program.size()),
                                    HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    fonts::Face cut(hb_face_create(blob.get(), 0));
    fonts::Font cut_font(hb_font_create(cut.get()));
    const unsigned count = hb_face_get_glyph_count(cut.get());
    EXPECT_GE(count, distinct.size() + 1);
    EXPECT_LE(count, 2 * distinct.size() + 2) << "glyphs beyond those used (and their components)";
    EXPECT_FALSE(fonts::has_table(cut.get(), HB_TAG('G', 'S', 'U', 'B')));
    for (const auto gid : distinct) {
      hb_glyph_extents_t before{}, after{};
      hb_font_get_glyph_extents(font.get(), gid, &before);
      hb_font_get_glyph_extents(cut_font.get(), codes[gid], &after);
      EXPECT_EQ(std::make_tuple(before.x_bearing, before.y_bearing, before.width, before.height),
                std::make_tuple(after.x_bearing, after.y_bearing, after.width, after.height))
          << "glyph " << gid << " -> " << codes[gid];
      EXPECT_EQ(hb_font_get_glyph_h_advance(font.get(), gid),
                hb_font_get_glyph_h_advance(cut_font.get(), codes[gid]));
    }
  } else {
    // A bare CFF table: its own charset says which glyph shows each code.
    ASSERT_GE(program.size(), 4u);
    EXPECT_EQ(program[0], 1) << "CFF major version";
    const auto cut = fonts::read_cff_charset(program);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->cid_keyed, c.cid_keyed);
    EXPECT_GE(cut->ids.size(), distinct.size() + 1);
    EXPECT_LE(cut->ids.size(), 2 * distinct.size() + 2) << "glyphs beyond those used";
    if (c.cid_keyed) {
      // Each code is the CID the original font gives the glyph.
      const auto original =
          fonts::read_cff_charset(fonts::table_bytes(face->face(), HB_TAG('C', 'F', 'F', ' ')));
      ASSERT_TRUE(original);
      for (const auto gid : distinct)
        EXPECT_EQ(codes[gid], original->ids.at(gid)) << "glyph " << gid;
    }
    // hb-subset's own program, cut to the same glyphs, holds the same CFF
    // table; the glyph each code selects there has the requested glyph's
    // outline box.
    const auto oracle = hb_subset_cli(*face, distinct);
    ASSERT_TRUE(oracle);
    EXPECT_TRUE(fonts::table_bytes(oracle.get(), HB_TAG('C', 'F', 'F', ' ')) == program)
        << "not the CFF table hb-subset makes";
    fonts::Font oracle_font(hb_font_create(oracle.get()));
    for (const auto gid : distinct) {
      hb_codepoint_t new_gid = codes[gid];
      if (c.cid_keyed) {
        const auto at = std::find(cut->ids.begin(), cut->ids.end(), codes[gid]);
        ASSERT_NE(at, cut->ids.end()) << "CID " << codes[gid] << " is not in the subset";
        new_gid = static_cast<hb_codepoint_t>(at - cut->ids.begin());
      }
      hb_glyph_extents_t before{}, after{};
      hb_font_get_glyph_extents(font.get(), gid, &before);
      hb_font_get_glyph_extents(oracle_font.get(), new_gid, &after);
      EXPECT_EQ(std::make_tuple(before.x_bearing, before.y_bearing, before.width, before.height),
                std::make_tuple(after.x_bearing, after.y_bearing, after.width, after.height))
          << "glyph " << gid << " -> code " << codes[gid];
    }
  }
  EXPECT_LT(program.size(), 100u * 1024) << "of a font with " << original_count << " glyphs";

  // Figures of the font descriptor, in thousandths of an em.
  EXPECT_GT(subset["ascent"], 500);
  EXPECT_LT(subset["descent"], 0);
  EXPECT_GT(subset["capHeight"], 0);
  EXPECT_LT(subset["bbox"][0], subset["bbox"][2]);
  EXPECT_LT(subset["bbox"][1], subset["bbox"][3]);
  EXPECT_EQ(subset["flags"].get<int>() & 4, 4) << "symbolic";
  EXPECT_FALSE(subset["postscriptName"].get<std::string>().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faces, Subsetting,
    ::testing::Values(SubsetCase{"truetype_cyrillic", "DejaVu Sans", "Съешь же ещё этих булок",
                                 "truetype", false},
                      SubsetCase{"truetype_arabic", "Noto Sans Arabic", "محمد", "truetype", false},
                      SubsetCase{"cff_name_keyed_latin", "Nimbus Sans", "Łukasz Żółć", "cff",
                                 false},
                      SubsetCase{"cff_cid_keyed_cjk", "Noto Sans CJK SC",
                                 "我能吞下玻璃而不伤身体。中文字体测试一下吧", "cff", true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Subsetting, NotdefAloneMakesAValidFont) {
  const auto faces = font_test::faces_for("DejaVu Sans", "a");
  const json args = {{"face", faces["faces"][0]["id"]}, {"glyphs", json::array()}};
  const auto subset = font_test::answer(font_subset(fonts::system_catalog(), args.dump()));
  EXPECT_EQ(subset["codes"], json::array());
  EXPECT_FALSE(inflated_program(subset).empty());
}

}  // namespace
}  // namespace velloria
