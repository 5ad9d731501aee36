#include "app/start_arguments.h"

#include <optional>
#include <utility>

namespace velloria {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a "file://" URI on this machine, or nullopt (with `problem`) for
// one that names another host or is badly escaped.
std::optional<std::string> path_of_file_uri(std::string_view uri, std::string& problem) {
  std::string_view rest = uri.substr(7);  // after "file://"
  const std::size_t slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  if (slash == std::string_view::npos || (!host.empty() && host != "localhost")) {
    problem = "“" + std::string(uri) + "” is not a file on this computer";
    return std::nullopt;
  }
  rest = rest.substr(slash);
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    const int high = i + 2 < rest.size() ? hex_value(rest[i + 1]) : -1;
    const int low = i + 2 < rest.size() ? hex_value(rest[i + 2]) : -1;
    if (high < 0 || low < 0 || (high == 0 && low == 0)) {
      problem = "“" + std::string(uri) + "” is not a valid file address";
      return std::nullopt;
    }
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

}  // namespace

StartArguments parse_start_arguments(const std::vector<std::string>& args, std::string_view cwd) {
  StartArguments out;
  bool options_ended = false;
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    if (!options_ended && arg[0] == '-') {
      out.problem = "unknown option “" + arg +
                    "” (to open a file whose name starts with “-”, put “--” before it)";
      out.files.clear();
      return out;
    }
    if (arg.rfind("file://", 0) == 0) {
      std::optional<std::string> path = path_of_file_uri(arg, out.problem);
      if (!path) {
        out.files.clear();
        return out;
      }
      out.files.push_back(std::move(*path));
    } else if (arg[0] == '/') {
      out.files.push_back(arg);
    } else {
      std::string joined(cwd);
      if (joined.empty() || joined.back() != '/') joined += '/';
      out.files.push_back(joined + arg);
    }
  }
  return out;
}

}  // namespace velloria
