// Which page calls the main window may make: the grants as built into the
// program, checked against where a call really came from.
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "app/configuration.h"

namespace {

const std::string kApp(velloria::kAppOrigin);

// One row of the grant table: the command name exactly as the page sends it, the calling window's
// label, the origin of the page, and whether a grant is expected. The two const char* fields point
// at string literals, which live for the whole run.
struct PermissionCase {
  const char* command;
  const char* window;
  std::string origin;
  bool allowed;
};

std::ostream& operator<<(std::ostream& out, const PermissionCase& c) {
  return out << c.command << " from " << c.window << " at " << c.origin;
}

// The fixture only carries a PermissionCase into each instantiated test.
class Grants : public testing::TestWithParam<PermissionCase> {};

TEST_P(Grants, DecideByCommandWindowAndOrigin) {
  const PermissionCase& c = GetParam();
  // The table is rebuilt from the program's own grants for every row, so no row can see a change
  // made by another.
  const shell::PermissionTable table = velloria::permission_grants();
  // The braced pair becomes the CallOrigin: window label first, page origin second. An empty
  // optional means the call may go ahead; any string is the refusal sent back.
  const std::optional<std::string> refusal =
      shell::check_permission(table, c.command, {c.window, c.origin});
  // A refusal's text copies the command verbatim, so the row "read_file " with its trailing space
  // must produce "Command read_file  not allowed by ACL", with two spaces.
  if (c.allowed) {
    EXPECT_EQ(refusal, std::nullopt);
  } else {
    EXPECT_EQ(refusal, "Command " + std::string(c.command) + " not allowed by ACL");
  }
}

// command, calling window's label, origin of the page it shows, allowed
INSTANTIATE_TEST_SUITE_P(
    MainWindow, Grants,
    testing::Values(
        // every facility call the main window is granted
        PermissionCase{"plugin:dialog|open", "main", kApp, true},
        PermissionCase{"plugin:dialog|save", "main", kApp, true},
        PermissionCase{"plugin:dialog|message", "main", kApp, true},
        PermissionCase{"plugin:dialog|ask", "main", kApp, true},
        PermissionCase{"plugin:opener|open_url", "main", kApp, true},
        PermissionCase{"plugin:opener|reveal_item_in_dir", "main", kApp, true},
        // facility calls nobody is granted
        PermissionCase{"plugin:dialog|confirm", "main", kApp, false},
        PermissionCase{"plugin:fs|read_file", "main", kApp, false},
        PermissionCase{"plugin:dialog|open ", "main", kApp, false},
        PermissionCase{"plugin:Dialog|open", "main", kApp, false},
        PermissionCase{"plugin:dialog", "main", kApp, false},
        PermissionCase{"plugin:", "main", kApp, false},
        // a granted call from another window, or from no window of ours
        PermissionCase{"plugin:dialog|open", "second", kApp, false},
        PermissionCase{"plugin:dialog|save", "main2", kApp, false},
        PermissionCase{"plugin:opener|open_url", "", kApp, false},
        // a granted call from a page of another origin
        PermissionCase{"plugin:dialog|open", "main", "https://example.com", false},
        PermissionCase{"plugin:dialog|save", "main", "velloria://localhost.evil", false},
        PermissionCase{"plugin:dialog|open", "main", "velloria://other", false},
        PermissionCase{"plugin:opener|open_url", "main", "http://localhost", false},
        PermissionCase{"plugin:dialog|message", "main", "", false},
        // host commands need their grant like facility calls
        PermissionCase{"read_file", "main", kApp, true},
        PermissionCase{"write_file", "main", kApp, true},
        PermissionCase{"take_hand_over", "main", kApp, true},
        PermissionCase{"take_hand_over", "second", kApp, false},
        PermissionCase{"read_file", "second", kApp, false},
        PermissionCase{"open_document", "main", kApp, true},
        PermissionCase{"pdf_finish", "main", kApp, true},
        PermissionCase{"answer_close", "main", kApp, true},
        PermissionCase{"answer_close", "second", kApp, false},
        PermissionCase{"answer_close", "main", "https://example.com", false},
        PermissionCase{"pdf_inspect", "second", kApp, false},
        PermissionCase{"pdf_prepare", "main", "https://example.com", false},
        PermissionCase{"write_file", "", kApp, false},
        PermissionCase{"write_file", "main", "https://example.com", false},
        PermissionCase{"read_file", "main", "", false},
        PermissionCase{"read_file ", "main", kApp, false},
        PermissionCase{"Read_file", "main", kApp, false},
        // the font commands likewise
        PermissionCase{"font_faces", "main", kApp, true},
        PermissionCase{"font_face", "main", kApp, true},
        PermissionCase{"shape_text", "main", kApp, true},
        PermissionCase{"font_subset", "main", kApp, true},
        PermissionCase{"font_faces", "second", kApp, false},
        PermissionCase{"font_face", "", kApp, false},
        PermissionCase{"shape_text", "main", "https://example.com", false},
        PermissionCase{"font_subset", "main", "velloria://localhost.evil", false},
        PermissionCase{"font_faces ", "main", kApp, false},
        PermissionCase{"no_such_command", "main", kApp, false},
        PermissionCase{"Plugin:dialog|confirm", "main", kApp, false}));

// Checks each grant as a whole rather than call by call, so every command the table grants is
// covered, including those the rows above never call.
TEST(Grants, AreBoundToTheMainWindowAndTheAppOrigin) {
  const shell::PermissionTable table = velloria::permission_grants();
  EXPECT_EQ(table.app_origin, "velloria://localhost");
  // Names are collected in table order, so the comparison below checks order as well as
  // membership. Any grant added to or removed from the program must also be added to or removed
  // from this list.
  std::vector<std::string> commands;
  for (const shell::Permission& grant : table.entries) {
    // Names the grant in any failure reported inside this loop.
    SCOPED_TRACE(grant.command);
    commands.push_back(grant.command);
    // Exactly one window, "main". A second label or a pattern here would fail, even one that still
    // matches "main".
    EXPECT_EQ(grant.windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grant.local_origin_only);
  }
  EXPECT_EQ(commands, (std::vector<std::string>{"read_file",
                                                "write_file",
                                                "take_hand_over",
                                                "open_document",
                                                "close_document",
                                                "pdf_inspect",
                                                "pdf_prepare",
                                                "pdf_finish",
                                                "journal_begin",
                                                "journal_write",
                                                "journal_picture_write",
                                                "journal_picture_read",
                                                "journal_remove",
                                                "journal_set_aside",
                                                "journal_release",
                                                "journal_start",
                                                "journal_settled",
                                                "answer_close",
                                                "font_faces",
                                                "font_face",
                                                "shape_text",
                                                "font_subset",
                                                "plugin:dialog|open",
                                                "plugin:dialog|save",
                                                "plugin:dialog|message",
                                                "plugin:dialog|ask",
                                                "plugin:opener|open_url",
                                                "plugin:opener|reveal_item_in_dir"}));
}

// find_permission returns the entry that grants the call to this origin, or nullptr when none
// does. Only the opener entry carries a scope, a list of address patterns.
TEST(Grants, OnlyTheOpenerCarriesAScope) {
  const shell::PermissionTable table = velloria::permission_grants();
  const shell::CallOrigin from{"main", kApp};
  const shell::Permission* open_url = shell::find_permission(table, "plugin:opener|open_url", from);
  // ASSERT rather than EXPECT, so the dereference below never runs on a null pointer.
  ASSERT_NE(open_url, nullptr);
  EXPECT_EQ(open_url->scope,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  const shell::Permission* open = shell::find_permission(table, "plugin:dialog|open", from);
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->scope.empty());
  // A command without a grant has no entry to find, not an entry with an empty scope.
  EXPECT_EQ(shell::find_permission(table, "plugin:dialog|confirm", from), nullptr);
}

// A default-built table grants nothing, so both a facility call and a host command are refused.
// Only the presence of a refusal is checked, not its text.
TEST(Grants, AnEmptyTableRefusesEveryCall) {
  const shell::PermissionTable empty;
  EXPECT_TRUE(shell::check_permission(empty, "plugin:dialog|open", {"main", ""}).has_value());
  EXPECT_TRUE(shell::check_permission(empty, "read_file", {"main", ""}).has_value());
}

// One address the page might ask the opener to open, and whether the opener's scope admits it.
struct ScopeCase {
  const char* url;
  bool allowed;
};

// Lets googletest print the address of a failing row.
std::ostream& operator<<(std::ostream& out, const ScopeCase& c) { return out << c.url; }

class OpenerScope : public testing::TestWithParam<ScopeCase> {};

TEST_P(OpenerScope, AdmitsOnlyMailTelephoneAndWebAddresses) {
  const std::vector<std::string> scope{"mailto:*", "tel:*", "http://*", "https://*"};
  EXPECT_EQ(shell::scope_allows(scope, GetParam().url), GetParam().allowed) << GetParam().url;
}

// address, allowed
INSTANTIATE_TEST_SUITE_P(
    Addresses, OpenerScope,
    testing::Values(ScopeCase{"https://example.com/a?b#c", true},
                    ScopeCase{"http://localhost:8080/", true},
                    ScopeCase{"mailto:someone@example.com", true}, ScopeCase{"tel:+4912345", true},
                    ScopeCase{"https://", true}, ScopeCase{"file:///etc/passwd", false},
                    ScopeCase{"javascript:alert(1)", false}, ScopeCase{"ftp://example.com", false},
                    ScopeCase{"velloria://localhost/index.html", false},
                    ScopeCase{" https://example.com", false},
                    ScopeCase{"httpss://example.com", false}, ScopeCase{"", false}));

// With no patterns nothing can match, so even a web address is refused.
TEST(OpenerScope, AnEmptyScopeAdmitsNothing) {
  EXPECT_FALSE(shell::scope_allows({}, "https://example.com"));
}

// One pattern, one text, and whether the whole text must match the pattern.
struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

// Prints a row as "pattern ~ text" when it fails.
std::ostream& operator<<(std::ostream& out, const GlobCase& c) {
  return out << c.pattern << " ~ " << c.text;
}

class Glob : public testing::TestWithParam<GlobCase> {};

// As the rows show, the star is the only wildcard. It matches any run, including an empty one, and
// every other character must match exactly, case included, across the whole text. "*.pdf" matches
// "x.pdf.pdf" by letting the star take "x.pdf", while "a*" needs at least the literal "a", so the
// empty text fails.
TEST_P(Glob, MatchesStarsAsAnyRun) {
  const GlobCase& c = GetParam();
  EXPECT_EQ(shell::glob_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

// pattern, text, matches
INSTANTIATE_TEST_SUITE_P(
    Patterns, Glob,
    testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "main2", false},
                    GlobCase{"main", "Main", false}, GlobCase{"main", "", false},
                    GlobCase{"*", "", true}, GlobCase{"*", "anything", true},
                    GlobCase{"a*b*c", "aXXbYYc", true}, GlobCase{"a*b*c", "aXXbYY", false},
                    GlobCase{"*.pdf", "x.pdf.pdf", true}, GlobCase{"**a", "bbba", true},
                    GlobCase{"a*", "", false}));

}  // namespace
