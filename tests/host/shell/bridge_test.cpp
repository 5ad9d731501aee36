// Where a page call goes once it reached the host: decoded request, permission
// check, form of the call, facility or command, and exactly one answer.
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "shell/events.h"
#include "shell/permissions.h"

namespace {

// One header value as the page sent it, with the command name the host must get from it, or
// nullopt if it is refused.
struct DecodeCase {
  const char* sent;
  std::optional<std::string> name;
};

// gtest prints this when a decode case fails.
std::ostream& operator<<(std::ostream& out, const DecodeCase& c) { return out << c.sent; }

class CommandName : public testing::TestWithParam<DecodeCase> {};

// The table pins the decoding rules. Hex digits are accepted in either case. A `+` stays a plus
// instead of becoming a space. `%00` yields a real NUL byte, and escaped UTF-8 bytes pass through
// unchanged. A lone `%`, a truncated escape or a non-hex digit refuses the whole name.
TEST_P(CommandName, IsDecodedExactly) {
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

// How a request's headers and body become a call.
struct RequestCase {
  const char* label;
  const char* command;       // Velloria-Command (nullptr: absent)
  const char* content_type;  // Content-Type (nullptr: absent)
  const char* args;          // Velloria-Args (nullptr: absent)
  std::string body;
  // What comes out: the refusal, or the call's command, arguments and form.
  std::optional<std::string> refusal;
  // The decoded fields are compared only when `refusal` is nullopt.
  std::string decoded_command;
  std::string decoded_args;
  // Whether the request must become a raw-body call, so that its bytes stay separate from its
  // arguments.
  bool raw_body;
  std::string body_left;  // what a raw call keeps as its bytes
};

// Failure output names the case by its label alone.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.label; }

// Builds a case that must be refused. Its outcome fields are left empty because a refused case
// never reads them.
RequestCase refused(const char* label, const char* command, const char* content_type,
                    const char* args, std::string body, std::string refusal) {
  return RequestCase{label, command, content_type, args, std::move(body), std::move(refusal),
                     "",    "",      false,        ""};
}

// Builds a case that must decode. `refusal` is nullopt, so every outcome field is compared.
RequestCase accepted(const char* label, const char* command, const char* content_type,
                     const char* args, std::string body, std::string decoded_command,
                     std::string decoded_args, bool raw_body, std::string body_left) {
  return RequestCase{label,
                     command,
                     content_type,
                     args,
                     std::move(body),
                     std::nullopt,
                     std::move(decoded_command),
                     std::move(decoded_args),
                     raw_body,
                     std::move(body_left)};
}

class Request : public testing::TestWithParam<RequestCase> {};

TEST_P(Request, DecodesOrRefusesBeforeAnyCommandRuns) {
  const RequestCase& c = GetParam();
  // The body is a mutable copy, so `decode_request` may change it without touching the shared
  // case. After a raw decode it must still hold the bytes the command will receive.
  std::string body = c.body;
  shell::DecodedRequest out;
  // The headers are given in the order command, content type, arguments, each null when absent.
  const auto refusal = shell::decode_request({c.command, c.content_type, c.args}, body, out);
  EXPECT_EQ(refusal, c.refusal);
  if (c.refusal) return;
  EXPECT_EQ(out.command, c.decoded_command);
  EXPECT_EQ(out.args, c.decoded_args);
  EXPECT_EQ(out.raw_body, c.raw_body);
  if (c.raw_body) {
    EXPECT_EQ(body, c.body_left);
  }
}

const char* const kRaw = "application/octet-stream";
// These seven bytes include a NUL and 0xFF, so they are neither text nor JSON. Raw calls must
// carry them through untouched. The explicit length keeps the NUL.
const std::string kBytes("%PDF\0\xff{", 7);
const std::string kNotPercent =
    "The arguments of put in Velloria-Args are not percent-encoded correctly";
// Argument-header errors wrap the JSON decoder's reason. Byte positions count in the
// percent-decoded text. For example, `%7B%7D%7B%7D` decodes to `{}{}`, whose second object starts
// at byte 2. In `{"a":"\xFF"}` the bad byte is at byte 6.
const std::string kNotObject = "The arguments of put in Velloria-Args are not one JSON object: ";

// JSON calls turn an empty body into `{}` and refuse a Velloria-Args header. The raw content type
// is matched case-insensitively, with parameters after `;` ignored. A raw call without the header
// gets `{}`, but an empty header is refused as malformed.
INSTANTIATE_TEST_SUITE_P(
    Headers, Request,
    testing::Values(
        accepted("json", "read_file", "application/json", nullptr, R"({"path":"/x"})", "read_file",
                 R"({"path":"/x"})", false, ""),
        accepted("json_empty_body", "read_file", "application/json", nullptr, "", "read_file", "{}",
                 false, ""),
        // the content type never mattered for JSON calls, and still does not
        accepted("no_content_type", "read_file", nullptr, nullptr, "{}", "read_file", "{}", false,
                 ""),
        refused("no_command", nullptr, "application/json", nullptr, "{}",
                "The call carries no valid command name"),
        refused("bad_command_escape", "read%2", kRaw, nullptr, "",
                "The call carries no valid command name"),
        refused("json_with_args_header", "read_file", "application/json", "%7B%7D", "{}",
                "Command read_file carries its arguments both in its body and in "
                "Velloria-Args"),
        accepted("raw", "put", kRaw, "%7B%22page%22%3A3%7D", kBytes, "put", R"({"page":3})", true,
                 kBytes),
        accepted("raw_type_parameters", "put", "Application/Octet-Stream ; x=1", nullptr, kBytes,
                 "put", "{}", true, kBytes),
        accepted("raw_args_header_missing", "put", kRaw, nullptr, "", "put", "{}", true, ""),
        refused("raw_args_bad_escape", "put", kRaw, "%7B%7", kBytes, kNotPercent),
        refused("raw_args_bad_hex", "put", kRaw, "%7B%ZZ%7D", kBytes, kNotPercent),
        refused("raw_args_list", "put", kRaw, "%5B1%5D", kBytes,
                kNotObject + "expected an argument object, found array"),
        refused("raw_args_number", "put", kRaw, "5", kBytes,
                kNotObject + "expected an argument object, found integer `5`"),
        refused("raw_args_two_values", "put", kRaw, "%7B%7D%7B%7D", kBytes,
                kNotObject +
                    "malformed argument object: unexpected text after the value at byte 2"),
        refused("raw_args_bad_utf8", "put", kRaw, "%7B%22a%22%3A%22%FF%22%7D", kBytes,
                kNotObject + "malformed argument object: invalid UTF-8 in a string at byte 6"),
        refused("raw_args_empty", "put", kRaw, "", kBytes,
                kNotObject + "malformed argument object: unexpected end, expected a value at "
                             "byte 0")),
    [](const auto& p) { return std::string(p.param.label); });

// A recorder of everything that happened to one routed call.
struct Routed {
  // Every answer the page received, in order. The one-answer rule is checked by its size.
  std::vector<shell::Reply> replies;
  // What ran, as "facility|operation" or "command:args", so a refusal shows up as an empty list.
  std::vector<std::string> handled_by;
  // The grant's scope as the last facility call saw it.
  std::vector<std::string> scope;
};

// Builds two facilities that accept only `open` and `open_url`, plus three commands. The app's own
// grants are extended with put_bytes for window main. The handlers capture `seen` and
// `handler_throws` by reference, so they must finish before `route` returns. Every path exercised
// here answers synchronously.
Routed route(const std::string& command, const shell::CallOrigin& from, bool handler_throws = false,
             bool raw_body = false) {
  Routed seen;
  std::vector<shell::Facility> facilities;
  for (const char* name : {"dialog", "opener"}) {
    shell::Facility facility;
    facility.name = name;
    facility.handle = [&seen, name = std::string(name)](std::string_view operation,
                                                        shell::Call& call) {
      // Returning false means the facility has no such operation. The Refused table expects that
      // to become "Command … not found" even when the facility is granted.
      if (operation != "open" && operation != "open_url") return false;
      seen.handled_by.push_back(name + "|" + std::string(operation));
      // The scope is recorded so a test can check which grant's scope reached the facility.
      seen.scope = call.scope;
      call.respond(shell::Reply::json("null"));
      return true;
    };
    facilities.push_back(std::move(facility));
  }
  std::vector<shell::Command> commands(3);
  commands[0].name = "read_file";
  commands[0].run = [&](shell::Call& call) {
    if (handler_throws) throw std::runtime_error("disk on fire");
    seen.handled_by.push_back("read_file:" + std::string(call.args));
    call.respond(shell::Reply::binary("bytes"));
  };
  commands[1].name = "put_bytes";
  commands[1].raw_body = true;
  commands[1].run = [&](shell::Call& call) {
    seen.handled_by.push_back("put_bytes:" + std::string(call.args) + ":" + std::string(call.body));
    call.respond(shell::Reply::json("null"));
  };
  // known, but granted to nobody
  commands[2].name = "ungranted";
  commands[2].run = [&](shell::Call& call) { call.respond(shell::Reply::json("null")); };
  // The Refused table expects put_bytes from another origin to be refused even for window main, so
  // this grant is bound to more than the window label.
  shell::PermissionTable permissions = velloria::permission_grants();
  permissions.entries.push_back(shell::grant("put_bytes", "main"));

  shell::Call call;
  call.command = command;
  // Every call carries the same arguments, so a handler's record shows whether they arrived
  // unchanged.
  call.args = R"({"path":"/x"})";
  call.raw_body = raw_body;
  if (raw_body) call.body = "BYTES";
  call.from = from;
  call.respond = [&](shell::Reply reply) { seen.replies.push_back(std::move(reply)); };
  shell::route_call(facilities, commands, permissions, call);
  return seen;
}

// Window main on the app's own origin is the caller the app's grants allow.
const shell::CallOrigin kMain{"main", std::string(velloria::kAppOrigin)};

TEST(Routing, HostCommandsReachTheirCodeWithTheirArguments) {
  const Routed r = route("read_file", kMain);
  ASSERT_EQ(r.replies.size(), 1u);
  EXPECT_TRUE(r.replies[0].ok);
  // `Reply::binary` is expected to answer with the octet-stream content type.
  EXPECT_EQ(r.replies[0].content_type, "application/octet-stream");
  EXPECT_EQ(r.handled_by, std::vector<std::string>{R"(read_file:{"path":"/x"})"});
}

// One refused call: the command as sent, who sent it, whether it had a raw body, and the exact
// error text.
struct RefusalCase {
  const char* command;
  shell::CallOrigin from;
  bool raw_body;
  const char* error;
};

// Failure output names the command, window, origin and form of the call.
std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
  return out << "\"" << c.command << "\" from " << c.from.window_label << " at " << c.from.origin
             << (c.raw_body ? " with a raw body" : "");
}

class Refused : public testing::TestWithParam<RefusalCase> {};

// The table pins the order of checks. An unknown name is reported as not found before any grant is
// checked. A known name without a grant for that window and origin is not allowed. Only a granted
// call of the wrong form reports a raw-body mismatch. The body is compared with `Reply::error`'s
// own output, so the test does not fix how error text is encoded.
TEST_P(Refused, CallsAreAnsweredOnceAndNeverRun) {
  const RefusalCase& c = GetParam();
  const Routed r = route(c.command, c.from, false, c.raw_body);
  ASSERT_EQ(r.replies.size(), 1u);
  EXPECT_FALSE(r.replies[0].ok);
  EXPECT_EQ(r.replies[0].body, shell::Reply::error(c.error).body);
  EXPECT_TRUE(r.handled_by.empty());
}

// Same window label, different origin, so only the origin decides the refusals that use it.
const shell::CallOrigin kElsewhere{"main", "https://example.com"};

// command as sent, where from, raw body or not, error text
INSTANTIATE_TEST_SUITE_P(
    Names, Refused,
    testing::Values(
        RefusalCase{"x", kMain, false, "Command x not found"},
        RefusalCase{"read_file ", kMain, false, "Command read_file  not found"},
        RefusalCase{"READ_FILE", kMain, false, "Command READ_FILE not found"},
        RefusalCase{"", kMain, false, "Command  not found"},
        // granted, but the facility has no such operation
        RefusalCase{"plugin:dialog|save", kMain, false, "Command plugin:dialog|save not found"},
        // host commands need their grant as much as facility calls
        RefusalCase{"ungranted", kMain, false, "Command ungranted not allowed by ACL"},
        RefusalCase{"read_file", kElsewhere, false, "Command read_file not allowed by ACL"},
        RefusalCase{"read_file",
                    {"second", std::string(velloria::kAppOrigin)},
                    false,
                    "Command read_file not allowed by ACL"},
        RefusalCase{"put_bytes", kElsewhere, true, "Command put_bytes not allowed by ACL"},
        RefusalCase{"plugin:dialog|confirm", kMain, false,
                    "Command plugin:dialog|confirm not allowed by ACL"},
        RefusalCase{"plugin:dialog|open", kElsewhere, false,
                    "Command plugin:dialog|open not allowed by ACL"},
        // the wrong form of call
        RefusalCase{"read_file", kMain, true, "Command read_file does not take a raw body"},
        RefusalCase{"plugin:dialog|open", kMain, true,
                    "Command plugin:dialog|open does not take a raw body"},
        RefusalCase{"put_bytes", kMain, false, "Command put_bytes needs a raw body"}));

// A raw call must hand its command both the arguments and the body bytes.
TEST(Routing, RawCallsReachTheirCommandWithArgumentsAndBytes) {
  const Routed r = route("put_bytes", kMain, false, true);
  ASSERT_EQ(r.replies.size(), 1u);
  EXPECT_TRUE(r.replies[0].ok);
  EXPECT_EQ(r.handled_by, std::vector<std::string>{R"(put_bytes:{"path":"/x"}:BYTES)"});
}

TEST(Routing, GrantedFacilityCallsReachTheirFacilityWithTheGrantsScope) {
  const Routed open = route("plugin:dialog|open", kMain);
  EXPECT_EQ(open.handled_by, std::vector<std::string>{"dialog|open"});
  EXPECT_TRUE(open.scope.empty());
  const Routed url = route("plugin:opener|open_url", kMain);
  EXPECT_EQ(url.handled_by, std::vector<std::string>{"opener|open_url"});
  // The `open_url` grant's scope is the four URL patterns, while the dialog grant has none.
  EXPECT_EQ(url.scope, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_EQ(url.replies.size(), 1u);
}

// The exception is caught and becomes the single answer: ok is false, and the body is its message
// as a JSON string.
TEST(Routing, AFailingHandlerStillAnswersOnceWithItsError) {
  const Routed r = route("read_file", kMain, true);
  ASSERT_EQ(r.replies.size(), 1u);
  EXPECT_FALSE(r.replies[0].ok);
  EXPECT_EQ(r.replies[0].body, "\"disk on fire\"");
}

// Every build holds commands to the one-answer rule: the page gets exactly
// one answer, whatever the command did, and the host says on stderr what went
// wrong.

// Routes one read_file call to `run`; what the page receives goes to
// `replies`, which must outlive any responder `run` keeps.
void route_to(std::function<void(shell::Call&)> run, std::vector<std::string>& replies) {
  // The only command is read_file, with no facilities, under the app's own grants, so a call from
  // kMain reaches `run`.
  std::vector<shell::Command> commands(1);
  commands[0].name = "read_file";
  commands[0].run = std::move(run);
  shell::Call call;
  call.command = "read_file";
  call.args = "{}";
  call.from = kMain;
  // Each answer is recorded as "ok " or "error " followed by its body.
  call.respond = [&replies](shell::Reply reply) {
    replies.push_back((reply.ok ? "ok " : "error ") + reply.body);
  };
  shell::route_call({}, commands, velloria::permission_grants(), call);
}

// What the host wrote on stderr while `act` ran.
std::string told(const std::function<void()>& act) {
  // gtest's capture must start before `act` runs and be read after it. Reading the capture ends
  // it.
  testing::internal::CaptureStderr();
  act();
  return testing::internal::GetCapturedStderr();
}

// The one line the host writes to stderr when a call is answered more than once.
constexpr const char* kAnsweredTwice =
    "velloria: the call read_file was answered twice; the later answer was dropped\n";

// Only the first answer reaches the page. The second is dropped and reported on stderr.
TEST(RoutingAnswers, ASecondAnswerNeverReachesThePage) {
  std::vector<std::string> replies;
  const std::string stderr_text = told([&] {
    route_to(
        [](shell::Call& call) {
          call.respond(shell::Reply::json("1"));
          call.respond(shell::Reply::json("2"));
        },
        replies);
  });
  EXPECT_EQ(replies, std::vector<std::string>{"ok 1"});
  EXPECT_EQ(stderr_text, kAnsweredTwice);
}

// The exception comes after an answer, so the page keeps that answer. The host reports an extra
// answer, and the exception's own text does not appear on stderr.
TEST(RoutingAnswers, ACommandThatThrowsAfterAnsweringKeepsItsAnswer) {
  std::vector<std::string> replies;
  const std::string stderr_text = told([&] {
    route_to(
        [](shell::Call& call) {
          call.respond(shell::Reply::json("1"));
          throw std::runtime_error("too late");
        },
        replies);
  });
  EXPECT_EQ(replies, std::vector<std::string>{"ok 1"});
  EXPECT_EQ(stderr_text, kAnsweredTwice);
}

// The call and its responder die at the end of `route_to` without answering. The page then gets an
// error naming the call, and stderr notes the drop.
TEST(RoutingAnswers, ACallDroppedUnansweredStillGetsAnError) {
  std::vector<std::string> replies;
  const std::string stderr_text = told([&] { route_to([](shell::Call&) {}, replies); });
  EXPECT_EQ(replies, std::vector<std::string>{"error \"The host dropped the call read_file\""});
  EXPECT_EQ(stderr_text, "velloria: the call read_file was dropped unanswered\n");
}

// While `run` keeps a copy of the responder, no error and no reply are sent. The answer arrives
// when the copy is called. A second call is dropped. Clearing `later` after it answered produces
// no drop message. `replies` is declared first, so it outlives `later`.
TEST(RoutingAnswers, AnAnswerGivenLaterArrivesThenAndOnlyOnce) {
  std::vector<std::string> replies;
  shell::Responder later;
  EXPECT_EQ(told([&] { route_to([&later](shell::Call& call) { later = call.respond; }, replies); }),
            "");
  EXPECT_TRUE(replies.empty());
  ASSERT_TRUE(later);
  EXPECT_EQ(told([&] { later(shell::Reply::json("\"done\"")); }), "");
  EXPECT_EQ(replies, std::vector<std::string>{"ok \"done\""});
  EXPECT_EQ(told([&] {
              later(shell::Reply::json("\"again\""));
              later = nullptr;
            }),
            kAnsweredTwice);
  EXPECT_EQ(replies, std::vector<std::string>{"ok \"done\""});
}

// The endpoint must end up as a quoted JavaScript string, with the ENDPOINT placeholder gone. A
// quote in the endpoint comes out backslash-escaped, so it cannot end the literal.
TEST(BridgeScripts, InstallTheInvokeFunctionOnTheAppsOwnEndpoint) {
  const std::string script = shell::bridge_page_script("velloria://localhost/__bridge");
  EXPECT_NE(script.find(R"("velloria://localhost/__bridge")"), std::string::npos);
  EXPECT_NE(script.find("\"Velloria-Command\""), std::string::npos);
  EXPECT_NE(script.find("__velloriaShell"), std::string::npos);
  EXPECT_EQ(script.find("ENDPOINT"), std::string::npos);
  // An endpoint can never break out of its string literal.
  const std::string odd = shell::bridge_page_script("x\"+alert(1)+\"");
  EXPECT_NE(odd.find(R"("x\"+alert(1)+\"")"), std::string::npos);
}

// One host event to write as a script: its name, its detail as JSON text, and the expected error,
// or null when the event is accepted.
struct EventCase {
  const char* name;
  const char* detail;
  const char* error;  // nullptr: accepted
};

std::ostream& operator<<(std::ostream& out, const EventCase& c) {
  return out << c.name << " " << c.detail;
}

class HostEventScript : public testing::TestWithParam<EventCase> {};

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
  // Each accepted event must produce a call of `shell.deliver`.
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

// A pinch's detail is what the page reads: a scale it can multiply by, never
// NaN or zero, and the centre as numbers.
TEST(PinchDetail, CarriesPhaseScaleAndCentreAsPlainNumbers) {
  // Every number is printed with a fraction, so 40 becomes 40.0. A scale of 0 or NaN becomes 1.0,
  // and infinite coordinates become 0.0.
  EXPECT_EQ(shell::pinch_detail_json("update", 1.25, 300.5, 40),
            R"({"phase":"update","scale":1.25,"x":300.5,"y":40.0})");
  EXPECT_EQ(shell::pinch_detail_json("begin", 0, 1, 2),
            R"({"phase":"begin","scale":1.0,"x":1.0,"y":2.0})");
  EXPECT_EQ(shell::pinch_detail_json("end", std::nan(""), INFINITY, -INFINITY),
            R"({"phase":"end","scale":1.0,"x":0.0,"y":0.0})");
}

}  // namespace
