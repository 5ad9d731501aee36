// The top-level window and its web view: size, title, icon, and the guards that
// keep the page in place (navigation, drops, zoom).
#include <cmath>

#include "shell/events.h"
#include "shell/graphics.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/handles.h"
#include "shell/page_restarts.h"

namespace shell::gtk {

namespace {

constexpr const char* kLabelKey = "velloria-window-label";
constexpr const char* kViewKey = "velloria-web-view";

void delete_string(gpointer data, GClosure*) { delete static_cast<std::string*>(data); }

bool same_origin(const char* uri, const std::string& app_origin) {
  return uri != nullptr && origin_of(uri) == app_origin;
}

// Only the app's own pages may load in the view: a link, a script or a file
// dropped somewhere that still reaches WebKit never replaces the page.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto& app_origin = *static_cast<const std::string*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      if (same_origin(webkit_uri_request_get_uri(request), app_origin)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // Nothing is ever downloaded.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// A refused navigation is not an error worth an error page.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*,
                        gpointer data) {
  const auto& app_origin = *static_cast<const std::string*>(data);
  return same_origin(failing_uri, app_origin) ? FALSE : TRUE;
}

// A touchpad pinch would magnify the whole view (WebKit's own gesture), toolbar
// and all: the page zooms its pages instead. The pinch never reaches WebKit's
// gesture (which runs after this handler); the page gets its phase, its scale
// since it began, and where it is, in the view's pixels (= CSS px at zoom 1).
gboolean on_view_event(GtkWidget* widget, GdkEvent* event, gpointer) {
  if (event->type != GDK_TOUCHPAD_PINCH) return FALSE;
  const GdkEventTouchpadPinch& pinch = event->touchpad_pinch;
  const char* phase = nullptr;
  switch (pinch.phase) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN:
      phase = "begin";
      break;
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE:
      phase = "update";
      break;
    default:
      phase = "end";
      break;
  }
  std::string error;
  const std::string label = window_label_of(WEBKIT_WEB_VIEW(widget));
  if (!emit_event(label, "pinch-zoomed", pinch_detail_json(phase, pinch.scale, pinch.x, pinch.y),
                  error))
    g_warning("a pinch did not reach the page: %s", error.c_str());
  return TRUE;
}

// Whatever else might change it (a pinch, a default binding), the zoom stays 1.
void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// A crashed page (or one WebKit ended for using too much memory) would leave
// an empty window: start the page afresh instead, counted, so the new page
// knows to put the user's work back. The host lets go of what it held for the
// dead page before the new one can ask for anything. Ending it on purpose, as
// closing the window does, is no crash.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const std::string label = window_label_of(view);
  note_page_crash(label);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(toplevel)) close_page_restarted(GTK_WINDOW(toplevel));
  const auto* restarted = static_cast<const ApplicationBuilder::PageHandler*>(data);
  if (restarted != nullptr && *restarted) (*restarted)(label);
  webkit_web_view_reload(view);
}

// Before GTK destroys the view: end its web process now, so no WebKit child
// outlives the window.
void on_window_destroy(GtkWidget* window, gpointer) {
  if (WebKitWebView* view = web_view_of(GTK_WINDOW(window)))
    webkit_web_view_terminate_web_process(view);
}

int logical_pixels(double value) {
  return static_cast<int>(std::lround(std::isfinite(value) && value > 0 ? value : 1.0));
}

}  // namespace

std::string origin_of(const char* uri) {
  if (uri == nullptr) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return {};
  std::string origin;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  if (scheme != nullptr && host != nullptr && *host != '\0') {
    origin = std::string(scheme) + "://" + host;
    if (g_uri_get_port(parsed) > 0) origin += ":" + std::to_string(g_uri_get_port(parsed));
  }
  g_uri_unref(parsed);
  return origin;
}

// The page lays text out with the font's own glyph advances, as the files it
// writes do; a hinted font rounds every advance to whole pixels, and a line
// on screen then drifts from its saved copy by a pixel or so per word. The
// web view takes its hinting from these settings, which a program's own
// values override for the program alone (its native dialogs included).
void use_unhinted_text() {
  GtkSettings* gtk = gtk_settings_get_default();
  if (gtk == nullptr) return;
  g_object_set(gtk, "gtk-xft-hinting", 0, "gtk-xft-hintstyle", "hintnone", nullptr);
}

GtkWindow* create_window(const WindowDefinition& definition, const Icon& icon,
                         const std::string& app_origin, WebKitWebContext* context,
                         WebKitUserContentManager* scripts,
                         const ApplicationBuilder::PageHandler* restarted, std::string& error) {
  Owned<GdkPixbuf> pixbuf = decode_icon(icon, error);
  if (!pixbuf) return nullptr;

  Owned<WebKitSettings> settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), FALSE);
  // Without a graphics processor, compositing runs through a software OpenGL
  // rasterizer: drawing pages then takes about twice as long and a third more
  // memory than drawing them without it.
  if (!has_render_node("/dev/dri")) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  use_unhinted_text();
  GtkWidget* window_widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window_widget == nullptr) {
    error = "the window could not be created";
    return nullptr;
  }
  // The view is floating until the window takes it.
  GtkWidget* view_widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                              scripts, "settings", settings.get(), nullptr));
  if (view_widget == nullptr) {
    gtk_widget_destroy(window_widget);
    error = "the web view could not be created";
    return nullptr;
  }
  GtkWindow* window = GTK_WINDOW(window_widget);
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);

  gtk_window_set_title(window, definition.title.c_str());
  gtk_window_set_default_size(window, logical_pixels(definition.width),
                              logical_pixels(definition.height));
  gtk_window_set_resizable(window, definition.resizable ? TRUE : FALSE);
  gtk_window_set_icon(window, pixbuf.get());
  gtk_window_set_focus_on_map(window, definition.focus ? TRUE : FALSE);
  gtk_container_add(GTK_CONTAINER(window), view_widget);

  g_object_set_data_full(G_OBJECT(window), kLabelKey, g_strdup(definition.label.c_str()), g_free);
  g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(definition.label.c_str()), g_free);
  g_object_set_data(G_OBJECT(window), kViewKey, view);

  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy),
                        new std::string(app_origin), delete_string, GConnectFlags(0));
  g_signal_connect_data(view, "load-failed", G_CALLBACK(on_load_failed),
                        new std::string(app_origin), delete_string, GConnectFlags(0));
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   const_cast<ApplicationBuilder::PageHandler*>(restarted));
  if (!definition.zoom_hotkeys) {
    // Ctrl with +, - or 0 and Ctrl with the wheel reach the page, which zooms
    // its pages (WebKitGTK itself binds neither); the view's own zoom stays 1.
    g_signal_connect(view, "event", G_CALLBACK(on_view_event), nullptr);
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
  }
  // Nothing from outside the page may be dropped into it (files, text, links,
  // not even into a text being edited): the view is no drop site at all. The
  // window may take files dropped over it instead (drop_target.cpp), and the
  // host decides what they are.
  gtk_drag_dest_unset(view_widget);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), nullptr);
  if (definition.guard_close) guard_close(window, definition.label);

  std::string url = app_origin + "/" + definition.url;
  webkit_web_view_load_uri(view, url.c_str());
  if (definition.visible) {
    gtk_widget_show_all(window_widget);
    if (definition.focus) {
      gtk_widget_grab_focus(view_widget);
      gtk_window_present(window);
    }
  }
  return window;
}

std::string window_label_of(WebKitWebView* view) {
  if (view == nullptr) return {};
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey));
  return label ? label : "";
}

GtkWindow* window_by_label(std::string_view label) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    const auto* own = static_cast<const char*>(g_object_get_data(G_OBJECT(item->data), kLabelKey));
    if (own != nullptr && label == own) {
      found = GTK_WINDOW(item->data);
      break;
    }
  }
  g_list_free(toplevels);
  return found;
}

WebKitWebView* web_view_of(GtkWindow* window) {
  if (window == nullptr) return nullptr;
  return static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), kViewKey));
}

}  // namespace shell::gtk
