// Host events in the GTK backend: a script run in the page's own (main) world,
// where the bridge's page half lives.
#include "shell/events.h"

#include "shell/gtk/backend.h"
#include "shell/gtk/handles.h"

namespace shell {

namespace {

void on_delivered(GObject* view, GAsyncResult* result, gpointer) {
  GError* raw = nullptr;
  gtk::Owned<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw));
  gtk::OwnedError failure(raw);
  if (failure) g_warning("a host event did not reach the page: %s", failure->message);
}

}  // namespace

bool emit_event(std::string_view window_label, std::string_view name, std::string_view detail_json,
                std::string& error) {
  WebKitWebView* view = gtk::web_view_of(gtk::window_by_label(window_label));
  if (view == nullptr) {
    error = "no window labelled " + std::string(window_label);
    return false;
  }
  const std::optional<std::string> script = host_event_script(name, detail_json, error);
  if (!script) return false;
  webkit_web_view_evaluate_javascript(view, script->data(), static_cast<gssize>(script->size()),
                                      nullptr, nullptr, nullptr, on_delivered, nullptr);
  return true;
}

}  // namespace shell
