/*
 * Reads the file-dialog options a page sends, and turns filter extensions into case-insensitive
 * glob patterns. parse_file_options fills only the fields that are present and not null, leaving
 * what out already held otherwise. It refuses the first field of the wrong type with the shared
 * invalid_args text.
 */
#include "shell/file_filters.h"

#include <nlohmann/json.hpp>

#include "shell/call.h"

namespace shell {

using nlohmann::json;

bool parse_file_options(std::string_view args, std::string_view command, FileDialogOptions& out,
                        std::string& error) {
  const json root = json::parse(args, nullptr, false);
  auto refuse = [&](std::string_view reason) {
    error = invalid_args("options", command, reason);
    return false;
  };
  if (!root.is_object()) return refuse("the arguments are not a JSON object");
  const auto options = root.find("options");
  // A missing or null options object is no error: out keeps what it held.
  if (options == root.end() || options->is_null()) return true;
  if (!options->is_object()) return refuse("expected an object");

  if (auto it = options->find("multiple"); it != options->end() && !it->is_null()) {
    if (!it->is_boolean()) return refuse("`multiple` must be true or false");
    out.multiple = it->get<bool>();
  }
  if (auto it = options->find("defaultPath"); it != options->end() && !it->is_null()) {
    if (!it->is_string()) return refuse("`defaultPath` must be a string");
    out.default_path = it->get<std::string>();
  }
  if (auto it = options->find("title"); it != options->end() && !it->is_null()) {
    if (!it->is_string()) return refuse("`title` must be a string");
    out.title = it->get<std::string>();
  }
  if (auto it = options->find("filters"); it != options->end() && !it->is_null()) {
    if (!it->is_array()) return refuse("`filters` must be a list");
    for (const json& item : *it) {
      // Refusal comes at the first bad filter or extension; filters already pushed stay in out.
      if (!item.is_object() || !item.contains("name") || !item["name"].is_string() ||
          !item.contains("extensions") || !item["extensions"].is_array())
        return refuse("each filter needs a `name` text and an `extensions` list");
      FileFilter filter;
      filter.name = item["name"].get<std::string>();
      for (const json& ext : item["extensions"]) {
        if (!ext.is_string()) return refuse("filter extensions must be texts");
        filter.extensions.push_back(ext.get<std::string>());
      }
      out.filters.push_back(std::move(filter));
    }
  }
  return true;
}

std::string extension_pattern(std::string_view extension) {
  // A lone "*" stays a match-all pattern rather than becoming "*.*".
  if (extension == "*") return "*";
  if (extension.empty()) return {};
  std::string pattern = "*.";
  for (const char c : extension) {
    // Glob metacharacters and a slash give an empty pattern instead of an escaped one.
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\' || c == '/') return {};
    // ASCII letters only: a byte of a UTF-8 sequence is never case-folded.
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      pattern += '[';
      // Each letter becomes a bracket of both cases, lower first: "Pdf" gives "*.[pP][dD][fF]";
      // digits and dots stay as they are, so "mp4" gives "*.[mM][pP]4".
      pattern += lower ? c : static_cast<char>(c - 'A' + 'a');
      pattern += upper ? c : static_cast<char>(c - 'a' + 'A');
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

}  // namespace shell
