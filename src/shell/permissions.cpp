/*
 * Decides whether a page call may run by scanning the permission table in order: the first entry
 * whose command matches exactly, one of whose window patterns matches the caller's label, and
 * whose origin rule holds is the one used. Patterns go through glob_match, which knows only '*'.
 * scope_allows applies the same matching to the values a facility acts on. The refusal text and
 * the default dialog and opener grants are built here too.
 */
#include "shell/permissions.h"

namespace shell {

namespace {

bool window_matches(const Permission& entry, std::string_view label) {
  for (const std::string& pattern : entry.windows) {
    if (glob_match(pattern, label)) return true;
  }
  return false;
}

}  // namespace

// Always one window pattern and local_origin_only set, so a granted command also needs the app's
// own origin.
Permission grant(std::string command, std::string_view window, std::vector<std::string> scope) {
  return Permission{std::move(command), {std::string(window)}, true, std::move(scope)};
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point: linear in practice and no
  // recursion, whatever the page sends.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  // Example: "a*c" against "abbc": after "a" the star records resume 1; "c" fails against each
  // "b", each failure retrying one byte further, until it meets the last byte and both ends are
  // reached.
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool scope_allows(const std::vector<std::string>& scope, std::string_view value) {
  for (const std::string& pattern : scope) {
    if (glob_match(pattern, value)) return true;
  }
  return false;
}

const Permission* find_permission(const PermissionTable& table, std::string_view command,
                                  const CallOrigin& from) {
  for (const Permission& entry : table.entries) {
    if (entry.command != command) continue;
    if (!window_matches(entry, from.window_label)) continue;
    // The origin is the one of the page the web view shows, so a page from
    // anywhere else never gets a command, whatever it claims.
    if (entry.local_origin_only && (table.app_origin.empty() || from.origin != table.app_origin))
      continue;
    return &entry;
  }
  return nullptr;
}

std::optional<std::string> check_permission(const PermissionTable& table, std::string_view command,
                                            const CallOrigin& from) {
  if (find_permission(table, command, from) != nullptr) return std::nullopt;
  std::string refusal = "Command ";
  refusal += command;
  refusal += " not allowed by ACL";
  return refusal;
}

std::vector<Permission> dialog_default_permissions(std::string_view window) {
  return {
      grant("plugin:dialog|open", window),
      grant("plugin:dialog|save", window),
      grant("plugin:dialog|message", window),
      grant("plugin:dialog|ask", window),
  };
}

std::vector<Permission> opener_default_permissions(std::string_view window) {
  return {
      grant("plugin:opener|open_url", window, {"mailto:*", "tel:*", "http://*", "https://*"}),
      grant("plugin:opener|reveal_item_in_dir", window),
  };
}

}  // namespace shell
