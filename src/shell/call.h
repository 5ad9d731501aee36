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
  CallOrigin from;
  Responder respond;
  // For a facility call: the scope of the grant that admitted it (e.g. the
  // URL patterns of the opener); the facility enforces it.
  std::vector<std::string> scope;
};

// Handles calls not addressed to a facility. Returns false when it does not
// know the command (the shell then answers "Command <name> not found"); when it
// returns true it has answered the call before returning.
using CommandHandler = std::function<bool(Call&)>;

}  // namespace shell
