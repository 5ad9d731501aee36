// What the page may load: the Content-Security-Policy its assets are served
// with, and the rules that keep the web view from requesting anything outside
// the app's own scheme.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The policy's source text: one directive a line, "#" lines are notes.
std::string_view content_policy_source();

// Turns a policy source into a header value: the directives of its non-empty,
// non-note lines, trimmed and joined with "; ".
std::string content_policy_header(std::string_view source);

// The header value every page asset is served with.
const std::string& content_security_policy();

// WebKit content rules (JSON) that block every load except those of `scheme`
// itself, blob: URLs made by its pages, and data: URLs.
std::string request_filter_rules(std::string_view scheme);

}  // namespace shell
