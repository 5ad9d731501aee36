// The options of the open and save dialogs as the page sends them, and the
// file-name patterns their filters become. Platform-neutral.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::string default_path;  // UTF-8, as the page sent it
  std::string title;
};

// Parses {options: {multiple, filters, defaultPath, title}} (every key may be
// missing or null); on failure sets `error` to the argument error of
// `command` and returns false.
bool parse_file_options(std::string_view args, std::string_view command, FileDialogOptions& out,
                        std::string& error);

// "pdf" as a pattern that matches in any letter case: "*.[pP][dD][fF]"; "*"
// stays "*". Empty for an extension that cannot be written as a plain pattern
// (empty, or holding a wildcard, a bracket, a backslash or a slash).
std::string extension_pattern(std::string_view extension);

}  // namespace shell
