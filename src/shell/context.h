// The build-time description of the application, handed to the shell at start-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/assets.h"
#include "shell/permissions.h"

namespace shell {

struct Identity {
  std::string product_name;  // "Velloria"
  std::string identifier;    // "com.kvarden.velloria"
  std::string package_name;  // "velloria-tmp"
};

struct WindowDefinition {
  std::string label;  // "main"
  std::string url;    // page entry, "index.html"
  std::string title;
  double width = 800;  // logical pixels of content
  double height = 600;
  bool resizable = true;
  bool visible = true;
  bool focus = true;
  bool zoom_hotkeys = false;  // Ctrl +/-/wheel never zooms
  bool drag_drop = true;
  // Closing asks the page first, which may hold unsaved work ("close-requested",
  // answered through "answer_close"; see close_guard.h).
  bool guard_close = false;
};

struct Icon {
  std::string_view png;  // a PNG picture; the bytes outlive the application
};

struct ApplicationContext {
  Identity identity;
  std::vector<WindowDefinition> windows;
  AssetTable assets;
  PermissionTable permissions;
  Icon window_icon;
  // Files the program was started with, as absolute paths, for the handler of
  // handed-over files (see ApplicationBuilder::on_files_handed_over).
  std::vector<std::string> start_files;
  // One program per user: a second start hands its files (or nothing) to the
  // running one and ends. A test build may run several side by side.
  bool unique = true;
};

}  // namespace shell
