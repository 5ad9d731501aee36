// The page-to-host bridge, platform-neutral half: how a call is named on the
// wire, where it goes once it arrived, and the scripts the page runs first.
//
// Wire form: the page POSTs to <app origin>/__bridge with the JSON argument
// object as the body and the command name, percent-encoded
// (encodeURIComponent), in the "Velloria-Command" header. The answer is status
// 200 with the reply's content type and body, or status 400 whose JSON body is
// the error text. A command that takes raw bytes gets them as the body
// (Content-Type application/octet-stream) and its argument object as JSON,
// percent-encoded, in the "Velloria-Args" header.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/builder.h"
#include "shell/call.h"
#include "shell/permissions.h"

namespace shell {

inline constexpr std::string_view kBridgePath = "/__bridge";
inline constexpr std::string_view kCommandHeader = "Velloria-Command";
inline constexpr std::string_view kArgsHeader = "Velloria-Args";
inline constexpr int kFailureStatus = 400;

// Decodes "%XX" escapes exactly (every other byte stands for itself);
// nullopt for a malformed escape. "read_file%20" gives "read_file ".
std::optional<std::string> percent_decode(std::string_view text);

// Answers `call` exactly once (now or later): refuses it by the permission
// table, hands a "plugin:<facility>|<operation>" call to its facility and any
// other call to `handler`; a command nobody knows gets
// "Command <name> not found".
void route_call(const std::vector<Facility>& facilities, const CommandHandler& handler,
                const PermissionTable& permissions, Call& call);

// The refusal of a malformed argument: "invalid args `<name>` for command
// `<command>`: <reason>".
std::string invalid_args(std::string_view name, std::string_view command, std::string_view reason);

// The page-start script that installs window.__velloriaShell: invoke, posting
// to `endpoint`, and the host events' listen and deliver.
std::string bridge_page_script(std::string_view endpoint);

// The dialog facility's page-start script: alert/confirm become calls.
std::string dialog_page_script();

// The URL opener's page-start script: outward link clicks become open_url calls.
std::string opener_page_script();

}  // namespace shell
