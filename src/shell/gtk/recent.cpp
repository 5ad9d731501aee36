// Recent files through GtkRecentManager, which keeps them in the user's
// recently-used.xbel (read by file managers and open dialogs).
#include <string>

#include "shell/gtk/backend.h"
#include "shell/gtk/handles.h"
#include "shell/recent_files.h"

namespace shell {

void add_recent_file(const std::string& path, std::string_view mime_type,
                     std::string_view program) {
  std::string filename;
  std::string error;
  if (!gtk::filename_from_utf8(path, filename, error)) return;
  gtk::OwnedString uri(g_filename_to_uri(filename.c_str(), nullptr, nullptr));
  if (!uri) return;
  const std::string mime(mime_type);
  const char* name = g_get_application_name();
  // The entry says which program used the file and how to start it with it,
  // so "Open With" lists can offer it again.
  const std::string exec = std::string(program) + " %f";
  GtkRecentData data{};
  data.display_name = nullptr;
  data.description = nullptr;
  data.mime_type = const_cast<char*>(mime.c_str());
  data.app_name = const_cast<char*>(name != nullptr ? name : "Velloria");
  data.app_exec = const_cast<char*>(exec.c_str());
  data.groups = nullptr;
  data.is_private = FALSE;
  gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri.get(), &data);
}

}  // namespace shell
