// The window as the drop site for files. The web view is no drop site at all
// (WebKit would hand the drop to the page, or load a dropped link), so GTK
// offers every drop over it to the window, which takes only file lists and
// passes the local files on; the host then decides what each file is.
#include <string>
#include <vector>

#include "shell/gtk/backend.h"
#include "shell/gtk/handles.h"

namespace shell::gtk {

namespace {

struct DropSite {
  WebKitWebView* view;  // borrowed: lives as long as the window
  const ApplicationBuilder::DropHandler* handler;
};

void delete_site(gpointer data, GClosure*) { delete static_cast<DropSite*>(data); }

// A file list offered for copying; nothing else (plain text, a move only).
GdkAtom wanted_target(GtkWidget* widget, GdkDragContext* context) {
  if ((gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) == 0) return GDK_NONE;
  return gtk_drag_dest_find_target(widget, context, nullptr);
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                        gpointer) {
  if (wanted_target(widget, context) == GDK_NONE) {
    gdk_drag_status(context, GdkDragAction(0), time);
    return FALSE;
  }
  // A copy: the dragged file stays where it is, whatever the source offers.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                      gpointer) {
  const GdkAtom target = wanted_target(widget, context);
  if (target == GDK_NONE) return FALSE;
  gtk_drag_get_data(widget, context, target, time);
  return TRUE;
}

// The local files among dropped URIs; links and remote files are left out.
std::vector<std::string> local_paths(gchar** uris) {
  std::vector<std::string> paths;
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    OwnedString path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (!path) continue;
    std::string text;
    std::string error;
    // The page gets paths as UTF-8; one that cannot be written so is skipped
    // like any other file the program cannot take.
    if (!filename_to_utf8(path.get(), text, error)) continue;
    paths.push_back(std::move(text));
  }
  return paths;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                           GtkSelectionData* data, guint, guint time, gpointer user) {
  const auto* site = static_cast<const DropSite*>(user);
  gchar** uris = data != nullptr ? gtk_selection_data_get_uris(data) : nullptr;
  const std::vector<std::string> paths = local_paths(uris);
  g_strfreev(uris);
  gtk_drag_finish(context, paths.empty() ? FALSE : TRUE, FALSE, time);
  if (paths.empty()) return;
  gint view_x = x;
  gint view_y = y;
  GtkWidget* view = GTK_WIDGET(site->view);
  if (!gtk_widget_translate_coordinates(widget, view, x, y, &view_x, &view_y)) return;
  // The view's zoom stays 1, so its widget pixels are the page's CSS pixels.
  (*site->handler)(window_label_of(site->view), paths, view_x, view_y);
}

}  // namespace

void accept_file_drops(GtkWindow* window, WebKitWebView* view,
                       const ApplicationBuilder::DropHandler* handler) {
  if (window == nullptr || view == nullptr || handler == nullptr || !*handler) return;
  GtkWidget* widget = GTK_WIDGET(window);
  // No default behaviour: the handlers below choose what is taken.
  gtk_drag_dest_set(widget, GtkDestDefaults(0), nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_dest_add_uri_targets(widget);
  g_signal_connect(widget, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect_data(widget, "drag-data-received", G_CALLBACK(on_drag_data_received),
                        new DropSite{view, handler}, delete_site, GConnectFlags(0));
}

}  // namespace shell::gtk
