/*
 * Builds the page's Content-Security-Policy header from a generated source text, and the WebKit
 * content rules that confine loads to the app's scheme. The header is built once, on first use,
 * and kept in a function-local static.
 */
#include "shell/content_policy.h"

#include <nlohmann/json.hpp>

#include "content_policy_source.h"

namespace shell {

namespace {

std::string_view trim(std::string_view text) {
  const std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  // All-blank text gives an empty view, which the caller skips like an empty line.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// A URL filter matching `text` literally at the start of a URL.
std::string starts_with_literally(std::string_view text) {
  std::string pattern = "^";
  for (const char c : text) {
    // Each regex metacharacter gets a backslash, so "blob:x." gives "^blob:x\." and the dot
    // matches only itself.
    if (std::string_view(".*+?^$()[]{}|\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

}  // namespace

std::string_view content_policy_source() { return generated::kContentPolicySource; }

std::string content_policy_header(std::string_view source) {
  std::string header;
  while (!source.empty()) {
    const std::size_t end = source.find('\n');
    const std::string_view line = trim(source.substr(0, end));
    // Without a newline the rest is the last line and the loop ends after it; with one, the next
    // slice starts past it.
    source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
    // For example "default-src 'self'\n# note\n  img-src data:  \n" gives "default-src 'self';
    // img-src data:".
    if (line.empty() || line.front() == '#') continue;
    if (!header.empty()) header += "; ";
    header += line;
  }
  return header;
}

const std::string& content_security_policy() {
  static const std::string header = content_policy_header(content_policy_source());
  return header;
}

std::string request_filter_rules(std::string_view scheme) {
  // own keeps the colon, so a scheme that merely begins with the same letters is not let through.
  const std::string own = std::string(scheme) + ":";
  auto rule = [](const std::string& filter, const char* action) {
    return nlohmann::json{{"trigger", {{"url-filter", filter}}}, {"action", {{"type", action}}}};
  };
  // Later rules win: block everything, then let the app's own loads through.
  nlohmann::json rules = nlohmann::json::array({
      rule(".*", "block"),
      rule(starts_with_literally(own), "ignore-previous-rules"),
      rule(starts_with_literally("blob:" + own), "ignore-previous-rules"),
      rule("^data:", "ignore-previous-rules"),
  });
  return rules.dump();
}

}  // namespace shell
