// Recent files through GtkRecentManager, which keeps them in the user's
// recently-used.xbel (read by file managers and open dialogs).
#include <string>

#include "shell/gtk/backend.h"
#include "shell/gtk/handles.h"
#include "shell/recent_files.h"

namespace shell {
namespace {

struct RecentEntry {
  std::string path;
  std::string mime_type;
  std::string program;
};

// On the main thread: GtkRecentManager belongs to it.
gboolean add_entry(gpointer data) {
  const auto& entry = *static_cast<RecentEntry*>(data);
  std::string filename;
  std::string error;
  if (!gtk::filename_from_utf8(entry.path, filename, error)) return G_SOURCE_REMOVE;
  gtk::OwnedString uri(g_filename_to_uri(filename.c_str(), nullptr, nullptr));
  if (!uri) return G_SOURCE_REMOVE;
  const char* name = g_get_application_name();
  // The entry says which program used the file and how to start it with it,
  // so "Open With" lists can offer it again.
  const std::string exec = entry.program + " %f";
  GtkRecentData data_of_entry{};
  data_of_entry.display_name = nullptr;
  data_of_entry.description = nullptr;
  data_of_entry.mime_type = const_cast<char*>(entry.mime_type.c_str());
  data_of_entry.app_name = const_cast<char*>(name != nullptr ? name : "Velloria");
  data_of_entry.app_exec = const_cast<char*>(exec.c_str());
  data_of_entry.groups = nullptr;
  data_of_entry.is_private = FALSE;
  gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri.get(), &data_of_entry);
  return G_SOURCE_REMOVE;
}

}  // namespace

void add_recent_file(const std::string& path, std::string_view mime_type,
                     std::string_view program) {
  g_idle_add_full(G_PRIORITY_DEFAULT, add_entry,
                  new RecentEntry{path, std::string(mime_type), std::string(program)},
                  [](gpointer data) { delete static_cast<RecentEntry*>(data); });
}

}  // namespace shell
