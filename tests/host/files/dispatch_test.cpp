// The host's file commands behind the bridge: which names reach them, what
// they answer, and that a refused call leaves the file system alone.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "file_test_support.h"
#include "files/commands.h"

namespace velloria {
namespace {

using testing::dispatch;
using testing::json_bytes;
using testing::json_error;
using testing::json_string;
using testing::ScratchDir;

// `handled` says whether the name should reach a file command at all; because the arguments are
// always "{}", a handled name fails only at the missing `path` key.
struct NameCase {
  const char* label;
  std::string command;
  bool handled;
};

// gtest uses this to print the parameter, so failures show the label rather than a name that may
// hold NUL bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class DispatchNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(DispatchNameTest, MatchesWholeNamesByteForByte) {
  const NameCase& c = GetParam();
  // With empty grants and empty arguments, a known command is stopped at argument checking and an
  // unknown one at lookup, so the two error texts show which of the two happened.
  const auto outcome = dispatch(c.command, "{}", shell::PathGrants{});
  // Every call is answered exactly once before dispatch returns.
  EXPECT_EQ(outcome.answers, 1);
  EXPECT_FALSE(outcome.reply.ok);
  // The expected body is built through shell::Reply::error itself, so only the message text is
  // under test, not the error encoding.
  EXPECT_EQ(outcome.reply.body,
            shell::Reply::error(c.handled ? "invalid args `path` for command `" + c.command +
                                                "`: missing required key path"
                                          : "Command " + c.command + " not found")
                .body);
}

// The NUL rows give lengths explicitly so the NUL stays part of the name: "write_file" is 10
// bytes, plus NUL and 'x' gives 12; "read_file" is 9, plus NUL gives 10. Matching must stop at
// neither NUL.
INSTANTIATE_TEST_SUITE_P(
    Names, DispatchNameTest,
    ::testing::Values(
        NameCase{"read_file", "read_file", true}, NameCase{"write_file", "write_file", true},
        NameCase{"capitals", "READ_FILE", false}, NameCase{"one_capital", "Write_file", false},
        NameCase{"trailing_blank", "read_file ", false},
        NameCase{"leading_blank", " read_file", false}, NameCase{"prefix", "read_fil", false},
        NameCase{"longer", "write_files", false},
        NameCase{"embedded_nul", std::string("write_file\0x", 12), false},
        NameCase{"trailing_nul", std::string("read_file\0", 10), false},
        NameCase{"facility", "plugin:dialog|open", false}, NameCase{"empty", "", false}),
    [](const auto& p) { return std::string(p.param.label); });

// A refused write_file, whatever is wrong with it, touches no file.
struct RefusedWrite {
  const char* label;
  // Spliced into the request as raw JSON text, so it may be any JSON value, not only a list.
  std::string contents;  // the JSON value given for `contents`
  std::string reason;
  // Which key the expected error blames; only the both_bad row changes it.
  const char* argument = "contents";
  // When set, `path` is sent as the bare JSON number 5; the both_bad row then expects the
  // complaint about `path` even though its contents [256] are bad too.
  bool bad_path = false;
};

void PrintTo(const RefusedWrite& c, std::ostream* os) { *os << c.label; }

class RefusedWriteTest : public ::testing::TestWithParam<RefusedWrite> {};

TEST_P(RefusedWriteTest, LeavesTheDestinationAlone) {
  const RefusedWrite& c = GetParam();
  ScratchDir dir;
  // One destination that exists with old bytes and one that does not, so a refused call is checked
  // both for truncating and for creating.
  const std::string existing = dir / "existing.pdf";
  const std::string fresh = dir / "fresh.pdf";
  testing::put(existing, "old bytes");
  // Granted, so it is the arguments that are refused.
  shell::PathGrants grants;
  // Both paths are granted, so the refusal can only come from the arguments, not from the
  // permission check.
  grants.allow_write(existing);
  grants.allow_write(fresh);
  for (const auto& destination : {existing, fresh}) {
    // Unquoted, "5" is a JSON number, not a string.
    const std::string path = c.bad_path ? "5" : json_string(destination);
    const auto outcome =
        dispatch("write_file", R"({"path":)" + path + R"(,"contents":)" + c.contents + "}", grants);
    ASSERT_EQ(outcome.answers, 1);
    EXPECT_FALSE(outcome.reply.ok);
    EXPECT_EQ(outcome.reply.content_type, "application/json");
    EXPECT_EQ(outcome.reply.body, json_error(std::string("invalid args `") + c.argument +
                                             "` for command `write_file`: " + c.reason));
  }
  // After both attempts the old bytes survive unchanged.
  EXPECT_EQ(testing::slurp(existing), "old bytes");
  // Only existing.pdf remains: neither fresh.pdf nor any temporary file was made.
  EXPECT_EQ(testing::entries(dir.path()), std::vector<std::string>{"existing.pdf"});
}

// Shared tail of every per-element message; the element messages name the index, e.g. "[1,2,256]"
// fails at index 2.
const std::string kRange = ", expected a whole number from 0 to 255";

// Each row names a different way `contents` can be wrong: out of range on either side, a fraction,
// a string, a null element, or a value that is no list at all.
INSTANTIATE_TEST_SUITE_P(
    Contents, RefusedWriteTest,
    ::testing::Values(
        RefusedWrite{"too_big", "[1,2,256]", "invalid value: integer `256` at index 2" + kRange},
        RefusedWrite{"negative", "[-1]", "invalid value: integer `-1` at index 0" + kRange},
        RefusedWrite{"fraction", "[1.5]", "invalid type: floating point `1.5` at index 0" + kRange},
        RefusedWrite{"string", R"(["7"])", "invalid type: string at index 0" + kRange},
        RefusedWrite{"null", "[0,null]", "invalid type: null at index 1" + kRange},
        RefusedWrite{"not_a_list", "null",
                     "invalid type: null, expected an array of whole numbers from 0 to 255"},
        RefusedWrite{"both_bad", "[256]", "invalid type: integer `5`, expected a string", "path",
                     true}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(Dispatch, ReadFileAnswersRawBytes) {
  ScratchDir dir;
  // The explicit length keeps the NUL and high bytes that follow it, which the reply must carry
  // unchanged.
  const std::string bytes("%PDF-1.7\n\0\xFF\x80 binary", 20);
  testing::put(dir / "a.pdf", bytes);
  shell::PathGrants grants;
  grants.allow_read(dir / "a.pdf");
  const auto outcome =
      dispatch("read_file", R"({"path":)" + json_string(dir / "a.pdf") + "}", grants);
  ASSERT_EQ(outcome.answers, 1);
  EXPECT_TRUE(outcome.reply.ok);
  // Reads come back as raw octet-stream, not as a JSON list like the one writes take.
  EXPECT_EQ(outcome.reply.content_type, "application/octet-stream");
  EXPECT_EQ(outcome.reply.body, bytes);
}

TEST(Dispatch, WriteFileAnswersJsonNull) {
  ScratchDir dir;
  shell::PathGrants grants;
  grants.allow_write(dir / "out.pdf");
  // The unknown "extra" key is accepted, and the four numbers land as the four bytes that slurp
  // reads back as "%PDF".
  const auto outcome = dispatch(
      "write_file",
      R"({"extra":1,"path":)" + json_string(dir / "out.pdf") + R"(,"contents":[37,80,68,70]})",
      grants);
  ASSERT_EQ(outcome.answers, 1);
  EXPECT_TRUE(outcome.reply.ok);
  EXPECT_EQ(outcome.reply.content_type, "application/json");
  EXPECT_EQ(outcome.reply.body, "null");
  EXPECT_EQ(testing::slurp(dir / "out.pdf"), "%PDF");
}

TEST(Dispatch, FileErrorsTravelAsJsonStrings) {
  ScratchDir dir;
  // A granted file that is gone (a file handed over on the command line that
  // does not exist) gets the system's own error.
  shell::PathGrants grants;
  grants.allow_read(dir / "nope");
  const auto outcome =
      dispatch("read_file", R"({"path":)" + json_string(dir / "nope") + "}", grants);
  ASSERT_EQ(outcome.answers, 1);
  EXPECT_FALSE(outcome.reply.ok);
  // The system message travels as a JSON string, in the same text form os_error_text produces.
  EXPECT_EQ(outcome.reply.body, json_error("No such file or directory (os error 2)"));
}

TEST(Dispatch, LargeFileRoundTrip) {
  ScratchDir dir;
  // 20 << 20 is 20,971,520 bytes (20 MiB), filled from a fixed seed so every run writes the same
  // data; each 64-bit value is cut down to one char.
  std::string bytes(20 << 20, '\0');
  std::mt19937_64 random(42);
  for (auto& b : bytes) b = static_cast<char>(random());
  const std::string path = json_string(dir / "big.pdf");
  shell::PathGrants grants;
  grants.allow_write(dir / "big.pdf");
  grants.allow_read(dir / "big.pdf");
  const auto written = dispatch(
      "write_file", R"({"path":)" + path + R"(,"contents":)" + json_bytes(bytes) + "}", grants);
  ASSERT_TRUE(written.reply.ok) << written.reply.body;
  const auto read = dispatch("read_file", R"({"path":)" + path + "}", grants);
  ASSERT_TRUE(read.reply.ok) << read.reply.body;
  // EXPECT_TRUE on == rather than EXPECT_EQ, so a mismatch does not print two 20 MiB strings.
  EXPECT_TRUE(read.reply.body == bytes);
  // The large write leaves only big.pdf, with no temporary file beside it.
  EXPECT_EQ(testing::entries(dir.path()), std::vector<std::string>{"big.pdf"});
}

}  // namespace
}  // namespace velloria
