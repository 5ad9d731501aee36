// The scripts every page runs before its own: the bridge's page-side half and
// the facilities' additions to it, built with the page (page/shell/).
#include "shell/page_scripts.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "shell/bridge.h"

namespace shell {

namespace {

// A build that embedded no such script cannot run any page: stop at once.
std::string_view built(std::string_view file_name) {
  const std::optional<std::string_view> text = built_page_script(file_name);
  if (!text) {
    std::fprintf(stderr, "velloria: the page-start script %.*s was not built into the program\n",
                 static_cast<int>(file_name.size()), file_name.data());
    std::abort();
  }
  return *text;
}

// Strict mode for the script and a scope of its own, holding `prelude` too.
std::string wrap(std::string_view prelude, std::string_view body) {
  std::string out = "(() => {\n\"use strict\";\n";
  out += prelude;
  out += body;
  out += "})();\n";
  return out;
}

}  // namespace

std::string bridge_page_script(std::string_view endpoint) {
  const nlohmann::json config = {
      {"endpoint", std::string(endpoint)},
      {"commandHeader", std::string(kCommandHeader)},
      {"argsHeader", std::string(kArgsHeader)},
      {"lengthHeader", std::string(kLengthHeader)},
  };
  // ASCII-only JSON is a JavaScript literal whatever the endpoint holds.
  const std::string prelude = "const velloriaBridgeConfig = " +
                              config.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
                              ";\n";
  return wrap(prelude, built("bridge.js"));
}

std::string dialog_page_script() { return wrap("", built("dialog.js")); }

std::string opener_page_script() { return wrap("", built("opener.js")); }

}  // namespace shell
