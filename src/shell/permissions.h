// Which page calls a window may make. A pure check over a table fixed at build time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/call.h"

namespace shell {

struct Permission {
  std::string command;               // "read_file", "plugin:<facility>|<operation>"
  std::vector<std::string> windows;  // window label patterns ("main")
  bool local_origin_only = true;     // only pages served from the app's own assets
  std::vector<std::string> scope;    // e.g. URL patterns for the opener; empty: none
};

struct PermissionTable {
  std::vector<Permission> entries;
  std::string app_origin;  // e.g. "velloria://localhost"
};

// nullopt when the call may proceed; otherwise the refusal text
// ("Command <name> not allowed by ACL"). Every command needs an entry, host
// commands and facility calls alike.
std::optional<std::string> check_permission(const PermissionTable& table, std::string_view command,
                                            const CallOrigin& from);

// The matching entry for an allowed call, or nullptr.
const Permission* find_permission(const PermissionTable& table, std::string_view command,
                                  const CallOrigin& from);

// Whether `text` matches `pattern`, in which "*" stands for any run of bytes
// (possibly empty) and every other byte for itself.
bool glob_match(std::string_view pattern, std::string_view text);

// Whether a facility may act on `value` under a grant's scope: an empty scope
// admits nothing.
bool scope_allows(const std::vector<std::string>& scope, std::string_view value);

// The grant of `command` to the windows matching `window`, for pages of the
// app's own origin only.
Permission grant(std::string command, std::string_view window, std::vector<std::string> scope = {});

// The default grants of the dialog facility ("plugin:dialog|open", "|save",
// "|message") and of the URL opener ("plugin:opener|open_url" with its URL
// patterns, "|reveal_item_in_dir"), bound to the windows matching `window`.
std::vector<Permission> dialog_default_permissions(std::string_view window);
std::vector<Permission> opener_default_permissions(std::string_view window);

}  // namespace shell
