#include "app/start_arguments.h"

#include <glib.h>

#include <memory>
#include <optional>
#include <utility>

namespace velloria {

namespace {

// The path of a "file://" URI on this machine, or nullopt (with `problem`) for
// one that names another host or is no valid file URI (GLib refuses escapes
// that are cut short, stand for NUL or "/", and a "#" in a file URI).
std::optional<std::string> path_of_file_uri(const std::string& uri, std::string& problem) {
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
  const std::unique_ptr<gchar, decltype(&g_free)> own_host(host, g_free);
  const std::unique_ptr<gchar, decltype(&g_free)> own_path(path, g_free);
  if (!path) {
    problem = "“" + uri + "” is not a valid file address";
    return std::nullopt;
  }
  if (host && g_ascii_strcasecmp(host, "localhost") != 0) {
    problem = "“" + uri + "” is not a file on this computer";
    return std::nullopt;
  }
  return std::string(path);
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
