#include "shell/events.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace shell {

namespace {

// ASCII-only JSON: a JavaScript literal whatever the text holds.
std::string literal(const nlohmann::json& value) {
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<std::string> host_event_script(std::string_view name, std::string_view detail_json,
                                             std::string& error) {
  if (name.empty()) {
    error = "a host event needs a name";
    return std::nullopt;
  }
  const nlohmann::json detail = nlohmann::json::parse(detail_json, nullptr, false);
  if (detail.is_discarded()) {
    error = "the detail of host event " + std::string(name) + " is not JSON text";
    return std::nullopt;
  }
  // The detail travels as text and the page parses it, so what a listener
  // gets never depends on how a literal would be read as code.
  return "(() => {\n\"use strict\";\nconst shell = window.__velloriaShell;\n"
         "if (shell) shell.deliver(" +
         literal(std::string(name)) + ", " + literal(literal(detail)) + ");\n})();\n";
}

std::string pinch_detail_json(std::string_view phase, double scale, double x, double y) {
  // A scale GTK could not measure is no zoom at all.
  const double usable = std::isfinite(scale) && scale > 0 ? scale : 1.0;
  return nlohmann::json{{"phase", phase},
                        {"scale", usable},
                        {"x", std::isfinite(x) ? x : 0.0},
                        {"y", std::isfinite(y) ? y : 0.0}}
      .dump();
}

}  // namespace shell
