// Closing a window whose page may hold unsaved work: the host does not close
// it at once but asks the page ("close-requested"), and the page answers
// through the "answer_close" command. A page that does not answer in time
// (hung, crashed) cannot keep the window open: the host then asks the user
// itself. Platform-neutral; the backend feeds the guard its window's events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/call.h"
#include "shell/command_set.h"

namespace shell {

// The host event that asks the page; its detail is {"request": <number>}.
inline constexpr std::string_view kCloseRequestedEvent = "close-requested";
// How long the page has to answer before the host asks the user itself.
inline constexpr int kCloseAnswerTimeoutMs = 3000;

// The host's own question when the page gave no answer: it cannot save, so
// it offers only closing without saving, or keeping the window.
inline constexpr std::string_view kUnansweredCloseMessage = "Close without saving?";
inline constexpr std::string_view kUnansweredCloseDetail =
    "Velloria is not responding, so unsaved changes cannot be saved. Closing now loses them.";
inline constexpr std::string_view kCloseWithoutSavingButton = "Close Without Saving";
inline constexpr std::string_view kCancelButton = "Cancel";

// What the page answers to a close request: close now (nothing to lose, or
// the work was saved or given up), keep the window, or wait: it is asking the
// user, and will answer close or stay later.
enum class CloseDecision { close, stay, asking };

std::optional<CloseDecision> parse_close_decision(std::string_view text);

// The course of the close requests of one window, as a state machine without
// clocks or windows: the backend starts the timer, shows the question and
// closes the window as told.
class CloseGuard {
 public:
  // The user asked to close the window. Returns the number of the request to
  // send to the page (then start the timer), or nullopt while an earlier one
  // is still being settled.
  std::optional<std::uint64_t> request();

  // The page answered request `id`. True when the window is to close now. An
  // answer to a request that is no longer pending (late, after the host asked
  // the user itself, or never made) changes nothing.
  bool answer(std::uint64_t id, CloseDecision decision);

  // Whether request `id` is pending and may still be answered by the page.
  bool pending(std::uint64_t id) const;

  // The timer of request `id` ran out. True when the host is to ask the user
  // itself now (the page neither answered nor said it was asking).
  bool timed_out(std::uint64_t id);

  // The host's own question was answered; true when the window is to close.
  bool host_answered(bool close);

  // The page was started afresh: one that was asking the user is gone, and
  // its question with it. A request still waiting for its first answer stays
  // (its timer will lead to the host's question).
  void page_restarted();

  bool idle() const { return state_ == State::idle; }

 private:
  enum class State { idle, waiting, page_asking, host_asking };
  State state_ = State::idle;
  std::uint64_t current_ = 0;
};

// The host's side of "answer_close": hands the page's answer to the guard of
// the window labelled `window_label`. False with `error` when that window
// guards no close or the request is not pending. A window told to close goes
// once the call has returned (its answer still reaches the page). Implemented
// by the platform backend; call on the main thread.
bool answer_close(std::string_view window_label, std::uint64_t request, CloseDecision decision,
                  std::string& error);

// The "answer_close" command: {"request": <number>, "decision": "close" |
// "stay" | "asking"}, for the window that makes the call.
Command answer_close_command();

// answer_close, granted to the windows matching `window`.
CommandSet close_guard_commands(std::string_view window);

}  // namespace shell
