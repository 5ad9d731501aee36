// One page-to-host call and its single answer. Platform-neutral.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// What the page receives. The page-side half of the bridge decodes the body by
// its content type: "application/json" as JSON, "text/plain" as text, anything
// else as an ArrayBuffer. A failure is a non-success status whose body is the
// error text as a JSON string.
struct Reply {
  bool ok = true;
  std::string content_type;
  std::string body;

  // A success whose body is already-serialised JSON ("null" for no result).
  static Reply json(std::string json_text);
  // A success carrying raw bytes ("application/octet-stream").
  static Reply binary(std::string bytes);
  // A failure; `text` is what the page's promise rejects with.
  static Reply error(std::string_view text);
};

// Where a call came from, as the shell observed it (never as the page claims).
struct CallOrigin {
  std::string window_label;  // label of the window whose web view made the call
  std::string origin;        // scheme://host of the page the web view actually shows
};

// Answers a call. Must be called exactly once per call, on the main thread.
using Responder = std::function<void(Reply)>;

struct Call {
  std::string command;    // byte for byte as the page sent it
  std::string_view args;  // the argument object, JSON text; valid until answered
  // The bytes of a call made with a raw body (application/octet-stream);
  // empty for a JSON call. Valid until answered.
  std::string_view body;
  bool raw_body = false;  // whether the call came with a raw body
  CallOrigin from;
  Responder respond;
  // For a facility call: the scope of the grant that admitted it (e.g. the
  // URL patterns of the opener); the facility enforces it.
  std::vector<std::string> scope;
};

// A host command: a call not addressed to a facility, found by its exact name.
struct Command {
  std::string name;
  // Whether the command takes its bytes as the raw request body (and its
  // arguments in a header). The shell refuses a call of the other form before
  // the command runs.
  bool raw_body = false;
  // Runs the call once its permission and form were checked. Must answer it
  // exactly once, before returning or later; may throw (the shell answers the
  // error text).
  std::function<void(Call&)> run;
  // Empty: `run` runs on the main thread. Otherwise the command's work is slow
  // (large files, qpdf, fsync) and runs on a worker thread, so the windows go
  // on drawing and answering meanwhile; it then answers before it returns, and
  // the answer reaches the page from the main thread. Calls of commands that
  // share a lane run one at a time, in the order they came (two writes to one
  // file land in the order they were asked); state only one lane touches
  // needs no lock.
  std::string worker_lane;
};

// The refusal of a malformed argument, the one text every command gives:
// "invalid args `<name>` for command `<command>`: <reason>".
std::string invalid_args(std::string_view name, std::string_view command, std::string_view reason);

}  // namespace shell
