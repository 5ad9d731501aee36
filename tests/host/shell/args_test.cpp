// Decoding the untrusted argument object of read_file and write_file.
#include "shell/args.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "files/file_test_support.h"
#include "shell/call.h"

namespace velloria {
namespace {

// One row of a parameterised table. gtest builds each test's name from `name`, so names must be
// unique and use only letters, digits and underscores. When `argument` is null, `reason` is
// ignored. `path` and `contents` are compared only when decoding succeeds.
struct ArgCase {
  const char* name;
  std::string json;
  const char* argument;  // nullptr: decoding succeeds
  std::string reason;    // exact reason, or its start when `prefix`
  bool prefix = false;
  std::string path = {};      // decoded path on success
  std::string contents = {};  // decoded bytes on success (write_file)
};

// gtest prints the parameter when a case fails. Printing only the name keeps the 200000-bracket
// inputs out of the failure output.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kPath = "path";
constexpr const char* kContents = "contents";
// Every syntax error starts with this text. Most malformed cases match only this prefix, so the
// wording after it may change without breaking them.
const std::string kMalformed = "malformed argument object: ";

// Cases that mean the same for both commands: everything about `path` and the
// object around it. write_file cases get a valid `contents` added.
std::vector<ArgCase> path_cases() {
  // The table pins several rules. Only top-level keys count. Unrelated keys may hold anything,
  // even the overflowing 1e999. With duplicate keys the last value is the one judged, so an
  // earlier wrong-typed `path` is forgiven. Number errors echo the number as written, such as
  // `1e999999`, rather than a converted value. An empty string is a valid path, but a NUL is not.
  // The two deep cases expect 200000 balanced brackets to decode, while the unclosed version fails
  // as malformed.
  return {
      {"plain", R"({"path":"/tmp/a b.pdf"})", nullptr, "", false, "/tmp/a b.pdf"},
      {"extra_keys_ignored", R"({"x":[1,{"y":null}],"path":"/p","big":1e999,"s":"\u00e9"})",
       nullptr, "", false, "/p"},
      {"whitespace_everywhere", " \t\r\n{ \"path\" : \"/p\" } \n", nullptr, "", false, "/p"},
      {"byte_order_mark", "\xEF\xBB\xBF{\"path\":\"/p\"}", nullptr, "", false, "/p"},
      {"escapes", R"({"path":"\/a\\b\"c\td\u00e9\ud83d\ude00"})", nullptr, "", false,
       "/a\\b\"c\td\xC3\xA9\xF0\x9F\x98\x80"},
      {"raw_utf8", "{\"path\":\"/tmp/\xC3\xA9t\xC3\xA9 \xE6\x96\x87.pdf\"}", nullptr, "", false,
       "/tmp/\xC3\xA9t\xC3\xA9 \xE6\x96\x87.pdf"},
      {"escaped_key", R"({"pa\u0074h":"/p"})", nullptr, "", false, "/p"},
      {"last_key_wins", R"({"path":5,"path":"/second"})", nullptr, "", false, "/second"},
      {"empty_path_is_a_path", R"({"path":""})", nullptr, "", false, ""},
      {"missing", R"({})", kPath, "missing required key path"},
      {"missing_only_nested", R"({"a":{"path":"/p"}})", kPath, "missing required key path"},
      {"integer", R"({"path":5})", kPath, "invalid type: integer `5`, expected a string"},
      {"float", R"({"path":-1.5e3})", kPath,
       "invalid type: floating point `-1.5e3`, expected a string"},
      {"huge_number", R"({"path":1e999999})", kPath,
       "invalid type: floating point `1e999999`, expected a string"},
      {"null", R"({"path":null})", kPath, "invalid type: null, expected a string"},
      {"boolean", R"({"path":false})", kPath, "invalid type: boolean `false`, expected a string"},
      {"array", R"({"path":["/p"]})", kPath, "invalid type: array, expected a string"},
      {"object", R"({"path":{"p":1}})", kPath, "invalid type: object, expected a string"},
      {"nul_in_path", R"({"path":"/tmp/a\u0000b"})", kPath,
       "a path cannot contain a NUL character"},
      {"not_an_object_array", "[]", kPath, "expected an argument object, found array"},
      {"not_an_object_string", R"("/p")", kPath, "expected an argument object, found string"},
      {"not_an_object_number", "12", kPath, "expected an argument object, found integer `12`"},
      {"not_an_object_null", "null", kPath, "expected an argument object, found null"},
      {"empty_text", "", kPath, kMalformed + "unexpected end, expected a value at byte 0"},
      {"unclosed", R"({"path":"/p")", kPath, kMalformed, true},
      {"trailing_comma", R"({"path":"/p",})", kPath, kMalformed, true},
      {"missing_colon", R"({"path" "/p"})", kPath, kMalformed, true},
      {"single_quotes", R"({'path':'/p'})", kPath, kMalformed, true},
      {"text_after_object", R"({"path":"/p"} x)", kPath,
       kMalformed + "unexpected text after the argument object at byte ", true},
      {"two_objects", R"({"path":"/p"}{})", kPath, kMalformed, true},
      {"raw_newline_in_string", "{\"path\":\"a\nb\"}", kPath, kMalformed, true},
      {"invalid_utf8", "{\"path\":\"\xFF\"}", kPath, kMalformed, true},
      {"overlong_utf8", "{\"path\":\"\xC0\xAF\"}", kPath, kMalformed, true},
      {"utf8_surrogate", "{\"path\":\"\xED\xA0\x80\"}", kPath, kMalformed, true},
      {"truncated_utf8", "{\"path\":\"\xE6\x96\"}", kPath, kMalformed, true},
      {"lone_high_surrogate", R"({"path":"\ud800"})", kPath, kMalformed, true},
      {"lone_low_surrogate", R"({"path":"\udc00x"})", kPath, kMalformed, true},
      {"bad_escape", R"({"path":"\x"})", kPath, kMalformed, true},
      {"short_unicode_escape", R"({"path":"\u12"})", kPath, kMalformed, true},
      {"nul_byte_outside_string", std::string("{\"path\":\"/p\"}\0", 14), kPath, kMalformed, true},
      {"bad_literal", R"({"path":"/p","x":nul})", kPath, kMalformed, true},
      {"leading_zero", R"({"path":"/p","x":01})", kPath, kMalformed, true},
      {"bare_minus", R"({"path":"/p","x":-})", kPath, kMalformed, true},
      {"deep_nesting_unclosed", "{\"x\":" + std::string(200000, '['), kPath, kMalformed, true},
      {"deep_nesting_closed",
       "{\"path\":\"/p\",\"x\":" + std::string(200000, '[') + std::string(200000, ']') + "}",
       nullptr, "", false, "/p"},
      {"deep_objects_closed",
       [] {
         // Each pass appends `{"k":`. With two passes the value becomes `{"k":{"k":1}}`. The
         // 100000 closing braces balance these, and the final brace closes the outer object.
         std::string deep;
         for (int i = 0; i < 100000; ++i) deep += "{\"k\":";
         return "{\"path\":\"/p\",\"x\":" + deep + "1" + std::string(100000, '}') + "}";
       }(),
       nullptr, "", false, "/p"},
  };
}

// Streamed text after an assertion is built only when the assertion fails, so `error->` is read
// only when `error` holds a value. ASSERT leaves only this helper, so callers check `error` again
// before comparing decoded fields.
void expect_case(const ArgCase& c, const std::optional<ArgError>& error) {
  if (!c.argument) {
    ASSERT_FALSE(error) << error->argument << ": " << error->reason;
    return;
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(error->argument, c.argument);
  if (c.prefix) {
    // `rfind` anchored at position 0 returns 0 only when the reason starts with `c.reason`. For
    // example, "malformed argument object: unexpected end…" passes against kMalformed.
    EXPECT_EQ(error->reason.rfind(c.reason, 0), 0u) << error->reason;
  } else {
    EXPECT_EQ(error->reason, c.reason);
  }
}

// Runs each path case through `decode_read_file_args`.
class ReadFileArgsTest : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ReadFileArgsTest, Decodes) {
  const ArgCase& c = GetParam();
  ReadFileArgs args;
  // The decoder fills `args` and returns an error only on failure. After a failure, the contents
  // of `args` are not checked.
  const auto error = decode_read_file_args(c.json, args);
  expect_case(c, error);
  if (!error) {
    EXPECT_EQ(args.path, c.path);
  }
}

// The lambda turns each case name into the test suffix, for example
// Cases/ReadFileArgsTest.Decodes/plain.
INSTANTIATE_TEST_SUITE_P(Cases, ReadFileArgsTest, ::testing::ValuesIn(path_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// The same path cases with a valid list beside the path: `path` decides.
class WriteFilePathArgsTest : public ::testing::TestWithParam<ArgCase> {};

TEST_P(WriteFilePathArgsTest, Decodes) {
  // The case is copied because its JSON text is edited below.
  ArgCase c = GetParam();
  // `"contents":[1,2]` goes right after the first brace. If the first non-whitespace byte after
  // that brace is the first `}`, the object was empty and no comma is added. So `{}` becomes
  // `{"contents":[1,2]}`, while `{"path":"/p"}` becomes `{"contents":[1,2],"path":"/p"}`. Texts
  // with no brace, such as "12" or "", stay unchanged and keep their original error.
  const auto brace = c.json.find('{');
  if (brace != std::string::npos) {
    const bool empty = c.json.find_first_not_of(" \t\r\n", brace + 1) == c.json.find('}');
    c.json.insert(brace + 1, empty ? "\"contents\":[1,2]" : "\"contents\":[1,2],");
  }
  WriteFileArgs args;
  const auto error = decode_write_file_args(c.json, args);
  expect_case(c, error);
  if (!error) {
    EXPECT_EQ(args.path, c.path);
    // The list `[1,2]` must decode to the two bytes 1 and 2.
    EXPECT_EQ(args.contents.view(), std::string("\1\2"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFilePathArgsTest, ::testing::ValuesIn(path_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// Every per-element error ends with this text.
const std::string kByteRange = ", expected a whole number from 0 to 255";

// These cases pin which argument an error names. A `path` problem is reported before any
// `contents` problem, whatever the key order. Syntax errors are reported against `path` even when
// they lie inside the list. Only the first bad element is named. A syntax error later in the text
// wins over an earlier out-of-range element, so the whole text is checked before any element is
// judged. Oversized numbers are shown cut to 40 digits followed by "...". `-0` is accepted as byte
// 0, and `1.0` is refused as a float.
std::vector<ArgCase> contents_cases() {
  // Wraps a list as the `contents` of a valid object. For example, with("[]") gives
  // {"path":"/p","contents":[]}.
  const auto with = [](const std::string& list) {
    return R"({"path":"/p","contents":)" + list + "}";
  };
  return {
      {"empty", with("[]"), nullptr, "", false, "/p", ""},
      {"every_form", with("[ 0 ,1,\n9,10,99,100,255 , -0 ]"), nullptr, "", false, "/p",
       std::string("\0\1\x09\x0A\x63\x64\xFF\0", 8)},
      {"before_path", R"({"contents":[7],"path":"/p"})", nullptr, "", false, "/p", "\7"},
      {"last_key_wins", R"({"path":"/p","contents":[256],"contents":[7]})", nullptr, "", false,
       "/p", "\7"},
      {"nested_contents_ignored", R"({"path":"/p","x":{"contents":5},"contents":[1]})", nullptr, "",
       false, "/p", "\1"},
      {"too_big", with("[1,256]"), kContents,
       "invalid value: integer `256` at index 1" + kByteRange},
      {"negative", with("[-1]"), kContents, "invalid value: integer `-1` at index 0" + kByteRange},
      {"fraction", with("[1.5]"), kContents,
       "invalid type: floating point `1.5` at index 0" + kByteRange},
      {"whole_float", with("[1.0]"), kContents,
       "invalid type: floating point `1.0` at index 0" + kByteRange},
      {"exponent", with("[1e2]"), kContents,
       "invalid type: floating point `1e2` at index 0" + kByteRange},
      {"four_digits", with("[2555]"), kContents,
       "invalid value: integer `2555` at index 0" + kByteRange},
      {"huge", with("[123456789012345678901234567890123456789012345]"), kContents,
       "invalid value: integer `1234567890123456789012345678901234567890...` at index 0" +
           kByteRange},
      {"string", with(R"([1,"7"])"), kContents, "invalid type: string at index 1" + kByteRange},
      {"null", with("[null]"), kContents, "invalid type: null at index 0" + kByteRange},
      {"boolean", with("[true]"), kContents,
       "invalid type: boolean `true` at index 0" + kByteRange},
      {"nested_list", with("[[1]]"), kContents, "invalid type: array at index 0" + kByteRange},
      {"first_problem_named", with(R"([256,"x",null])"), kContents,
       "invalid value: integer `256` at index 0" + kByteRange},
      {"missing", R"({"path":"/p"})", kContents, "missing required key contents"},
      {"not_a_list", with(R"("AAEC")"), kContents,
       "invalid type: string, expected an array of whole numbers from 0 to 255"},
      {"null_list", with("null"), kContents,
       "invalid type: null, expected an array of whole numbers from 0 to 255"},
      {"object_list", with(R"({"0":1})"), kContents,
       "invalid type: object, expected an array of whole numbers from 0 to 255"},
      {"both_bad_names_path", R"({"path":5,"contents":[256]})", kPath,
       "invalid type: integer `5`, expected a string"},
      {"both_missing_names_path", R"({})", kPath, "missing required key path"},
      {"path_missing_list_bad", R"({"contents":[-1]})", kPath, "missing required key path"},
      {"leading_zero", with("[01]"), kPath, kMalformed, true},
      {"trailing_comma", with("[1,]"), kPath, kMalformed, true},
      {"missing_comma", with("[1 2]"), kPath, kMalformed, true},
      {"unclosed_list", R"({"path":"/p","contents":[1,2)", kPath, kMalformed, true},
      {"malformed_after_bad_element", with("[256,]"), kPath, kMalformed, true},
      {"plus_sign", with("[+1]"), kPath, kMalformed, true},
      {"hex", with("[0x10]"), kPath, kMalformed, true},
  };
}

// Runs the contents cases through `decode_write_file_args`.
class WriteFileContentsArgsTest : public ::testing::TestWithParam<ArgCase> {};

TEST_P(WriteFileContentsArgsTest, Decodes) {
  const ArgCase& c = GetParam();
  WriteFileArgs args;
  const auto error = decode_write_file_args(c.json, args);
  expect_case(c, error);
  if (!error) {
    EXPECT_EQ(args.path, c.path);
    // Bytes are compared through `view()`, so embedded NULs count.
    EXPECT_EQ(args.contents.view(), c.contents);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFileContentsArgsTest, ::testing::ValuesIn(contents_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// The input holds each byte value once, then 1<<20 pseudo-random bytes. The fixed seed 7 makes
// every run decode the same input. The test expects the list written by `testing::json_bytes` to
// decode back to exactly these bytes.
TEST(WriteFileArgs, EveryByteValueRoundTrips) {
  std::string bytes;
  std::mt19937 random(7);
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // Masking with 0xFF keeps the low 8 bits of each generator output, giving one byte.
  for (int i = 0; i < (1 << 20); ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
  WriteFileArgs args;
  const auto error = decode_write_file_args(
      R"({"path":"/p","contents":)" + testing::json_bytes(bytes) + "}", args);
  ASSERT_FALSE(error) << error->reason;
  EXPECT_EQ(args.contents.view(), bytes);
}

// Positions are zero-based byte offsets. `{"path":"/p"}` occupies bytes 0 to 12 and the space is
// byte 13, so the stray `x` is at byte 14.
TEST(ReadFileArgs, SyntaxErrorsSayWhere) {
  ReadFileArgs args;
  const auto error = decode_read_file_args(R"({"path":"/p"} x)", args);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->reason, kMalformed + "unexpected text after the argument object at byte 14");
}

// This is the text the page sees for an argument error. The argument and the command are in
// backticks, followed by the decoder's reason.
TEST(ArgErrorText, HasTheBridgeForm) {
  EXPECT_EQ(shell::invalid_args("path", "read_file", "missing required key path"),
            "invalid args `path` for command `read_file`: missing required key path");
}

}  // namespace
}  // namespace velloria
