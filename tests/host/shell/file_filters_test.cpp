// The open and save dialogs' options as the page sends them, and the patterns
// their filters become.
#include "shell/file_filters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct PatternCase {
  const char* extension;
  const char* pattern;  // "" when the extension is left out of the filter
};

// Quotes the extension so a failing case shows even the empty one and the UTF-8 one as written.
std::ostream& operator<<(std::ostream& out, const PatternCase& c) {
  return out << "\"" << c.extension << "\"";
}

class ExtensionPattern : public testing::TestWithParam<PatternCase> {};

// Each ASCII letter becomes a bracket of both cases and other characters are kept, as "mp4" gives
// "*.[mM][pP]4"; a lone "*" stays "*", and an empty extension or one holding wildcard, bracket or
// slash characters gives "".
TEST_P(ExtensionPattern, MatchesInAnyLetterCaseOrIsLeftOut) {
  EXPECT_EQ(shell::extension_pattern(GetParam().extension), GetParam().pattern);
}

// extension as the page names it, pattern given to the file chooser
INSTANTIATE_TEST_SUITE_P(
    Extensions, ExtensionPattern,
    testing::Values(PatternCase{"pdf", "*.[pP][dD][fF]"}, PatternCase{"PDF", "*.[pP][dD][fF]"},
                    PatternCase{"Jpg", "*.[jJ][pP][gG]"}, PatternCase{"mp4", "*.[mM][pP]4"},
                    PatternCase{"tar.gz", "*.[tT][aA][rR].[gG][zZ]"}, PatternCase{"*", "*"},
                    // a UTF-8 letter stays as it is: only ASCII letters are folded
                    PatternCase{"\xC3\xA9", "*.\xC3\xA9"}, PatternCase{"", ""},
                    PatternCase{"p*", ""}, PatternCase{"?df", ""}, PatternCase{"[pdf]", ""},
                    PatternCase{"a\\b", ""}, PatternCase{"a/b", ""}, PatternCase{"**", ""}));

// label names the generated test, args is the whole argument object, and error is only the reason,
// without the common prefix.
struct OptionsCase {
  const char* label;
  const char* args;
  const char* error;  // "" when the options are accepted
};

// gtest prints a parameter through PrintTo, so failures show the label.
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.label; }

class FileOptions : public testing::TestWithParam<OptionsCase> {};

TEST_P(FileOptions, AreRefusedWithTheArgumentAtFault) {
  shell::FileDialogOptions options;
  std::string error;
  // The command name passed here is repeated in every refusal, so the expected text below must use
  // the same name.
  const bool accepted =
      shell::parse_file_options(GetParam().args, "plugin:dialog|open", options, error);
  const std::string expected = GetParam().error;
  // An accepted call must leave error empty; a refused one must carry the prefix plus the reason,
  // e.g. multiple set to 1 gives "invalid args `options` for command `plugin:dialog|open`:
  // `multiple` must be true or false".
  EXPECT_EQ(accepted, expected.empty());
  EXPECT_EQ(error, expected.empty()
                       ? ""
                       : "invalid args `options` for command `plugin:dialog|open`: " + expected);
}

// label, argument object, reason of the refusal ("" accepted)
INSTANTIATE_TEST_SUITE_P(
    Arguments, FileOptions,
    testing::Values(
        OptionsCase{"no_options", "{}", ""}, OptionsCase{"null_options", R"({"options":null})", ""},
        OptionsCase{
            "all_null",
            R"({"options":{"multiple":null,"filters":null,"defaultPath":null,"title":null}})", ""},
        OptionsCase{"not_json", "{", "the arguments are not a JSON object"},
        OptionsCase{"a_list", "[]", "the arguments are not a JSON object"},
        OptionsCase{"options_text", R"({"options":"x"})", "expected an object"},
        OptionsCase{"multiple_number", R"({"options":{"multiple":1}})",
                    "`multiple` must be true or false"},
        OptionsCase{"path_number", R"({"options":{"defaultPath":3}})",
                    "`defaultPath` must be a string"},
        OptionsCase{"title_list", R"({"options":{"title":[]}})", "`title` must be a string"},
        OptionsCase{"filters_object", R"({"options":{"filters":{}}})", "`filters` must be a list"},
        OptionsCase{"filter_without_name", R"({"options":{"filters":[{"extensions":[]}]}})",
                    "each filter needs a `name` text and an `extensions` list"},
        OptionsCase{"filter_text_extensions",
                    R"({"options":{"filters":[{"name":"PDF","extensions":"pdf"}]}})",
                    "each filter needs a `name` text and an `extensions` list"},
        OptionsCase{"extension_number",
                    R"({"options":{"filters":[{"name":"PDF","extensions":["pdf",1]}]}})",
                    "filter extensions must be texts"}),
    [](const auto& p) { return std::string(p.param.label); });

// A full options object plus an unknown top-level key: the extra key must not cause a refusal, and
// every given value must come through unchanged.
TEST(FileOptions, KeepEveryValueThePageGave) {
  shell::FileDialogOptions options;
  std::string error;
  ASSERT_TRUE(shell::parse_file_options(
      R"({"options":{"multiple":true,"defaultPath":"/home/é/a.pdf","title":"Open a PDF",)"
      R"("filters":[{"name":"PDF","extensions":["pdf","PDF"]},{"name":"All","extensions":["*"]}]},)"
      R"("extra":1})",
      "plugin:dialog|open", options, error))
      << error;
  EXPECT_TRUE(options.multiple);
  // The é written in the raw string arrives as the same two UTF-8 bytes, so the path is kept byte
  // for byte.
  EXPECT_EQ(options.default_path, "/home/\xC3\xA9/a.pdf");
  EXPECT_EQ(options.title, "Open a PDF");
  ASSERT_EQ(options.filters.size(), 2u);
  EXPECT_EQ(options.filters[0].name, "PDF");
  // Extensions are kept as the page listed them: both "pdf" and "PDF" stay, in order, without
  // folding or merging.
  EXPECT_EQ(options.filters[0].extensions, (std::vector<std::string>{"pdf", "PDF"}));
  EXPECT_EQ(options.filters[1].name, "All");
  // "*" is kept as written here; turning it into a pattern is extension_pattern's work.
  EXPECT_EQ(options.filters[1].extensions, std::vector<std::string>{"*"});
}

}  // namespace
