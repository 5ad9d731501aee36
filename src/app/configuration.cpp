#include "app/configuration.h"

#include <string>
#include <utility>

#include "fonts/commands.h"

namespace velloria {

shell::Identity application_identity() {
  return shell::Identity{"Velloria", "com.kvarden.velloria", "velloria-tmp"};
}

shell::WindowDefinition main_window_definition() {
  shell::WindowDefinition window;
  window.label = "main";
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

shell::PermissionTable permission_grants() {
  shell::PermissionTable table;
  table.app_origin = std::string(kAppOrigin);
  for (const char* command :
       {"read_file", "write_file", "take_hand_over", "open_document", "close_document",
        "pdf_inspect", "pdf_prepare", "pdf_finish", "journal_begin", "journal_write",
        "journal_picture_write", "journal_picture_read", "journal_remove", "journal_set_aside",
        "journal_release", "journal_start", "journal_settled", "answer_close"})
    table.entries.push_back(shell::grant(command, "main"));
  for (const std::string_view command : kFontCommandNames)
    table.entries.push_back(shell::grant(std::string(command), "main"));
  for (auto& grant : shell::dialog_default_permissions("main"))
    table.entries.push_back(std::move(grant));
  for (auto& grant : shell::opener_default_permissions("main"))
    table.entries.push_back(std::move(grant));
  return table;
}

}  // namespace velloria
