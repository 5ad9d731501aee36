// Where a page call goes once it reached the host: decoded name, permission
// check, facility or dispatcher, and exactly one answer.
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/configuration.h"
#include "shell/events.h"

namespace {

// A header value as sent and the name it must decode to. nullopt means percent_decode rejects the
// whole text.
struct DecodeCase {
  const char* sent;
  std::optional<std::string> name;
};

std::ostream& operator<<(std::ostream& out, const DecodeCase& c) { return out << c.sent; }

class CommandName : public testing::TestWithParam<DecodeCase> {};

TEST_P(CommandName, IsDecodedExactly) {
  // Each %XY becomes the byte XY, with hex digits taken in either case. Everything else, '+'
  // included, stays as it is. "a%2Bb+c" gives "a+b+c", and "%00" leaves a NUL inside the name. A %
  // without two hex digits after it rejects the text, as in "abc%2".
  EXPECT_EQ(shell::percent_decode(GetParam().sent), GetParam().name);
}

// header value as encodeURIComponent wrote it, name the host sees (nullopt: refused)
INSTANTIATE_TEST_SUITE_P(
    Headers, CommandName,
    testing::Values(DecodeCase{"read_file", "read_file"}, DecodeCase{"read_file%20", "read_file "},
                    DecodeCase{"%20read_file", " read_file"},
                    DecodeCase{"plugin%3Adialog%7Copen", "plugin:dialog|open"},
                    DecodeCase{"plugin%3adialog%7copen", "plugin:dialog|open"},
                    DecodeCase{"a%2Bb+c", "a+b+c"}, DecodeCase{"%E2%80%94", "\xE2\x80\x94"},
                    DecodeCase{"nul%00byte", std::string("nul\0byte", 8)}, DecodeCase{"%25", "%"},
                    DecodeCase{"", ""}, DecodeCase{"%", std::nullopt},
                    DecodeCase{"abc%2", std::nullopt}, DecodeCase{"%G0", std::nullopt},
                    DecodeCase{"%0G", std::nullopt}));

// A recorder of everything that happened to one routed call.
struct Routed {
  // Every respond call lands in replies, so tests can require exactly one answer. handled_by names
  // the facility operation or dispatcher that ran, and scope is what the facility saw on the call.
  std::vector<shell::Reply> replies;
  std::vector<std::string> handled_by;
  std::vector<std::string> scope;
};

// Routes one call through two facilities named dialog and opener and one command handler, under
// the program's real grants. The facilities accept only the operations open and open_url. The
// handler accepts only read_file, unless handler_throws makes it throw first.
Routed route(const std::string& command, const shell::CallOrigin& from,
             bool handler_throws = false) {
  Routed seen;
  std::vector<shell::Facility> facilities;
  for (const char* name : {"dialog", "opener"}) {
    shell::Facility facility;
    facility.name = name;
    facility.handle = [&seen, name = std::string(name)](std::string_view operation,
                                                        shell::Call& call) {
      // Returning false reports that the facility has no such operation. That is how
      // plugin:dialog|save ends as not found even though it is granted.
      if (operation != "open" && operation != "open_url") return false;
      seen.handled_by.push_back(name + "|" + std::string(operation));
      // Stores the scope that route_call attached to the call before handing it to the facility.
      seen.scope = call.scope;
      call.respond(shell::Reply::json("null"));
      return true;
    };
    facilities.push_back(std::move(facility));
  }
  shell::CommandHandler handler = [&](shell::Call& call) {
    if (handler_throws) throw std::runtime_error("disk on fire");
    if (call.command != "read_file") return false;
    // Records the raw argument text, to show the dispatcher received it unchanged.
    seen.handled_by.push_back("dispatcher:" + std::string(call.args));
    call.respond(shell::Reply::binary("bytes"));
    return true;
  };
  shell::Call call;
  call.command = command;
  call.args = R"({"path":"/x"})";
  call.from = from;
  call.respond = [&](shell::Reply reply) { seen.replies.push_back(std::move(reply)); };
  // The real grants decide here, so these routing tests also depend on what the program grants.
  shell::route_call(facilities, handler, velloria::permission_grants(), call);
  return seen;
}

// The main window at the program's own origin, the only caller the grants permit.
const shell::CallOrigin kMain{"main", std::string(velloria::kAppOrigin)};

TEST(Routing, HostCommandsReachTheDispatcherWithTheirArguments) {
  const Routed r = route("read_file", kMain);
  ASSERT_EQ(r.replies.size(), 1u);
  EXPECT_TRUE(r.replies[0].ok);
  // A binary reply is expected to carry the application/octet-stream content type.
  EXPECT_EQ(r.replies[0].content_type, "application/octet-stream");
  EXPECT_EQ(r.handled_by, std::vector<std::string>{R"(dispatcher:{"path":"/x"})"});
}

// A command name as sent and the exact error text its reply must carry.
struct NotFoundCase {
  const char* command;
  const char* error;
};

std::ostream& operator<<(std::ostream& out, const NotFoundCase& c) {
  return out << "\"" << c.command << "\"";
}

class Unknown : public testing::TestWithParam<NotFoundCase> {};

// Names are looked up exactly as sent: a trailing space is not trimmed and case is not folded. The
// error embeds the name verbatim, which gives two spaces for "read_file ". Each row gets "not
// found" rather than an ACL refusal, though only plugin:dialog|save is granted.
TEST_P(Unknown, CommandsAreNotFoundByTheirExactName) {
  const Routed r = route(GetParam().command, kMain);
  ASSERT_EQ(r.replies.size(), 1u);
  EXPECT_FALSE(r.replies[0].ok);
  // Only the body is compared, with Reply::error building the expected body from the text.
  EXPECT_EQ(r.replies[0].body, shell::Reply::error(GetParam().error).body);
  EXPECT_TRUE(r.handled_by.empty());
}

// command as sent, error text
INSTANTIATE_TEST_SUITE_P(Names, Unknown,
                         testing::Values(NotFoundCase{"x", "Command x not found"},
                                         NotFoundCase{"read_file ", "Command read_file  not found"},
                                         NotFoundCase{"READ_FILE", "Command READ_FILE not found"},
                                         NotFoundCase{"", "Command  not found"},
                                         // granted, but the facility has no such operation
                                         NotFoundCase{"plugin:dialog|save",
                                                      "Command plugin:dialog|save not found"}));

// A refused facility call gets the ACL error and the facility never runs. confirm is refused
// although this facility would return false for it anyway. open from a foreign origin is refused
// although the facility would handle it.
TEST(Routing, RefusedFacilityCallsNeverReachTheFacility) {
  const Routed confirm = route("plugin:dialog|confirm", kMain);
  ASSERT_EQ(confirm.replies.size(), 1u);
  EXPECT_EQ(confirm.replies[0].body,
            shell::Reply::error("Command plugin:dialog|confirm not allowed by ACL").body);
  const Routed elsewhere = route("plugin:dialog|open", {"main", "https://example.com"});
  ASSERT_EQ(elsewhere.replies.size(), 1u);
  EXPECT_FALSE(elsewhere.replies[0].ok);
  EXPECT_TRUE(confirm.handled_by.empty());
  EXPECT_TRUE(elsewhere.handled_by.empty());
}

// The scope comes from the grant, not from the facility. dialog|open carries none, and
// opener|open_url gets the four URL patterns in the grant's order.
TEST(Routing, GrantedFacilityCallsReachTheirFacilityWithTheGrantsScope) {
  const Routed open = route("plugin:dialog|open", kMain);
  EXPECT_EQ(open.handled_by, std::vector<std::string>{"dialog|open"});
  EXPECT_TRUE(open.scope.empty());
  const Routed url = route("plugin:opener|open_url", kMain);
  EXPECT_EQ(url.handled_by, std::vector<std::string>{"opener|open_url"});
  EXPECT_EQ(url.scope, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_EQ(url.replies.size(), 1u);
}

// An exception from the handler becomes one failed reply. Its body is the exception message as a
// JSON string, hence the quotes in the expected body.
TEST(Routing, AFailingHandlerStillAnswersOnceWithItsError) {
  const Routed r = route("read_file", kMain, true);
  ASSERT_EQ(r.replies.size(), 1u);
  EXPECT_FALSE(r.replies[0].ok);
  EXPECT_EQ(r.replies[0].body, "\"disk on fire\"");
}

// The endpoint must appear as a quoted JavaScript string, and no ENDPOINT placeholder may remain.
// The header name and the global name must be present as written.
TEST(BridgeScripts, InstallTheInvokeFunctionOnTheAppsOwnEndpoint) {
  const std::string script = shell::bridge_page_script("velloria://localhost/__bridge");
  EXPECT_NE(script.find(R"("velloria://localhost/__bridge")"), std::string::npos);
  EXPECT_NE(script.find("\"Velloria-Command\""), std::string::npos);
  EXPECT_NE(script.find("__velloriaShell"), std::string::npos);
  EXPECT_EQ(script.find("ENDPOINT"), std::string::npos);
  // An endpoint can never break out of its string literal.
  const std::string odd = shell::bridge_page_script("x\"+alert(1)+\"");
  // The quotes inside the endpoint come out backslash-escaped, so the whole value stays one string
  // literal.
  EXPECT_NE(odd.find(R"("x\"+alert(1)+\"")"), std::string::npos);
}

// An event name, its detail text, and the exact error expected, or nullptr when a script must be
// produced.
struct EventCase {
  const char* name;
  const char* detail;
  const char* error;  // nullptr: accepted
};

std::ostream& operator<<(std::ostream& out, const EventCase& c) {
  return out << c.name << " " << c.detail;
}

class HostEventScript : public testing::TestWithParam<EventCase> {};

// Either a script comes back, or nullopt with the reason in error. The name must be non-empty, and
// the detail must be exactly one JSON value. So "", "{not json" and "1 2" are all refused, and so
// is detail holding the byte \xFF, which is not UTF-8.
TEST_P(HostEventScript, IsWrittenOnlyForANamedEventWithJsonDetail) {
  std::string error;
  const std::optional<std::string> script =
      shell::host_event_script(GetParam().name, GetParam().detail, error);
  if (GetParam().error != nullptr) {
    EXPECT_FALSE(script.has_value());
    EXPECT_EQ(error, GetParam().error);
    return;
  }
  ASSERT_TRUE(script.has_value()) << error;
  // Plain ASCII, so no byte of a name or detail is read as code or ends a line.
  for (const char c : *script) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
  EXPECT_NE(script->find("shell.deliver("), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Events, HostEventScript,
    testing::Values(
        EventCase{"close-requested", "null", nullptr},
        EventCase{"file-dropped", "{\"path\":\"/home/ana/F\xC3\xB6rdrag \xE2\x80\xA8.pdf\"}",
                  nullptr},
        EventCase{"x\"+alert(1)+\"", "[1, 2.5, true]", nullptr},
        EventCase{"bad", "{\"a\":\"\xFF\"}", "the detail of host event bad is not JSON text"},
        EventCase{"", "null", "a host event needs a name"},
        EventCase{"page-restarted", "", "the detail of host event page-restarted is not JSON text"},
        EventCase{"page-restarted", "{not json",
                  "the detail of host event page-restarted is not JSON text"},
        EventCase{"page-restarted", "1 2",
                  "the detail of host event page-restarted is not JSON text"}));

TEST(HostEventScript, KeepsTheNameAndDetailAsTextLiterals) {
  std::string error;
  const std::optional<std::string> script =
      shell::host_event_script("x\"+alert(1)+\"", "{\"a\": \"\xE2\x80\xA8\"}", error);
  ASSERT_TRUE(script.has_value()) << error;
  EXPECT_NE(script->find(R"(shell.deliver("x\"+alert(1)+\"", "{\"a\":\"\\u2028\"}");)"),
            std::string::npos)
      << *script;
}

}  // namespace
