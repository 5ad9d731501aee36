/*
 * Implements the close-request state machine and the answer_close command that feeds it. request
 * moves idle to waiting under a new number. The page's answer, the timer, the host's own question
 * and a page restart each move the state onward or back to idle. Only the current number, in
 * waiting or page_asking, can still be answered. The command checks the page's JSON and hands it
 * to the backend's answer_close, which reaches the window's guard.
 */
#include "shell/close_guard.h"

#include <nlohmann/json.hpp>

namespace shell {

std::optional<CloseDecision> parse_close_decision(std::string_view text) {
  if (text == "close") return CloseDecision::close;
  if (text == "stay") return CloseDecision::stay;
  if (text == "asking") return CloseDecision::asking;
  return std::nullopt;
}

std::optional<std::uint64_t> CloseGuard::request() {
  if (state_ != State::idle) return std::nullopt;
  state_ = State::waiting;
  // Pre-incrementing makes the first number 1, so 0 is never a request, matching
  // answer_close_command's refusal of 0.
  return ++current_;
}

bool CloseGuard::pending(std::uint64_t id) const {
  return id == current_ && (state_ == State::waiting || state_ == State::page_asking);
}

bool CloseGuard::answer(std::uint64_t id, CloseDecision decision) {
  if (!pending(id)) return false;
  switch (decision) {
    case CloseDecision::close:
      state_ = State::idle;
      return true;
    case CloseDecision::stay:
      state_ = State::idle;
      return false;
    case CloseDecision::asking:
      // The request stays pending under the same number, so a later close or stay for it is still
      // taken; its timer no longer leads anywhere, as timed_out needs waiting.
      state_ = State::page_asking;
      return false;
  }
  return false;
}

bool CloseGuard::timed_out(std::uint64_t id) {
  if (id != current_ || state_ != State::waiting) return false;
  state_ = State::host_asking;
  return true;
}

bool CloseGuard::host_answered(bool close) {
  if (state_ != State::host_asking) return false;
  state_ = State::idle;
  return close;
}

void CloseGuard::page_restarted() {
  if (state_ == State::page_asking) state_ = State::idle;
}

Command answer_close_command() {
  Command command;
  command.name = "answer_close";
  command.run = [](Call& call) {
    // Parsing without exceptions yields a discarded value for bad JSON, which fails is_object and
    // gets the request refusal.
    const nlohmann::json root = nlohmann::json::parse(call.args, nullptr, false);
    if (!root.is_object() || !root.contains("request") || !root["request"].is_number_unsigned() ||
        root["request"].get<std::uint64_t>() == 0) {
      call.respond(
          Reply::error(invalid_args("request", call.command, "expected a request number")));
      return;
    }
    std::optional<CloseDecision> decision;
    if (root.contains("decision") && root["decision"].is_string())
      decision = parse_close_decision(root["decision"].get<std::string>());
    if (!decision) {
      call.respond(Reply::error(
          invalid_args("decision", call.command, "expected \"close\", \"stay\" or \"asking\"")));
      return;
    }
    std::string error;
    if (!answer_close(call.from.window_label, root["request"].get<std::uint64_t>(), *decision,
                      error)) {
      call.respond(Reply::error(error));
      return;
    }
    call.respond(Reply::json("null"));
  };
  return command;
}

CommandSet close_guard_commands(std::string_view window) {
  CommandSet set;
  set.add(answer_close_command(), window);
  return set;
}

}  // namespace shell
