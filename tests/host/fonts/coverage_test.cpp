// font_faces: fontconfig's best match first, then per character the first
// face of fontconfig's fallback order that has it; nothing else is listed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "font_test_support.h"
#include "fonts/text.h"

namespace velloria {
namespace {

using font_test::faces_for;

// Resolves links and "." or ".." segments, so paths from fontconfig and from the catalog can be
// compared; when realpath fails, e.g. for a file that does not exist, the path comes back
// unchanged.
std::string real(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// Looks `id` up in the system catalog, records a non-fatal failure when the id is unknown, and
// returns the null pointer so the caller can stop with ASSERT.
std::shared_ptr<const fonts::LoadedFace> loaded(const std::string& id) {
  auto face = fonts::system_catalog().find(id);
  EXPECT_TRUE(face) << id;
  return face;
}

// "Hello" is fully drawn by each of these families' best matches, so the answer lists no missing
// characters, and its first face must have the same canonical path and collection index as
// fontconfig's own match.
TEST(FontFaces, TheFirstFaceIsFontconfigsBestMatch) {
  for (const char* family : {"Helvetica", "Times", "Courier", "DejaVu Serif", "Noto Sans"}) {
    const auto answer = faces_for(family, "Hello");
    ASSERT_FALSE(answer["faces"].empty()) << family;
    const auto best = font_test::best_match(family);
    const auto face = loaded(answer["faces"][0]["id"]);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->path(), real(best.first)) << family;
    EXPECT_EQ(face->index(), static_cast<unsigned>(best.second)) << family;
    EXPECT_EQ(answer["missing"], nlohmann::json::array()) << family;
  }
}

// The sfnt faces of fontconfig's fallback order for `family`, as the test
// reads it from fontconfig directly.
std::vector<std::pair<std::string, unsigned>> fallback_order(const std::string& family) {
  // The parsed pattern gets the same config and default substitutions a match would get.
  // FcFontSort with trim set to FcFalse then returns the full order, not only the fonts that add
  // coverage.
  fonts::Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str())));
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  // The sorted set can be null, and the loop condition checks for that before reading `nfont`.
  fonts::FontSet sorted(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
  std::vector<std::pair<std::string, unsigned>> order;
  for (int i = 0; sorted && i < sorted->nfont; ++i) {
    FcChar8* file = nullptr;
    FcChar8* format = nullptr;
    int index = 0;
    FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file);
    FcPatternGetString(sorted->fonts[i], FC_FONTFORMAT, 0, &format);
    FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
    // A font with no format becomes "" and is skipped, so only TrueType and CFF files with a known
    // path enter the order.
    const std::string kind = format ? reinterpret_cast<const char*>(format) : "";
    if (file && (kind == "TrueType" || kind == "CFF")) {
      order.emplace_back(real(reinterpret_cast<const char*>(file)), static_cast<unsigned>(index));
    }
  }
  return order;
}

// `name` names the test instance; `text` is UTF-8 written in that script.
struct ScriptText {
  const char* name;
  const char* text;
};

void PrintTo(const ScriptText& c, std::ostream* os) { *os << c.name; }

class FallbackPerScript : public ::testing::TestWithParam<ScriptText> {};

// For each character that needs a glyph, the face drawing it is the first listed face that covers
// it. No face between the best match and that face in fontconfig's order may cover it, every face
// after the first must draw something, and the faces must follow fontconfig's order.
TEST_P(FallbackPerScript, EachCharacterGoesToTheFirstFaceOfTheFallbackOrderThatHasIt) {
  const std::string text = GetParam().text;
  const auto answer = faces_for("Helvetica", text);
  EXPECT_EQ(answer["missing"], nlohmann::json::array());
  std::vector<std::shared_ptr<const fonts::LoadedFace>> faces;
  for (const auto& info : answer["faces"]) faces.push_back(loaded(info["id"]));
  ASSERT_FALSE(faces.empty());

  const auto order = fallback_order("Helvetica");
  // Position of `face` in fontconfig's order. A face missing from the order is reported and placed
  // after every real position.
  const auto place = [&](const fonts::LoadedFace& face) {
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (order[i] == std::make_pair(face.path(), face.index())) return i;
    }
    ADD_FAILURE() << face.path() << " is not in fontconfig's order";
    return order.size();
  };
  std::vector<bool> used(faces.size(), false);
  for (const auto& c : fonts::decode_utf8(text)) {
    // Controls and invisible format characters need no glyph, so no face has to cover them.
    if (!fonts::needs_glyph(c.value)) continue;
    // `faces.size()` means "not found yet"; the loop stops at the first listed face that covers
    // the character.
    std::size_t first = faces.size();
    for (std::size_t f = 0; f < faces.size() && first == faces.size(); ++f) {
      if (faces[f]->covers(c.value)) first = f;
    }
    ASSERT_LT(first, faces.size())
        << "U+" << std::hex << c.value << " is covered by no listed face";
    used[first] = true;
    // No face earlier in fontconfig's order, apart from the best match, has it.
    if (first > 0) {
      const auto covering = font_test::faces_covering(c.value);
      // The search starts just past the best match, because the best match is listed first
      // wherever it sits in the order. For example, if the best match is at position 2 and the
      // chosen face is at 7, no face at positions 3 to 6 may cover the character.
      for (std::size_t i = place(*faces[0]) + 1; i < place(*faces[first]); ++i) {
        for (const auto& [file, index] : covering) {
          EXPECT_FALSE(order[i] == std::make_pair(real(file), static_cast<unsigned>(index)))
              << "U+" << std::hex << c.value << " is in " << file << ", earlier in the order";
        }
      }
    }
  }
  // `used[0]` is not checked, because the best match is listed even when it draws none of the
  // text. Comparing each pair of neighbours requires strictly increasing positions.
  for (std::size_t f = 1; f < faces.size(); ++f) {
    EXPECT_TRUE(used[f]) << faces[f]->info().family << " draws nothing of the text";
    EXPECT_LT(place(*faces[f - 1]), place(*faces[f])) << "faces out of fallback order";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, FallbackPerScript,
    ::testing::Values(ScriptText{"polish", "Łukasz Żółć"},
                      ScriptText{"vietnamese", "Tiếng Việt có dấu: ặ ỗ ự"},
                      ScriptText{"combining_sequence", "e\u0301 a\u0323\u0302 q\u0307"},
                      ScriptText{"greek_cyrillic", "Ωμέγα Жёлтый"},
                      ScriptText{"chinese_japanese", "中文 日本語のテキスト"},
                      ScriptText{"korean", "한국어 텍스트"}, ScriptText{"arabic", "Name: محمد 123"},
                      ScriptText{"hebrew", "שלום עולם"}, ScriptText{"devanagari", "क्षत्रिय हिन्दी"},
                      ScriptText{"thai", "ภาษาไทย"}, ScriptText{"symbols", "✓ ✗ ☐ → ₹"},
                      ScriptText{"all_at_once", "Ł Ж 中 한 ع ש क ✓ ₹ ไ"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// "a", "b" and "c" are drawn by the best match, so the uncovered character adds no face and is the
// only entry in `missing`.
TEST(FontFaces, ACharacterNoInstalledFontHasIsMissing) {
  const auto uncovered = font_test::uncovered_character();
  ASSERT_TRUE(uncovered) << "every probed character is covered by some installed font";
  const auto answer = faces_for("Helvetica", "ab" + font_test::utf8(*uncovered) + "c");
  EXPECT_EQ(answer["missing"], nlohmann::json::array({static_cast<std::uint32_t>(*uncovered)}));
  EXPECT_EQ(answer["faces"].size(), 1u) << answer.dump();
}

// Tab, zero-width joiner, variation selector, zero-width space and line separator neither appear
// in `missing` nor pull in a second face.
TEST(FontFaces, ControlsAndInvisibleFormatCharactersAreNeverMissing) {
  const auto answer = faces_for("Helvetica", "a\tb\u200D\uFE0F\u200Bc\u2028");
  EXPECT_EQ(answer["missing"], nlohmann::json::array());
  EXPECT_EQ(answer["faces"].size(), 1u) << answer.dump();
}

// The same characters in a different order give the same ids in the same order, so the list
// follows fontconfig's order, not the order of the text. The best match also keeps its id in a
// request for other text.
TEST(FontFaces, IdsStayTheSameForTheWholeRun) {
  const auto first = faces_for("Helvetica", "Ж中");
  const auto again = faces_for("Helvetica", "中Ж");
  EXPECT_EQ(font_test::ids_of(first), font_test::ids_of(again));
  const auto other = faces_for("Helvetica", "a");
  EXPECT_EQ(font_test::ids_of(other).front(), font_test::ids_of(first).front());
}

// "a中" expects exactly two faces: the best match and one fallback for 中.
TEST(FontFaces, DescribesEachFace) {
  const auto answer = faces_for("Helvetica", "a中");
  ASSERT_EQ(answer["faces"].size(), 2u) << answer.dump();
  for (const auto& face : answer["faces"]) {
    const auto loaded_face = loaded(face["id"]);
    ASSERT_TRUE(loaded_face);
    EXPECT_EQ(face["unitsPerEm"], hb_face_get_upem(loaded_face->face()));
    // A face holding a CFF table is reported as "cff"; any other face as "truetype".
    const bool cff = fonts::has_table(loaded_face->face(), HB_TAG('C', 'F', 'F', ' '));
    EXPECT_EQ(face["format"], cff ? "cff" : "truetype");
    EXPECT_EQ(face["color"], false);
    EXPECT_FALSE(face["family"].get<std::string>().empty());
    EXPECT_FALSE(face["postscriptName"].get<std::string>().empty());
    // Design units, as the face's own tables give them.
    const int upem = face["unitsPerEm"];
    // Rough bounds that any text face meets. For example, with 2048 units per em the ascent must
    // exceed 1024 and ascent minus descent must exceed 1638 (2048 * 8 / 10, rounded down).
    EXPECT_GT(face["ascent"].get<int>(), upem / 2) << face.dump();
    EXPECT_LT(face["descent"].get<int>(), 0) << face.dump();
    EXPECT_GT(face["ascent"].get<int>() - face["descent"].get<int>(), upem * 8 / 10);
    EXPECT_GE(face["lineGap"].get<int>(), 0);
  }
}

// A catalog over one folder of its own, holding `entry` (a copy of a system
// font, or a link to one).
class OwnFontFolder : public ::testing::Test {
 protected:
  // mkdtemp replaces the X's in `tmpl` in place, so `tmpl` then holds the name of the folder it
  // created.
  void SetUp() override {
    char tmpl[] = "/tmp/velloria-fonts-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    const auto dejavu = font_test::best_match("DejaVu Sans");
    ASSERT_FALSE(dejavu.first.empty());
    system_font_ = real(dejavu.first);
  }
  // Removes the folder with everything in it, fontconfig's cache included.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A new fontconfig configuration that knows only `folder_` as a font folder, with its cache kept
  // inside that folder, so no system font is visible. FcConfigBuildFonts scans the folder before
  // the configuration is moved into the catalog.
  fonts::FontCatalog catalog() {
    fonts::Config config(FcConfigCreate());
    const std::string xml = "<fontconfig><dir>" + folder_ + "</dir><cachedir>" + folder_ +
                            "/cache</cachedir></fontconfig>";
    EXPECT_TRUE(FcConfigParseAndLoadFromMemory(
        config.get(), reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue));
    EXPECT_TRUE(FcConfigBuildFonts(config.get()));
    return fonts::FontCatalog(std::move(config));
  }

  std::string folder_;
  std::string system_font_;
};

// The face's path is compared with the canonical folder, since /tmp may itself be reached through
// a link. The face's bytes must equal the system font's bytes.
TEST_F(OwnFontFolder, AFontFileInsideTheFolderIsUsed) {
  std::filesystem::copy_file(system_font_, folder_ + "/copy.ttf");
  auto own = catalog();
  auto result = own.cover("DejaVu Sans", "a");
  ASSERT_TRUE(std::holds_alternative<fonts::Coverage>(result)) << std::get<std::string>(result);
  const auto& coverage = std::get<fonts::Coverage>(result);
  ASSERT_EQ(coverage.faces.size(), 1u);
  const auto face = own.find(coverage.faces[0].id);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->path(), real(folder_) + "/copy.ttf");
  std::ifstream in(system_font_, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  EXPECT_EQ(face->bytes(), original);
}

// A link inside the folder that points outside it does not count as inside, while a plain file
// there does, even though it is not a font. The only font in the folder is therefore refused,
// `cover` answers with its error text, and the first id "f1" is unknown.
TEST_F(OwnFontFolder, ALinkToAFontOutsideTheFoldersIsRefused) {
  std::filesystem::create_symlink(system_font_, folder_ + "/link.ttf");
  auto own = catalog();
  EXPECT_FALSE(own.inside_font_folders(folder_ + "/link.ttf"));
  std::ofstream(folder_ + "/plain.txt") << "inside";
  EXPECT_TRUE(own.inside_font_folders(folder_ + "/plain.txt"));
  auto result = own.cover("DejaVu Sans", "a");
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(std::get<std::string>(result), "No usable font is installed.");
  EXPECT_EQ(own.find("f1"), nullptr);
}

// A real font file counts as inside. A path outside the folders, a folder that is not a font
// folder, a path whose ".." segments lead out, and a path that does not exist are all refused.
TEST(FontFolders, OnlyPathsInsideFontconfigsFoldersCount) {
  auto& catalog = fonts::system_catalog();
  const auto best = font_test::best_match("Helvetica");
  EXPECT_TRUE(catalog.inside_font_folders(best.first));
  for (const char* outside :
       {"/etc/passwd", "/tmp", "/usr/share/fonts/../../../etc/passwd", "/no/such/file"}) {
    EXPECT_FALSE(catalog.inside_font_folders(outside)) << outside;
  }
}

}  // namespace
}  // namespace velloria
