/*
 * Build-time data for the shell: the program's identity, its single window and the permission
 * table. permission_table puts the features' command grants first, then appends the dialog
 * facility's and the URL opener's default grants, both bound to the main window.
 */
#include "app/configuration.h"

#include <string>
#include <utility>

namespace velloria {

shell::Identity application_identity() {
  return shell::Identity{"Velloria", "com.kvarden.velloria", "velloria-tmp"};
}

shell::WindowDefinition main_window_definition() {
  shell::WindowDefinition window;
  // The label is kMainWindow, the same label that every grant in the permission table is bound to.
  window.label = std::string(kMainWindow);
  window.url = "index.html";
  window.title = "Velloria \u2014 PDF Editor";
  window.width = 1200;
  window.height = 850;
  window.resizable = true;
  window.visible = true;
  window.focus = true;
  window.zoom_hotkeys = false;
  window.drag_drop = true;
  window.guard_close = true;
  return window;
}

shell::PermissionTable permission_table(std::vector<shell::Permission> command_grants) {
  shell::PermissionTable table;
  table.app_origin = std::string(kAppOrigin);
  table.entries = std::move(command_grants);
  for (auto& grant : shell::dialog_default_permissions(kMainWindow))
    table.entries.push_back(std::move(grant));
  for (auto& grant : shell::opener_default_permissions(kMainWindow))
    table.entries.push_back(std::move(grant));
  return table;
}

}  // namespace velloria
