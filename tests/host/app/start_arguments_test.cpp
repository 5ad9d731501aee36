// The command line: which paths the arguments name, or why they are refused.
#include "app/start_arguments.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using velloria::parse_start_arguments;
using Paths = std::vector<std::string>;

// One command line: its arguments, the absolute paths expected from them in order, and whether the
// line must be refused. A refused line expects no files at all, even when some arguments were
// valid, as the row "an option after a file" shows.
struct ArgumentCase {
  const char* name;
  Paths args;
  Paths files;
  bool refused;
};

// Only the row name is printed, which keeps failures readable.
std::ostream& operator<<(std::ostream& out, const ArgumentCase& c) { return out << c.name; }

class StartArgumentsTest : public testing::TestWithParam<ArgumentCase> {};

TEST_P(StartArgumentsTest, NameAbsolutePathsOrARefusal) {
  const ArgumentCase& c = GetParam();
  // Every row parses against the same current directory. Relative names are joined to it without
  // normalising, so "../a b.pdf" keeps its ".." segment.
  const velloria::StartArguments parsed = parse_start_arguments(c.args, "/home/ana/docs");
  EXPECT_EQ(parsed.files, c.files);
  // problem holds the refusal text and is empty on success. It is printed so that a wrong refusal
  // shows its reason.
  EXPECT_EQ(!parsed.problem.empty(), c.refused) << parsed.problem;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartArgumentsTest,
    testing::Values(
        ArgumentCase{"none", {}, {}, false},
        ArgumentCase{"absolute", {"/tmp/form.pdf"}, {"/tmp/form.pdf"}, false},
        ArgumentCase{"relative", {"form.pdf"}, {"/home/ana/docs/form.pdf"}, false},
        ArgumentCase{"relative up", {"../a b.pdf"}, {"/home/ana/docs/../a b.pdf"}, false},
        ArgumentCase{
            "several in order", {"b.pdf", "/x/a.pdf"}, {"/home/ana/docs/b.pdf", "/x/a.pdf"}, false},
        ArgumentCase{"empty argument skipped", {"", "a.pdf"}, {"/home/ana/docs/a.pdf"}, false},
        ArgumentCase{"file uri", {"file:///tmp/My%20Form.pdf"}, {"/tmp/My Form.pdf"}, false},
        ArgumentCase{
            "file uri on localhost", {"file://localhost/tmp/a.pdf"}, {"/tmp/a.pdf"}, false},
        ArgumentCase{
            "file uri keeps UTF-8", {"file:///tmp/%C3%A5.pdf"}, {"/tmp/\xC3\xA5.pdf"}, false},
        ArgumentCase{"file uri of another host", {"file://server/a.pdf"}, {}, true},
        ArgumentCase{"file uri badly escaped", {"file:///tmp/a%2.pdf"}, {}, true},
        ArgumentCase{"file uri with a NUL", {"file:///tmp/a%00.pdf"}, {}, true},
        ArgumentCase{"file uri with an escaped slash", {"file:///tmp/a%2Fb.pdf"}, {}, true},
        ArgumentCase{"file uri without a path", {"file://server"}, {}, true},
        ArgumentCase{"file uri on LOCALHOST", {"file://LOCALHOST/a.pdf"}, {"/a.pdf"}, false},
        ArgumentCase{"an option", {"--verbose", "a.pdf"}, {}, true},
        ArgumentCase{"an option after a file", {"a.pdf", "-x"}, {}, true},
        ArgumentCase{"dash-dash ends options",
                     {"--", "-x.pdf", "--"},
                     {"/home/ana/docs/-x.pdf", "/home/ana/docs/--"},
                     false}));

// Joining a relative name to "/" must give "/a.pdf", not a path with a doubled slash.
TEST(StartArguments, CurrentDirectoryWithTrailingSlashGivesOneSlash) {
  EXPECT_EQ(parse_start_arguments({"a.pdf"}, "/").files, Paths{"/a.pdf"});
}

}  // namespace
