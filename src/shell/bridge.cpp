#include "shell/bridge.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "shell/json_reader.h"

namespace shell {

namespace {

constexpr std::string_view kFacilityPrefix = "plugin:";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a Content-Type value names `type`, whatever its letter case,
// blanks and parameters ("Application/Octet-Stream; x=y").
bool is_media_type(std::string_view value, std::string_view type) {
  value = value.substr(0, value.find(';'));
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.size() != type.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (ascii_lower(value[i]) != type[i]) return false;
  }
  return true;
}

std::string refusal(std::string_view command, std::string_view what) {
  std::string text = "Command ";
  text += command;
  text += what;
  return text;
}

bool is_facility_call(std::string_view command) {
  return command.substr(0, kFacilityPrefix.size()) == kFacilityPrefix;
}

const Command* find_command(const std::vector<Command>& commands, std::string_view name) {
  for (const Command& command : commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Hands a "plugin:" call to its facility; false when no facility takes it.
bool to_facility(const std::vector<Facility>& facilities, Call& call) {
  const std::string_view rest = std::string_view(call.command).substr(kFacilityPrefix.size());
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return false;
  const std::string_view name = rest.substr(0, bar);
  const std::string_view operation = rest.substr(bar + 1);
  for (const Facility& facility : facilities) {
    if (facility.name == name && facility.handle) return facility.handle(operation, call);
  }
  return false;
}

// Every command and facility is held to its promise, in every build: a call
// is answered once. A second answer is dropped (the page has the first), and a
// call dropped unanswered still gets an answer the page can show. Either is a
// fault of the host, told on stderr; the program goes on (aborting would lose
// the user's work for what one call did).
class AnswerCheck {
 public:
  AnswerCheck(std::string command, Responder respond)
      : command_(std::move(command)), respond_(std::move(respond)) {}
  AnswerCheck(const AnswerCheck&) = delete;
  AnswerCheck& operator=(const AnswerCheck&) = delete;
  ~AnswerCheck() {
    if (answered_.exchange(true)) return;
    tell("was dropped unanswered");
    try {
      if (respond_) respond_(Reply::error("The host dropped the call " + command_));
    } catch (...) {
      // Out of memory while answering: the transport covers the call.
    }
  }

  void answer(Reply reply) {
    if (answered_.exchange(true)) {
      tell("was answered twice; the later answer was dropped");
      return;
    }
    if (respond_) respond_(std::move(reply));
  }

 private:
  void tell(const char* what) const {
    std::fprintf(stderr, "velloria: the call %s %s\n", command_.c_str(), what);
    std::fflush(stderr);
  }

  std::string command_;
  Responder respond_;
  std::atomic<bool> answered_{false};
};

void check_answers(Call& call) {
  auto check = std::make_shared<AnswerCheck>(call.command, std::move(call.respond));
  call.respond = [check](Reply reply) { check->answer(std::move(reply)); };
}

// Commands run inside C callbacks of the event loop (or on a worker thread):
// nothing may escape.
void run_guarded(const std::function<void(Call&)>& run, Call& call) {
  try {
    if (!run) throw std::logic_error("no code to run");
    run(call);
  } catch (const std::exception& ex) {
    call.respond(Reply::error(ex.what()));
  } catch (...) {
    call.respond(Reply::error("The host failed to answer " + call.command));
  }
}

// A call on its way through a worker. Its responder may hold the transport's
// request, which belongs to the main thread: the job is only ever let go of
// there, and the worker hands it over rather than sharing it.
struct WorkerJob {
  Call call;
  Responder answer;
  std::vector<Reply> replies;  // what the command answered, in order
};

void run_on_worker(Workers& workers, const std::string& lane, const std::function<void(Call&)>& run,
                   Call& call) {
  auto job = std::make_shared<WorkerJob>();
  job->answer = std::move(call.respond);
  job->call = std::move(call);
  Workers* home = &workers;
  workers.run(lane, [job = std::move(job), run, home]() mutable {
    std::vector<Reply>& replies = job->replies;
    job->call.respond = [&replies](Reply reply) { replies.push_back(std::move(reply)); };
    run_guarded(run, job->call);
    job->call.respond = nullptr;
    // Every answer given, each as given (a second one is the command's fault
    // and treated as on the main thread); none at all lets the job go
    // unanswered, as a dropped call.
    home->to_main_thread([done = std::move(job)] {
      for (Reply& reply : done->replies) done->answer(std::move(reply));
    });
  });
}

}  // namespace

std::size_t length_hint(const char* value) {
  if (value == nullptr || *value == '\0') return 0;
  std::size_t told = 0;
  for (const char* at = value; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9') return 0;
    told = told * 10 + static_cast<std::size_t>(*at - '0');
    if (told > kLargestLengthHint) return 0;
  }
  return told;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_value(text[i + 1]);
    const int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<std::string> decode_request(const RequestHeaders& headers, std::string& body,
                                          DecodedRequest& out) {
  std::optional<std::string> command =
      headers.command ? percent_decode(headers.command) : std::nullopt;
  if (!command) return std::string("The call carries no valid command name");
  out.command = std::move(*command);
  out.raw_body =
      headers.content_type != nullptr && is_media_type(headers.content_type, kRawBodyType);
  if (!out.raw_body) {
    // The arguments travel in one place only.
    if (headers.args != nullptr)
      return refusal(out.command,
                     " carries its arguments both in its body and in " + std::string(kArgsHeader));
    // Moved, not copied: a saved document's list of numbers can be hundreds of MB.
    out.args = body.empty() ? std::string("{}") : std::move(body);
    return std::nullopt;
  }
  if (headers.args == nullptr) {
    out.args = "{}";
    return std::nullopt;
  }
  std::optional<std::string> args = percent_decode(headers.args);
  if (!args)
    return "The arguments of " + out.command + " in " + std::string(kArgsHeader) +
           " are not percent-encoded correctly";
  if (auto problem = velloria::argument_object_problem(*args))
    return "The arguments of " + out.command + " in " + std::string(kArgsHeader) +
           " are not one JSON object: " + *problem;
  out.args = std::move(*args);
  return std::nullopt;
}

void route_call(const std::vector<Facility>& facilities, const std::vector<Command>& commands,
                const PermissionTable& permissions, Call& call, Workers* workers) {
  check_answers(call);
  const bool facility = is_facility_call(call.command);
  const Command* command = facility ? nullptr : find_command(commands, call.command);
  if (!facility && command == nullptr) {
    call.respond(Reply::error(refusal(call.command, " not found")));
    return;
  }
  const Permission* grant = find_permission(permissions, call.command, call.from);
  if (grant == nullptr) {
    call.respond(Reply::error(refusal(call.command, " not allowed by ACL")));
    return;
  }
  const bool wants_raw = command != nullptr && command->raw_body;
  if (call.raw_body != wants_raw) {
    call.respond(Reply::error(
        refusal(call.command, wants_raw ? " needs a raw body" : " does not take a raw body")));
    return;
  }
  call.scope = grant->scope;
  if (command != nullptr) {
    if (workers != nullptr && !command->worker_lane.empty()) {
      run_on_worker(*workers, command->worker_lane, command->run, call);
    } else {
      run_guarded(command->run, call);
    }
    return;
  }
  try {
    if (to_facility(facilities, call)) return;
    call.respond(Reply::error(refusal(call.command, " not found")));
  } catch (const std::exception& ex) {
    call.respond(Reply::error(ex.what()));
  } catch (...) {
    call.respond(Reply::error("The host failed to answer " + call.command));
  }
}

}  // namespace shell
