// Which page calls a window may make. A pure check over a table fixed at build time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/call.h"

namespace shell {

struct Permission {
  std::string command;               // "plugin:<facility>|<operation>"
  std::vector<std::string> windows;  // window label patterns ("main")
  bool local_origin_only = true;     // only pages served from the app's own assets
  std::vector<std::string> scope;    // e.g. URL patterns for the opener; empty: none
};

struct PermissionTable {
  std::vector<Permission> entries;
  std::string app_origin;            // e.g. "velloria://localhost"
};

// nullopt when the call may proceed; otherwise the refusal text
// ("Command <name> not allowed by ACL"). Commands that do not begin with
// "plugin:" always pass (they go to the command handler).
std::optional<std::string> check_permission(const PermissionTable& table, std::string_view command,
                                            const CallOrigin& from);

// The matching entry for an allowed "plugin:" call, or nullptr.
const Permission* find_permission(const PermissionTable& table, std::string_view command,
                                  const CallOrigin& from);

}  // namespace shell
