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
};

}  // namespace shell
