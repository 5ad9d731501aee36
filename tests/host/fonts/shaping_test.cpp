// shape_text: runs per face, level and script in visual order, each shaped
// as HarfBuzz's own hb-shape shapes it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <regex>

#include "font_test_support.h"
#include "fonts/text.h"

namespace velloria {
namespace {

using nlohmann::json;

// Builds the shape_text argument object and returns its parsed answer through font_test::answer,
// which also records a test failure when the command does not succeed or its reply is not JSON.
json shape(const std::string& text, const std::vector<std::string>& faces,
           const std::string& direction) {
  const json args = {{"text", text}, {"faces", faces}, {"direction", direction}};
  return font_test::answer(shape_text(fonts::system_catalog(), args.dump()));
}

// Wraps `s` in single quotes for the shell; each embedded quote becomes '\'' (close the quote, an
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// hb-shape's glyphs for `run` of `text`, with the text around it as context:
// [gid, ax, dx, dy] each.
std::vector<std::array<long, 4>> hb_shape(const std::string& text, const json& run) {
  // The run's face id is resolved in the same system catalog that shape_text used, so hb-shape
  // reads the same file and face index.
  const auto face = fonts::system_catalog().find(run["face"]);
  EXPECT_TRUE(face);
  // UTF-16 offsets back to UTF-8 byte offsets.
  const auto chars = fonts::decode_utf8(text);
  std::vector<std::size_t> byte_at;
  std::size_t bytes = 0;
  for (const auto& c : chars) {
    byte_at.push_back(bytes);
    bytes += font_test::utf8(c.value).size();
  }
  // Maps a run's UTF-16 offset to a byte offset by a linear search over character starts. An
  // offset that starts no character, such as a run end at the end of the text, maps to
  // text.size(); for "שלום" offset 4 gives 8.
  const auto byte_of = [&](std::uint32_t utf16) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
      if (chars[i].utf16 == utf16) return byte_at[i];
    }
    return text.size();
  };
  const std::size_t start = byte_of(run["start"]);
  const std::size_t end = byte_of(run["end"]);
  // The text before and after the run is passed as context, so contextual forms at the run's edges
  // can be chosen as they are inside the line. --no-glyph-names gives numeric gids, --no-clusters
  // drops the cluster numbers, and stderr is discarded.
  const std::string command =
      "hb-shape --no-glyph-names --no-clusters --font-file=" + quoted(face->path()) +
      " --face-index=" + std::to_string(face->index()) +
      " --direction=" + (run["rtl"].get<bool>() ? "rtl" : "ltr") +
      " --text-before=" + quoted(text.substr(0, start)) +
      " --text-after=" + quoted(text.substr(end)) +
      " --text=" + quoted(text.substr(start, end - start)) + " 2>/dev/null";
  std::string output;
  // The whole output is read through the pipe, and a non-zero status from pclose fails the test
  // with the command shown.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
  }
  std::vector<std::array<long, 4>> glyphs;
  // Matches one glyph entry such as 45@-3,120+600: group 1 is the gid, groups 2 and 3 are the x
  // and y offsets after '@', group 4 is the x advance after '+', and any y advance after it is
  // skipped.
  static const std::regex kGlyph(R"((\d+)(?:@(-?\d+),(-?\d+))?(?:\+(-?\d+)(?:,-?\d+)?)?)");
  // Only the text between the first '[' and the last ']' of hb-shape's output is scanned.
  const auto inner = output.substr(output.find('[') + 1, output.rfind(']') - output.find('[') - 1);
  for (std::sregex_iterator it(inner.begin(), inner.end(), kGlyph), done; it != done; ++it) {
    const auto& m = *it;
    const auto number = [&](int k) { return m[k].matched ? std::stol(m[k].str()) : 0L; };
    // The order is gid, ax, dx, dy, the same order the test builds from shape_text's glyphs; parts
    // the entry lacks count as 0, so "45+600" gives {45, 600, 0, 0}.
    glyphs.push_back({number(1), number(4), number(2), number(3)});
  }
  return glyphs;
}

// direction is the direction requested of shape_text, resolved is the one its answer must report,
// and check may be null when the common checks suffice.
struct ShapeCase {
  const char* name;
  std::string text;
  const char* direction;
  const char* resolved;
  // A check of what sets this script apart.
  std::function<void(const json& line, const std::string& text)> check;
};

// Makes gtest print only the case name in test output.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

// Ids of the faces font_faces gives for the text in the Helvetica family, kept in the order it
// answers.
std::vector<std::string> faces_of(const std::string& text) {
  return font_test::ids_of(font_test::faces_for("Helvetica", text));
}

// The gid of `c` shaped alone, in the face of the run that shows it.
std::uint32_t isolated_gid(const std::string& c, const std::string& face) {
  // Shapes the one character by itself in `face` and takes its first glyph, which serves as the
  // letter's unjoined form.
  const auto line = shape(c, {face}, "auto");
  return line["runs"][0]["glyphs"][0]["gid"];
}

// Finds the run whose half-open UTF-16 range [start, end) holds `offset`, as a pointer into
// `line`; null when no run holds it.
const json* run_holding(const json& line, std::uint32_t offset) {
  for (const auto& run : line["runs"]) {
    if (run["start"] <= offset && offset < run["end"]) return &run;
  }
  return nullptr;
}

std::vector<ShapeCase> shape_cases() {
  return {
      {"latin_stacked_marks", "Vie\u0323\u0302t q\u0323\u0302", "auto", "ltr",
       [](const json& line, const std::string&) {
         // The marks on q (no precomposed form) are placed by offsets and
         // share their base's cluster.
         bool offset = false;
         // In this text q is at UTF-16 offset 7 (V0 i1 e2, marks 3 and 4, t5, space 6), and its
         // two marks are at 8 and 9; each glyph from offset 7 on must carry cluster 7, and at
         // least one must be moved by dx or dy.
         for (const auto& run : line["runs"]) {
           for (const auto& g : run["glyphs"]) {
             if (g["cluster"] >= 7) {
               EXPECT_EQ(g["cluster"], 7);
               offset = offset || g["dx"] != 0 || g["dy"] != 0;
             }
           }
         }
         EXPECT_TRUE(offset) << line.dump();
       }},
      {"arabic_joined", "محمد", "auto", "rtl",
       [](const json& line, const std::string& text) {
         ASSERT_EQ(line["runs"].size(), 1u);
         const auto& run = line["runs"][0];
         EXPECT_TRUE(run["rtl"].get<bool>());
         // Each Arabic letter here is one UTF-16 unit, so a glyph's cluster doubles as an index
         // into the decoded characters; a joined letter's gid must differ from its isolated gid.
         const auto chars = fonts::decode_utf8(text);
         for (const auto& g : run["glyphs"]) {
           const std::uint32_t cluster = g["cluster"];
           EXPECT_NE(g["gid"], isolated_gid(font_test::utf8(chars[cluster].value), run["face"]))
               << "letter " << cluster << " is not joined";
         }
       }},
      {"hebrew", "שלום", "auto", "rtl",
       [](const json& line, const std::string&) {
         ASSERT_EQ(line["runs"].size(), 1u);
         // Each letter is one cluster, and the glyphs of a right-to-left run come in visual order,
         // so the clusters descend from 3 to 0.
         std::vector<std::uint32_t> clusters;
         for (const auto& g : line["runs"][0]["glyphs"]) clusters.push_back(g["cluster"]);
         EXPECT_EQ(clusters, (std::vector<std::uint32_t>{3, 2, 1, 0}));
       }},
      {"mixed_directions", "Name: محمد 123", "ltr", "ltr",
       [](const json& line, const std::string&) {
         // Visual order: "Name: " at the left, then 123, then the name read
         // from the right.
         const json* latin = run_holding(line, 0);
         // Offsets in "Name: محمد 123": the Latin starts at 0, the Arabic takes 6 to 9, and the
         // digit 1 is at 11. The Latin run must come first, and the digits' run must come earlier
         // in the runs array than the Arabic run.
         const json* digits = run_holding(line, 11);
         const json* arabic = run_holding(line, 6);
         ASSERT_TRUE(latin && digits && arabic);
         EXPECT_EQ(&line["runs"][0], latin);
         EXPECT_LT(digits, arabic) << line.dump();
         EXPECT_FALSE((*digits)["rtl"].get<bool>());
         EXPECT_TRUE((*arabic)["rtl"].get<bool>());
       }},
      {"devanagari_conjunct", "क्ष", "auto", "ltr",
       [](const json& line, const std::string&) {
         ASSERT_EQ(line["runs"].size(), 1u);
         // The text is three code points (two consonants joined by a virama), so fewer than three
         // glyphs means some of them were merged.
         EXPECT_LT(line["runs"][0]["glyphs"].size(), 3u) << "no conjunct formed";
       }},
      {"thai", "ภาษาไทย", "auto", "ltr", nullptr},
      {"chinese", "中文字", "auto", "ltr",
       [](const json& line, const std::string&) {
         ASSERT_EQ(line["runs"].size(), 1u);
         // Each ideograph's advance must equal the face's units per em, a full-width advance,
         // which also shows that ax is in font units.
         const auto face = fonts::system_catalog().find(line["runs"][0]["face"]);
         for (const auto& g : line["runs"][0]["glyphs"])
           EXPECT_EQ(g["ax"], hb_face_get_upem(face->face()));
       }},
      {"korean", "한국어", "auto", "ltr",
       [](const json& line, const std::string&) {
         ASSERT_EQ(line["runs"].size(), 1u);
         // Each of the three precomposed syllables must give exactly one glyph.
         EXPECT_EQ(line["runs"][0]["glyphs"].size(), 3u);
       }},
      {"symbols", "✓ ✗ ☐ → ₹", "auto", "ltr", nullptr},
      {"rtl_base_with_latin", "abc", "rtl", "rtl",
       [](const json& line, const std::string&) {
         // The line resolves to rtl as requested, while its one Latin run is still shaped left to
         // right.
         ASSERT_EQ(line["runs"].size(), 1u);
         EXPECT_FALSE(line["runs"][0]["rtl"].get<bool>()) << "Latin stays left to right";
       }},
      {"no_strong_character", "123 -", "auto", "ltr", nullptr},
      {"empty", "", "auto", "ltr",
       [](const json& line, const std::string&) { EXPECT_TRUE(line["runs"].empty()); }},
  };
}

class ShapeLine : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeLine, RunsCoverTheLineAndMatchHarfBuzzsOwnShaping) {
  const auto& c = GetParam();
  // Empty text asks font_faces for "a" instead, so that there is still a face list to pass to
  // shape_text.
  const auto line = shape(c.text, faces_of(c.text.empty() ? "a" : c.text), c.direction);
  ASSERT_TRUE(line.is_object());
  EXPECT_EQ(line["direction"], c.resolved);
  // An empty missing list means every character was covered by one of the given faces.
  EXPECT_EQ(line["missing"], json::array());
  // Every UTF-16 offset of the text lies in exactly one run.
  std::vector<int> covered(fonts::utf16_length(c.text), 0);
  for (const auto& run : line["runs"]) {
    SCOPED_TRACE(run.dump());
    for (std::uint32_t i = run["start"]; i < run["end"]; ++i) ++covered.at(i);
    std::vector<std::array<long, 4>> glyphs;
    for (const auto& g : run["glyphs"]) {
      // gid 0 is the .notdef glyph, which no glyph of fully covered text may be; each cluster must
      // also lie within its run.
      EXPECT_NE(g["gid"], 0);
      EXPECT_GE(g["cluster"], run["start"]);
      EXPECT_LT(g["cluster"], run["end"]);
      glyphs.push_back(
          {g["gid"].get<long>(), g["ax"].get<long>(), g["dx"].get<long>(), g["dy"].get<long>()});
    }
    // Every run must equal hb-shape's result glyph by glyph, using the same face, direction and
    // surrounding text.
    EXPECT_EQ(glyphs, hb_shape(c.text, run));
  }
  EXPECT_EQ(covered, std::vector<int>(covered.size(), 1));
  // The script-specific check runs last, after the checks every case shares.
  if (c.check) c.check(line, c.text);
}

// Test names come from each case's name, so those names must stay valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Scripts, ShapeLine, ::testing::ValuesIn(shape_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ShapeText, ACharacterNoFaceHasIsShapedWithTheFirstFaceAndReported) {
  // The character is found by asking fontconfig, so the test fails here if every candidate is
  // covered. In "a" + it + "Ж" it starts at UTF-16 offset 1 whether it takes one unit or two.
  const auto uncovered = font_test::uncovered_character();
  ASSERT_TRUE(uncovered);
  const std::string text = "a" + font_test::utf8(*uncovered) + "Ж";
  const auto faces = faces_of(text);
  const auto line = shape(text, faces, "ltr");
  // The answer must report the uncovered code point as missing, shape it in the first face, and
  // give a .notdef glyph (gid 0) for cluster 1.
  EXPECT_EQ(line["missing"], json::array({static_cast<std::uint32_t>(*uncovered)}));
  const json* run = run_holding(line, 1);
  ASSERT_TRUE(run);
  EXPECT_EQ((*run)["face"], faces[0]);
  bool notdef = false;
  for (const auto& g : (*run)["glyphs"]) notdef = notdef || (g["cluster"] == 1 && g["gid"] == 0);
  EXPECT_TRUE(notdef) << line.dump();
}

TEST(ShapeText, AClusterStaysInTheFirstFaceThatHasAllOfIt) {
  // Nimbus-like first faces lack the combining dot below; the whole "q̣"
  // then moves to a face that has both, instead of splitting the mark off.
  const std::string text = "q\u0323";
  // q and the combining dot below form one cluster, so a single run must hold both, in a face that
  // covers both code points.
  const auto faces = faces_of(text);
  const auto line = shape(text, faces, "ltr");
  ASSERT_EQ(line["runs"].size(), 1u) << line.dump();
  const auto face = fonts::system_catalog().find(line["runs"][0]["face"]);
  EXPECT_TRUE(face->covers(U'q') && face->covers(0x0323));
}

}  // namespace
}  // namespace velloria
