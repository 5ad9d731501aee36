// The font commands refuse what they cannot use with the usual argument
// error, and accept only the face ids the host gave out.
#include "fonts/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "font_test_support.h"

namespace velloria {
namespace {

using font_test::failure;

// One row of the refusal table: the command to call, the JSON argument text to send it, and the
// exact failure text expected back; `name` also becomes the test's own name, so it must be unique
// and usable as a gtest identifier.
struct RefusalCase {
  const char* name;
  const char* command;
  std::string json;  // "$ID" stands for a face id the host gave out
  // "$ID" and "$COUNT" here are filled in the same way as in `json`; "$COUNT" becomes the glyph
  // count of the face behind "$ID".
  std::string error;
};

// gtest prints a parameter through this overload, so a failing row is reported by its name rather
// than its raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// A string of `n` copies of `c`, used to build texts exactly one character past a limit.
std::string lines(std::size_t n, char c) { return std::string(n, c); }

// Each expected error is a prefix naming the offending argument and the command, followed by the
// reason. Errors about an unknown face id carry no prefix, and an unknown key names that key in
// its own prefix.
std::vector<RefusalCase> refusal_cases() {
  const std::string ff = "invalid args `family` for command `font_faces`: ";
  const std::string ft = "invalid args `text` for command `font_faces`: ";
  const std::string fi = "invalid args `id` for command `font_face`: ";
  const std::string st = "invalid args `text` for command `shape_text`: ";
  const std::string sf = "invalid args `faces` for command `shape_text`: ";
  const std::string sd = "invalid args `direction` for command `shape_text`: ";
  const std::string uf = "invalid args `face` for command `font_subset`: ";
  const std::string ug = "invalid args `glyphs` for command `font_subset`: ";
  // One character over each limit, so the message must report the limit plus one as the length,
  // followed by the limit itself as the accepted maximum.
  const std::string over = lines(kMaxCoverText + 1, 'a');
  const std::string long_line = lines(kMaxLineText + 1, 'a');
  // In "faces_malformed" the text `{"family":"Helvetica",` is 22 bytes long (1 + 8 + 1 + 11 + 1),
  // so the parser runs out at byte 22. The rows that use "$ID" keep every other field valid, so
  // only the field under test can be refused. In "subset_glyph_not_in_face" glyph 3 is accepted
  // and glyph 65000 is refused, so the face used must have at most 65000 glyphs.
  return {
      // font_faces
      {"faces_not_object", "font_faces", "[]", ff + "expected an argument object, found array"},
      {"faces_malformed", "font_faces", R"({"family":"Helvetica",)",
       ff + "malformed argument object: unexpected end, expected a string at byte 22"},
      {"faces_missing_text", "font_faces", R"({"family":"Helvetica"})",
       ft + "missing required key text"},
      {"faces_missing_family", "font_faces", R"({"text":"a"})", ff + "missing required key family"},
      {"faces_unknown_key", "font_faces", R"({"family":"Helvetica","text":"a","size":12})",
       "invalid args `size` for command `font_faces`: unknown field `size`, expected `family` or "
       "`text`"},
      {"faces_family_number", "font_faces", R"({"family":5,"text":"a"})",
       ff + "invalid type: integer `5`, expected a string"},
      {"faces_family_empty", "font_faces", R"({"family":"","text":"a"})",
       ff + "expected a font family name, found \"\""},
      {"faces_family_nul", "font_faces", R"({"family":"Hel\u0000","text":"a"})",
       ff + "a NUL character is not allowed"},
      {"faces_text_null", "font_faces", R"({"family":"Helvetica","text":null})",
       ft + "invalid type: null, expected a string"},
      {"faces_text_too_long", "font_faces", R"({"family":"Helvetica","text":")" + over + "\"}",
       ft + "the text is " + std::to_string(over.size()) + " characters long, more than the " +
           std::to_string(kMaxCoverText) + " accepted"},
      // font_face
      {"face_missing_id", "font_face", "{}", fi + "missing required key id"},
      {"face_id_number", "font_face", R"({"id":3})",
       fi + "invalid type: integer `3`, expected a string"},
      {"face_unknown_id", "font_face", R"({"id":"f999999"})", "Unknown font face: f999999"},
      {"face_path_as_id", "font_face", R"({"id":"/etc/passwd"})", "Unknown font face: /etc/passwd"},
      {"face_extra_key", "font_face", R"({"id":"$ID","path":"/etc/passwd"})",
       "invalid args `path` for command `font_face`: unknown field `path`, expected `id`"},
      // shape_text
      {"shape_line_break", "shape_text", R"({"text":"a\nb","faces":["$ID"],"direction":"ltr"})",
       st + "expected one line, found a line break"},
      {"shape_too_long", "shape_text",
       R"({"text":")" + long_line + R"(","faces":["$ID"],"direction":"ltr"})",
       st + "the text is " + std::to_string(long_line.size()) + " characters long, more than the " +
           std::to_string(kMaxLineText) + " accepted"},
      {"shape_no_faces", "shape_text", R"({"text":"a","faces":[],"direction":"ltr"})",
       sf + "expected at least one font face id"},
      {"shape_faces_not_list", "shape_text", R"({"text":"a","faces":"$ID","direction":"ltr"})",
       sf + "invalid type: string, expected an array of font face ids"},
      {"shape_face_number", "shape_text", R"({"text":"a","faces":["$ID",7],"direction":"ltr"})",
       sf + "invalid type: integer `7` at index 1, expected a font face id"},
      {"shape_unknown_face", "shape_text", R"({"text":"a","faces":["$ID","f0"],"direction":"ltr"})",
       "Unknown font face: f0"},
      {"shape_bad_direction", "shape_text", R"({"text":"a","faces":["$ID"],"direction":"up"})",
       sd + "unknown variant `up`, expected `ltr`, `rtl`, or `auto`"},
      {"shape_missing_direction", "shape_text", R"({"text":"a","faces":["$ID"]})",
       sd + "missing required key direction"},
      // font_subset
      {"subset_missing_glyphs", "font_subset", R"({"face":"$ID"})",
       ug + "missing required key glyphs"},
      {"subset_face_null", "font_subset", R"({"face":null,"glyphs":[1]})",
       uf + "invalid type: null, expected a string"},
      {"subset_unknown_face", "font_subset", R"({"face":"f0","glyphs":[1]})",
       "Unknown font face: f0"},
      {"subset_negative_glyph", "font_subset", R"({"face":"$ID","glyphs":[1,-2]})",
       ug + "invalid value: integer `-2` at index 1, expected a glyph id from 0 to 65535"},
      {"subset_glyph_too_big", "font_subset", R"({"face":"$ID","glyphs":[65536]})",
       ug + "invalid value: integer `65536` at index 0, expected a glyph id from 0 to 65535"},
      {"subset_glyph_past_32_bits", "font_subset", R"({"face":"$ID","glyphs":[4294967296]})",
       ug + "invalid value: integer `4294967296` at index 0, expected a glyph id from 0 to 65535"},
      {"subset_glyph_string", "font_subset", R"({"face":"$ID","glyphs":[1,"2"]})",
       ug + "invalid type: string at index 1, expected a glyph id from 0 to 65535"},
      {"subset_fraction", "font_subset", R"({"face":"$ID","glyphs":[1.5]})",
       ug + "invalid type: floating point `1.5` at index 0, expected a glyph id from 0 to 65535"},
      {"subset_glyph_not_in_face", "font_subset", R"({"face":"$ID","glyphs":[3,65000]})",
       ug + "glyph 65000 at index 1 is not in the face, which has $COUNT glyphs"},
  };
}

// Runs AnswersWithAClearError once for each row of refusal_cases().
class FontCommandRefusal : public ::testing::TestWithParam<RefusalCase> {};

// A real id comes from asking the host which faces draw "a" in DejaVu Sans, so "$ID" rows reach
// the check they aim at instead of failing on an unknown face.
TEST_P(FontCommandRefusal, AnswersWithAClearError) {
  const auto& c = GetParam();
  const auto faces = font_test::faces_for("DejaVu Sans", "a");
  ASSERT_FALSE(faces["faces"].empty());
  const std::string id = faces["faces"][0]["id"];
  // The catalog face behind the id supplies the glyph count that replaces "$COUNT".
  const auto face = fonts::system_catalog().find(id);
  ASSERT_TRUE(face);
  // Replaces every occurrence of each mark, searching again from the start after each replacement;
  // "$ID" is handled before "$COUNT".
  const auto fill = [&](std::string text) {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"$ID", id},
          {"$COUNT", std::to_string(hb_face_get_glyph_count(face->face()))}}) {
      for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
        text.replace(at, mark.size(), value);
      }
    }
    return text;
  };
  // font_command_named gives null for a name that is not a font command; the assertion stops the
  // test before a null command would be called.
  const FontCommand command = font_command_named(c.command);
  ASSERT_NE(command, nullptr);
  // `failure` takes the error text out of the reply, so the whole message must match, prefix
  // included.
  EXPECT_EQ(failure(command(fill(c.json))), fill(c.error));
}

// The fourth argument names each instance after its row, e.g.
// Table/FontCommandRefusal.AnswersWithAClearError/faces_not_object.
INSTANTIATE_TEST_SUITE_P(Table, FontCommandRefusal, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Only exact matches count: a different case, a trailing space, a prefix, or the empty name all
// give null. "font_faces\0x"sv keeps the NUL and the x in its length, so a lookup that stopped at
// the NUL would wrongly match.
TEST(FontCommandNames, OnlyTheExactNamesAreFontCommands) {
  for (const char* name : {"font_faces", "font_face", "shape_text", "font_subset"}) {
    EXPECT_NE(font_command_named(name), nullptr) << name;
  }
  using namespace std::string_view_literals;
  for (const auto name :
       {"Font_faces"sv, "font_faces "sv, "font_"sv, "font_faces\0x"sv, "shape"sv, ""sv}) {
    EXPECT_EQ(font_command_named(name), nullptr) << name;
  }
}

// Every font command must be in the host table built by font_commands("main"), must not take a raw
// body, and must call `respond` exactly once even when its arguments are refused.
TEST(FontCommandDispatch, TheHostTableAnswersFontCommandsOnce) {
  const auto commands = font_commands("main").commands;
  for (const char* name : {"font_faces", "font_face", "shape_text", "font_subset"}) {
    const auto entry = std::find_if(commands.begin(), commands.end(),
                                    [&](const shell::Command& c) { return c.name == name; });
    ASSERT_NE(entry, commands.end()) << name;
    EXPECT_FALSE(entry->raw_body) << name;
    int answers = 0;
    shell::Reply reply;
    shell::Call call;
    call.command = name;
    // An array instead of an argument object, so every command refuses at its first check, as in
    // the "faces_not_object" row.
    call.args = "[]";
    call.respond = [&](shell::Reply r) {
      ++answers;
      reply = std::move(r);
    };
    entry->run(call);
    EXPECT_EQ(answers, 1) << name;
    // The refusal must name the command that was called, which shows each table entry reaches its
    // own handler.
    EXPECT_NE(
        failure(reply).find(std::string("for command `") + name + "`: expected an argument object"),
        std::string::npos);
  }
}

}  // namespace
}  // namespace velloria
