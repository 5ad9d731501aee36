// The page-to-host bridge, platform-neutral half: how a call is named on the
// wire, where it goes once it arrived, and the scripts the page runs first.
//
// Wire form: the page POSTs to <app origin>/__bridge with the command name,
// percent-encoded (encodeURIComponent), in the "Velloria-Command" header, and
// either
//   - "Content-Type: application/json" and the JSON argument object as the body, or
//   - "Content-Type: application/octet-stream", the command's bytes as the body
//     and the argument object as percent-encoded JSON in "Velloria-Args"
//     (absent: {}), for commands that take a raw body.
// Either way "Velloria-Length" tells the body's length in bytes (a page may not
// set Content-Length, and WebKit's body stream cannot tell it), so the host
// reads the body into one buffer of that size.
// The answer is status 200 with the reply's content type and body, or status
// 400 whose JSON body is the error text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/builder.h"
#include "shell/call.h"
#include "shell/permissions.h"
#include "shell/workers.h"

namespace shell {

inline constexpr std::string_view kBridgePath = "/__bridge";
inline constexpr std::string_view kCommandHeader = "Velloria-Command";
inline constexpr std::string_view kArgsHeader = "Velloria-Args";
inline constexpr std::string_view kLengthHeader = "Velloria-Length";
// No page makes a body larger: WebKit's byte arrays stop at 4 GiB.
inline constexpr std::size_t kLargestLengthHint = std::size_t{1} << 32;
inline constexpr std::string_view kRawBodyType = "application/octet-stream";
inline constexpr int kFailureStatus = 400;

// Decodes "%XX" escapes exactly (every other byte stands for itself);
// nullopt for a malformed escape. "read_file%20" gives "read_file ".
std::optional<std::string> percent_decode(std::string_view text);

// The body length a Velloria-Length value tells: only room to reserve, as the
// page's word is no promise. 0 for an absent value, one that is not a plain
// decimal number, or one above kLargestLengthHint.
std::size_t length_hint(const char* value);

// The headers of one bridge request as the transport read them; nullptr for
// a header the request lacks.
struct RequestHeaders {
  const char* command = nullptr;       // Velloria-Command
  const char* content_type = nullptr;  // Content-Type
  const char* args = nullptr;          // Velloria-Args
};

// A request turned into what a Call carries.
struct DecodedRequest {
  std::string command;
  std::string args;  // JSON text of the argument object
  bool raw_body = false;
};

// Decodes a request from its headers and its whole `body`. A JSON call's
// arguments are its body, moved into `out.args` ("{}" when empty); a raw
// call's are the percent-decoded Velloria-Args (absent: "{}"), which must be
// one JSON object, and `body` stays the command's bytes. Returns the refusal
// text, or nullopt.
std::optional<std::string> decode_request(const RequestHeaders& headers, std::string& body,
                                          DecodedRequest& out);

// Answers `call` exactly once (now or later). An unknown name gets "Command
// <name> not found"; a call its window and origin are not granted gets
// "Command <name> not allowed by ACL"; a call of the wrong form gets "Command
// <name> does not take a raw body" or "... needs a raw body". Only then does a
// "plugin:<facility>|<operation>" call reach its facility and any other call
// its command: on a worker of `workers` when the command names a lane (the
// call is then moved away and answered later, on the main thread), else at
// once. Without `workers` every command runs at once. A second answer never
// reaches the page, and a call its handler dropped unanswered gets "The host
// dropped the call <name>"; both are told on stderr.
void route_call(const std::vector<Facility>& facilities, const std::vector<Command>& commands,
                const PermissionTable& permissions, Call& call, Workers* workers = nullptr);

// The page-start script that installs window.__velloriaShell: invoke, posting
// to `endpoint`, and the host events' listen and deliver.
std::string bridge_page_script(std::string_view endpoint);

// The dialog facility's page-start script: alert/confirm become calls.
std::string dialog_page_script();

// The URL opener's page-start script: outward link clicks become open_url calls.
std::string opener_page_script();

}  // namespace shell
