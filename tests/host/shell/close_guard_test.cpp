// The course of a window's close requests: the page's answers, the host's own
// question when the page stays silent, and answers that come too late.
#include "shell/close_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using shell::CloseDecision;
using shell::CloseGuard;

// One step of a story, and what the guard must say to it.
struct Step {
  // Each kind drives one guard call in the loop below: request(), answer(), timed_out(),
  // host_answered() or page_restarted(), and a restart step checks no result.
  enum Kind { request, answer, timeout, host, restart } kind;
  CloseDecision decision = CloseDecision::stay;  // answer
  bool close = false;                            // host: the user chose to close
  // When left 0 the loop uses the number of the latest request; a nonzero id names a request
  // directly, as timeout(false, 1) does for the first of two requests.
  std::uint64_t id = 0;                          // answer, timeout: 0 = the last request
  // request: a number was handed out; answer/timeout/host: the guard said yes
  // (close now / ask the user now / close now).
  bool expected = false;
};

// The helpers fill Step in declaration order, so their last argument lands in expected: req(true)
// demands a number, ans(kClose, true) demands close-now.
Step req(bool sent) { return {Step::request, {}, false, 0, sent}; }
Step ans(CloseDecision d, bool closes, std::uint64_t id = 0) {
  return {Step::answer, d, false, id, closes};
}
Step timeout(bool asks, std::uint64_t id = 0) { return {Step::timeout, {}, false, id, asks}; }
// close is the user's choice in the host's own question; closes is what host_answered must return
// for it.
Step host(bool close, bool closes) { return {Step::host, {}, close, 0, closes}; }
// Only the kind is set, so expected stays false, but the loop never reads it for a restart.
Step restart() { return {Step::restart}; }

// idle_at_end is compared with guard.idle() after the last step, so each story also fixes whether
// a close is still under way.
struct Story {
  const char* name;
  std::vector<Step> steps;
  bool idle_at_end;
};

// Lets gtest print a failing parameter as its story name.
std::ostream& operator<<(std::ostream& out, const Story& s) { return out << s.name; }

class CloseGuardTest : public testing::TestWithParam<Story> {};

TEST_P(CloseGuardTest, FollowsThePageThenTheUser) {
  CloseGuard guard;
  // Stays 0 until a request hands out a number, so an answer or timeout with id 0 before any
  // request names request 0.
  std::uint64_t last = 0;
  int n = 0;
  for (const Step& step : GetParam().steps) {
    // Steps are counted from 1, so a failure names its place in the story's list.
    SCOPED_TRACE("step " + std::to_string(++n));
    const std::uint64_t id = step.id != 0 ? step.id : last;
    switch (step.kind) {
      case Step::request: {
        const std::optional<std::uint64_t> sent = guard.request();
        EXPECT_EQ(sent.has_value(), step.expected);
        if (sent) {
          // Numbers must rise with each request handed out, which is what lets the stories about
          // late timers and old answers tell request 1 from request 2.
          EXPECT_GT(*sent, last);
          last = *sent;
        }
        break;
      }
      case Step::answer:
        EXPECT_EQ(guard.answer(id, step.decision), step.expected);
        break;
      case Step::timeout:
        EXPECT_EQ(guard.timed_out(id), step.expected);
        break;
      case Step::host:
        EXPECT_EQ(guard.host_answered(step.close), step.expected);
        break;
      case Step::restart:
        guard.page_restarted();
        break;
    }
  }
  EXPECT_EQ(guard.idle(), GetParam().idle_at_end);
}

constexpr auto kClose = CloseDecision::close;
constexpr auto kStay = CloseDecision::stay;
constexpr auto kAsking = CloseDecision::asking;

// In the old-request story, ans(kClose, false, 1) answers request 1 after request 2 is out, so it
// is not heard and the timeout of request 2 still makes the host ask, leaving the guard busy.
INSTANTIATE_TEST_SUITE_P(
    Stories, CloseGuardTest,
    testing::Values(
        Story{"nothing to lose: the page closes at once", {req(true), ans(kClose, true)}, true},
        Story{"the page asks, then closes",
              {req(true), ans(kAsking, false), timeout(false), ans(kClose, true)},
              true},
        Story{"the page asks, the user stays, a later close asks again",
              {req(true), ans(kAsking, false), ans(kStay, false), req(true), ans(kClose, true)},
              true},
        Story{"a second close while the first is settled is ignored",
              {req(true), req(false), ans(kAsking, false), req(false)},
              false},
        Story{"a silent page: the host asks, the user closes",
              {req(true), timeout(true), host(true, true)},
              true},
        Story{"a silent page: the host asks, the user cancels and may close again",
              {req(true), timeout(true), host(false, false), req(true)},
              false},
        Story{"the page waking while the host asks is not heard",
              {req(true), timeout(true), ans(kClose, false), host(false, false)},
              true},
        Story{"a late timer of an answered request asks nothing",
              {req(true), ans(kStay, false), req(true), timeout(false, 1), ans(kClose, true)},
              true},
        Story{"an answer to an old request is not heard",
              {req(true), ans(kStay, false), req(true), ans(kClose, false, 1), timeout(true)},
              false},
        Story{"an answer nobody asked for is not heard", {ans(kClose, false, 7)}, true},
        Story{"a restarted page that was asking lets the next close through",
              {req(true), ans(kAsking, false), restart(), req(true)},
              false},
        Story{"a restart while waiting still ends in the host's question",
              {req(true), restart(), timeout(true), host(true, true)},
              true}));

// Only the exact lower-case words are read: a capital, a trailing space or any other word gives
// nullopt.
TEST(CloseDecision, IsReadFromItsWordOnly) {
  EXPECT_EQ(shell::parse_close_decision("close"), CloseDecision::close);
  EXPECT_EQ(shell::parse_close_decision("stay"), CloseDecision::stay);
  EXPECT_EQ(shell::parse_close_decision("asking"), CloseDecision::asking);
  for (const char* other : {"", "Close", "close ", "yes"})
    EXPECT_EQ(shell::parse_close_decision(other), std::nullopt) << other;
}

TEST(AnswerCloseCommand, RefusesMalformedAnswersBeforeTouchingAnyWindow) {
  const shell::Command command = shell::answer_close_command();
  EXPECT_EQ(command.name, "answer_close");
  for (const char* args :
       {R"({})", R"({"request": 0, "decision": "close"})",
        R"({"request": -1, "decision": "close"})", R"({"request": "1", "decision": "close"})",
        R"({"request": 1})", R"({"request": 1, "decision": "later"})", R"([1, "close"])",
        "not json"}) {
    // Each call is built fresh, and respond stores the reply so the checks below can see whether
    // one was given.
    shell::Call call;
    call.command = "answer_close";
    call.args = args;
    call.from.window_label = "main";
    std::optional<shell::Reply> reply;
    call.respond = [&reply](shell::Reply r) { reply = std::move(r); };
    command.run(call);
    // ASSERT ends the whole test at the first input that run() leaves unanswered, since reply
    // would then be empty.
    ASSERT_TRUE(reply.has_value()) << args;
    EXPECT_FALSE(reply->ok) << args;
    // Each input, from a zero or negative request number to text that is not JSON, must be refused
    // with a body naming invalid args.
    EXPECT_NE(reply->body.find("invalid args"), std::string::npos) << args << ": " << reply->body;
  }
}

}  // namespace
