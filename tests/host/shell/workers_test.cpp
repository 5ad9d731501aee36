// Slow commands on worker threads: a call that takes long holds up neither the
// main loop nor another call's answer; every answer reaches the caller on the
// main thread, once; calls of one lane run and answer in the order they came.
#include "shell/gtk/workers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/configuration.h"
#include "shell/bridge.h"
#include "shell/permissions.h"

namespace {

const shell::CallOrigin kMain{"main", std::string(velloria::kAppOrigin)};

// A door the slow command waits at until the test opens it.
class Gate {
 public:
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

struct Answer {
  std::string command;
  shell::Reply reply;
  bool on_main_thread = false;
};

class WorkersTest : public ::testing::Test {
 protected:
  ~WorkersTest() override {
    gate.open();  // a failed test leaves no worker waiting
    workers.finish();
  }

  shell::Command command(std::string name, std::string lane,
                         std::function<void(shell::Call&)> run) {
    permissions.entries.push_back(shell::grant(name, "main"));
    shell::Command entry;
    entry.name = std::move(name);
    entry.worker_lane = std::move(lane);
    entry.run = std::move(run);
    return entry;
  }

  // Calls `name` with `args` as the page would; the answer lands in `answers`.
  void call(const std::string& name, std::string args = "{}") {
    arguments.push_back(std::move(args));
    shell::Call call;
    call.command = name;
    call.args = arguments.back();
    call.from = kMain;
    call.respond = [this, name](shell::Reply reply) {
      answers.push_back({name, std::move(reply), std::this_thread::get_id() == main_thread});
    };
    shell::route_call({}, commands, permissions, call, &workers);
  }

  // Runs the main loop until `done` holds; false when it did not within 20 s.
  bool loop_until(const std::function<bool()>& done) {
    bool expired = false;
    const guint timer = g_timeout_add(
        20000,
        [](gpointer flag) {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return done();
  }

  // A command that waits must never do so on the main thread: it answers
  // that instead, so the test fails rather than hangs.
  bool on_main_thread(shell::Call& c) const {
    if (std::this_thread::get_id() != main_thread) return false;
    c.respond(shell::Reply::error("ran on the main thread"));
    return true;
  }

  std::vector<std::string> answered() const {
    std::vector<std::string> names;
    for (const Answer& answer : answers) names.push_back(answer.command);
    return names;
  }

  const std::thread::id main_thread = std::this_thread::get_id();
  shell::PermissionTable permissions = velloria::permission_grants();
  std::vector<shell::Command> commands;
  std::list<std::string> arguments;  // kept until answered, as the transport keeps them
  std::vector<Answer> answers;
  Gate gate;
  shell::gtk::ThreadWorkers workers;
};

TEST_F(WorkersTest, ASlowCommandHoldsUpNeitherTheLoopNorOtherLanesNorTheMainThread) {
  commands.push_back(command("repair", "documents", [this](shell::Call& c) {
    if (on_main_thread(c)) return;
    gate.wait();
    c.respond(shell::Reply::json("\"repaired\""));
  }));
  commands.push_back(command("shape", "fonts",
                             [](shell::Call& c) { c.respond(shell::Reply::json("\"shaped\"")); }));
  commands.push_back(command("answer_close", "",
                             [](shell::Call& c) { c.respond(shell::Reply::json("\"closing\"")); }));

  call("repair");
  // Back at once: the repair is under way on its worker.
  EXPECT_TRUE(answers.empty());
  call("answer_close");
  EXPECT_EQ(answered(), std::vector<std::string>{"answer_close"});
  call("shape");
  ASSERT_TRUE(loop_until([&] { return answers.size() == 2; }));
  EXPECT_EQ(answered(), (std::vector<std::string>{"answer_close", "shape"}));

  gate.open();
  ASSERT_TRUE(loop_until([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers[2].command, "repair");
  EXPECT_EQ(answers[2].reply.body, "\"repaired\"");
  for (const Answer& answer : answers) EXPECT_TRUE(answer.on_main_thread) << answer.command;
}

TEST_F(WorkersTest, CallsOfOneLaneRunAndAnswerInTheOrderTheyCame) {
  std::vector<std::string> written;  // touched by the lane's one worker at a time
  bool on_main = false;
  commands.push_back(command("journal_write", "journal", [&](shell::Call& c) {
    on_main = on_main || std::this_thread::get_id() == main_thread;
    // The earlier a call, the longer its work: calls run side by side would
    // finish, and answer, in the other order.
    volatile unsigned sum = 0;
    for (int i = (50 - std::stoi(std::string(c.args))) * 20000; i > 0; --i) sum = sum + 1;
    written.emplace_back(c.args);
    c.respond(shell::Reply::json(std::string(c.args)));
  }));
  std::vector<std::string> expected;
  for (int i = 0; i < 50; ++i) {
    expected.push_back(std::to_string(i));
    call("journal_write", expected.back());
  }
  ASSERT_TRUE(loop_until([&] { return answers.size() == expected.size(); }));
  std::vector<std::string> replies;
  for (const Answer& answer : answers) replies.push_back(answer.reply.body);
  EXPECT_EQ(replies, expected);
  EXPECT_EQ(written, expected);
  EXPECT_FALSE(on_main);
}

TEST_F(WorkersTest, AFailureOnTheWorkerIsTheCallsOneAnswer) {
  commands.push_back(command("pdf_prepare", "documents", [](shell::Call&) {
    throw std::runtime_error("this PDF is damaged");
  }));
  call("pdf_prepare");
  ASSERT_TRUE(loop_until([&] { return !answers.empty(); }));
  // Nothing more arrives with the next turns of the loop.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].reply.ok);
  EXPECT_EQ(answers[0].reply.body, "\"this PDF is damaged\"");
  EXPECT_TRUE(answers[0].on_main_thread);
}

TEST_F(WorkersTest, FinishingWaitsForWorkUnderWayAndDeliversItsAnswer) {
  commands.push_back(command("write_file", "files", [this](shell::Call& c) {
    if (on_main_thread(c)) return;
    gate.wait();
    c.respond(shell::Reply::json("null"));
  }));
  call("write_file");
  std::thread opener([this] { gate.open(); });
  workers.finish();
  opener.join();
  ASSERT_EQ(answered(), std::vector<std::string>{"write_file"});
  EXPECT_TRUE(answers[0].reply.ok) << answers[0].reply.body;
  EXPECT_TRUE(answers[0].on_main_thread);
}

}  // namespace
