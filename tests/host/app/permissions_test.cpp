// Which page calls the main window may make: the grants as built into the
// program, checked against where a call really came from and against the
// commands the program really registers.
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/configuration.h"
#include "shell/builder.h"

namespace {

// Held as a std::string so each case row can store it in its origin member beside literal origins.
const std::string kApp(velloria::kAppOrigin);

// The table the shell is given, as the program builds it.
shell::PermissionTable program_grants() {
  // Building the whole application context with an empty asset table gives the grants exactly as
  // the program ships them. Each test calls this again and gets a fresh table.
  return velloria::build_application_context(shell::AssetTable{}).permissions;
}

// One row: the command name as the page sends it, the label of the calling window, the origin of
// the page it shows, and whether the call must pass.
struct PermissionCase {
  const char* command;
  const char* window;
  std::string origin;
  bool allowed;
};

// Prints a row in failure messages as command, window and origin. The expected outcome is left
// out.
std::ostream& operator<<(std::ostream& out, const PermissionCase& c) {
  return out << c.command << " from " << c.window << " at " << c.origin;
}

// No shared setup: each case builds its own table in the test body.
class Grants : public testing::TestWithParam<PermissionCase> {};

// A permitted call must yield no refusal at all. A refused one must yield exactly the text built
// from the command name, so every refused row also checks the wording. For example,
// "plugin:fs|read_file" must give "Command plugin:fs|read_file not allowed by ACL".
TEST_P(Grants, DecideByCommandWindowAndOrigin) {
  const PermissionCase& c = GetParam();
  const shell::PermissionTable table = program_grants();
  // The caller is described by window label and page origin together. check_permission returns
  // nullopt to allow and a reason text to refuse.
  const std::optional<std::string> refusal =
      shell::check_permission(table, c.command, {c.window, c.origin});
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
        PermissionCase{"write_update", "main", kApp, true},
        PermissionCase{"write_update", "second", kApp, false},
        PermissionCase{"write_update", "main", "https://example.com", false},
        PermissionCase{"pdf_edit_record", "main", kApp, true},
        PermissionCase{"pdf_edit_record", "second", kApp, false},
        PermissionCase{"pdf_open_revision", "main", kApp, true},
        PermissionCase{"pdf_open_revision", "main", "https://example.com", false},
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

// Every grant must name only the main window and be limited to the local origin. A grant for
// another window or for remote pages therefore fails here even when no case row covers it.
TEST(Grants, AreBoundToTheMainWindowAndTheAppOrigin) {
  const shell::PermissionTable table = program_grants();
  // The origin the table treats as local, which every row built on kApp relies on.
  EXPECT_EQ(table.app_origin, "velloria://localhost");
  for (const shell::Permission& grant : table.entries) {
    // SCOPED_TRACE labels each failure with the grant it came from, since one test checks many
    // grants.
    SCOPED_TRACE(grant.command);
    // Compared as a whole vector, so a second label or a pattern such as "*" fails as well.
    EXPECT_EQ(grant.windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grant.local_origin_only);
  }
}

// A command without a grant is refused to the page; a grant without a
// command is a door left open for whatever takes that name later.
TEST(Grants, MatchWhatTheProgramRegistersOneForOne) {
  // register_program fills this builder with the commands and facilities the program registers. It
  // does this apart from the permission table built below, so the two sources can be checked
  // against each other.
  shell::ApplicationBuilder builder;
  velloria::register_program(builder);
  const shell::PermissionTable table = program_grants();
  // The caller every grant serves, as AreBoundToTheMainWindowAndTheAppOrigin requires.
  const shell::CallOrigin from{"main", kApp};

  std::set<std::string> commands;
  for (const shell::Command& command : builder.commands()) {
    SCOPED_TRACE(command.name);
    // insert returns false for a name already in the set, which catches a command registered
    // twice. The set is reused below to look up grant names.
    EXPECT_TRUE(commands.insert(command.name).second) << "registered twice";
    // find_permission returns the matching grant or null. Null means the page could never call
    // this registered command.
    EXPECT_NE(shell::find_permission(table, command.name, from), nullptr) << "no grant";
  }
  std::set<std::string> facilities;
  for (const shell::Facility& facility : builder.facilities()) facilities.insert(facility.name);
  // The registered facilities must be exactly these two. Any new facility must be added here and
  // must be granted, which is checked below.
  EXPECT_EQ(facilities, (std::set<std::string>{"dialog", "opener"}));

  std::set<std::string> granted;
  std::set<std::string> facilities_granted;
  for (const shell::Permission& grant : table.entries) {
    SCOPED_TRACE(grant.command);
    // Two entries with one command name fail here, whatever their windows or scopes.
    EXPECT_TRUE(granted.insert(grant.command).second) << "granted twice";
    const std::string_view name = grant.command;
    // Facility grants are written "plugin:<facility>|<operation>", and 7 is the length of
    // "plugin:". For "plugin:dialog|open" the bar sits at index 13, so the facility name is
    // substr(7, 6), which is "dialog".
    if (name.substr(0, 7) == "plugin:") {
      const std::size_t bar = name.find('|');
      // ASSERT stops the test here, because with npos the length bar - 7 would make substr take
      // the whole rest of the name.
      ASSERT_NE(bar, std::string_view::npos);
      const std::string facility(name.substr(7, bar - 7));
      EXPECT_EQ(facilities.count(facility), 1u) << "no such facility";
      facilities_granted.insert(facility);
    } else {
      // Any other grant must name a command registered by the first loop.
      EXPECT_EQ(commands.count(grant.command), 1u) << "no such command";
    }
  }
  // Each registered facility must have at least one granted operation. The loop above already
  // refused grants for unregistered facilities.
  EXPECT_EQ(facilities_granted, facilities);
}

// The comparison holds exactly when the scope is empty for every grant except
// plugin:opener|open_url, which must carry a non-empty one.
TEST(Grants, OnlyTheOpenerCarriesAScope) {
  const shell::PermissionTable table = program_grants();
  for (const shell::Permission& grant : table.entries) {
    SCOPED_TRACE(grant.command);
    EXPECT_EQ(grant.scope.empty(), grant.command != "plugin:opener|open_url");
  }
}

// With no entries, a call is refused even from the main window. has_value means a refusal text
// came back.
TEST(Grants, AnEmptyTableRefusesEveryCall) {
  const shell::PermissionTable empty;
  EXPECT_TRUE(shell::check_permission(empty, "plugin:dialog|open", {"main", ""}).has_value());
  EXPECT_TRUE(shell::check_permission(empty, "read_file", {"main", ""}).has_value());
}

// An address the page might pass to open_url, and whether the granted scope must admit it.
struct ScopeCase {
  const char* url;
  bool allowed;
};

std::ostream& operator<<(std::ostream& out, const ScopeCase& c) { return out << c.url; }

class OpenerScope : public testing::TestWithParam<ScopeCase> {};

// The opener's scope as the program grants it.
std::vector<std::string> opener_scope() {
  // Looks the grant up the way a real call from main at the app origin would. If no grant is
  // found, the empty scope comes back; that admits nothing, so the allowed rows fail instead of
  // crashing.
  const shell::PermissionTable table = program_grants();
  const shell::Permission* open_url =
      shell::find_permission(table, "plugin:opener|open_url", {"main", kApp});
  return open_url ? open_url->scope : std::vector<std::string>{};
}

TEST_P(OpenerScope, AdmitsOnlyMailTelephoneAndWebAddresses) {
  EXPECT_EQ(shell::scope_allows(opener_scope(), GetParam().url), GetParam().allowed)
      << GetParam().url;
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

// With no patterns nothing is admitted, so a grant that lost its scope blocks every address.
TEST(OpenerScope, AnEmptyScopeAdmitsNothing) {
  EXPECT_FALSE(shell::scope_allows({}, "https://example.com"));
}

// A pattern, a text, and whether glob_match must report a match.
struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

std::ostream& operator<<(std::ostream& out, const GlobCase& c) {
  return out << c.pattern << " ~ " << c.text;
}

class Glob : public testing::TestWithParam<GlobCase> {};

TEST_P(Glob, MatchesStarsAsAnyRun) {
  const GlobCase& c = GetParam();
  // glob_match compares the whole text: a star matches any run, even an empty one, and every other
  // character must match exactly, case included. "a*b*c" matches "aXXbYYc" with the stars taking
  // "XX" and "YY", but fails on "aXXbYY", which has no final c. "*.pdf" matches "x.pdf.pdf" with
  // the star taking "x.pdf". "a*" fails on empty text because the a is required.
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
