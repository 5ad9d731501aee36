#include "shell/bridge.h"

#include <exception>

namespace shell {

namespace {

constexpr std::string_view kFacilityPrefix = "plugin:";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string not_found(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not found";
  return text;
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

}  // namespace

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

std::string invalid_args(std::string_view name, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text += name;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

void route_call(const std::vector<Facility>& facilities, const CommandHandler& handler,
                const PermissionTable& permissions, Call& call) {
  if (auto refusal = check_permission(permissions, call.command, call.from)) {
    call.respond(Reply::error(*refusal));
    return;
  }
  // Handlers run inside C callbacks of the event loop: nothing may escape.
  try {
    if (std::string_view(call.command).substr(0, kFacilityPrefix.size()) == kFacilityPrefix) {
      if (const Permission* grant = find_permission(permissions, call.command, call.from))
        call.scope = grant->scope;
      if (to_facility(facilities, call)) return;
    } else if (handler && handler(call)) {
      return;
    }
    call.respond(Reply::error(not_found(call.command)));
  } catch (const std::exception& ex) {
    call.respond(Reply::error(ex.what()));
  } catch (...) {
    call.respond(Reply::error("The host failed to answer " + call.command));
  }
}

}  // namespace shell
