// The application object of the GTK backend: GTK start-up, one program per
// user (a GtkApplication), the web context with the app's scheme and
// page-start scripts, the windows and the event loop.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "shell/bridge.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/handles.h"
#include "shell/origin.h"

namespace shell::gtk {

namespace {

constexpr gint64 kHelperGrace = 2 * G_USEC_PER_SEC;

std::vector<std::string> paths_of(GFile** files, gint count) {
  std::vector<std::string> paths;
  for (gint i = 0; i < count; ++i) {
    // A file with no local path (a remote location) is handed on as its URI:
    // the page then says it cannot be read, as for any file it cannot reach.
    gchar* path = g_file_get_path(files[i]);
    OwnedString owned(path != nullptr ? path : g_file_get_uri(files[i]));
    paths.emplace_back(owned.get());
  }
  return paths;
}

// Another start of the program already runs: it gets the files (or is asked
// to come forward), and this start ends.
class ForwardingApplication final : public Application {
 public:
  ForwardingApplication(Owned<GtkApplication> app, std::vector<std::string> files)
      : app_(std::move(app)), files_(std::move(files)) {}

  bool forwards() const override { return true; }

  // GApplication sends the files (or, without any, the wish to come forward)
  // to the running program, waits until the message is out and lets go of the
  // bus name properly.
  int run() override {
    std::vector<char*> argv;
    std::string name = g_get_prgname() != nullptr ? g_get_prgname() : "velloria";
    std::string end_of_options = "--";
    argv.push_back(name.data());
    if (!files_.empty()) argv.push_back(end_of_options.data());
    for (std::string& path : files_) argv.push_back(path.data());
    argv.push_back(nullptr);
    return g_application_run(G_APPLICATION(app_.get()), static_cast<int>(argv.size() - 1),
                             argv.data());
  }

 private:
  Owned<GtkApplication> app_;
  std::vector<std::string> files_;
};

class GtkShellApplication final : public Application {
 public:
  GtkShellApplication(std::unique_ptr<ShellState> state, Owned<GtkApplication> app)
      : state_(std::move(state)), app_(std::move(app)) {}

  ~GtkShellApplication() override {
    // Views first (they hold the context), then the context that calls into state_.
    const std::vector<GtkWindow*> open = std::move(windows_);
    windows_.clear();
    for (GtkWindow* window : open) gtk_widget_destroy(GTK_WIDGET(window));
    scripts_.reset();
    context_.reset();
  }

  bool start(std::string& error) {
    context_ = adopt(webkit_web_context_new());
    confine_web_processes(context_.get());
    // One page, no browsing history worth caching.
    webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_app_scheme(context_.get(), state_.get());

    scripts_ = adopt(webkit_user_content_manager_new());
    std::string filter_error;
    if (!install_request_filter(scripts_.get(), state_->scheme, filter_error)) {
      // The content policy still refuses other origins; the page works.
      std::fprintf(stderr, "%s: the request filter is missing: %s\n", g_get_prgname(),
                   filter_error.c_str());
    }
    const std::string origin = state_->context.permissions.app_origin;
    add_script(bridge_page_script(origin + std::string(kBridgePath)));
    for (const Facility& facility : state_->facilities) {
      if (!facility.page_start_script.empty()) add_script(facility.page_start_script);
    }

    for (const WindowDefinition& definition : state_->context.windows) {
      GtkWindow* window =
          create_window(definition, state_->context.window_icon, origin, context_.get(),
                        scripts_.get(), &state_->page_restarted, error);
      if (window == nullptr) return false;
      windows_.push_back(window);
      if (definition.drag_drop && state_->drop_handler)
        accept_file_drops(window, web_view_of(window), &state_->drop_handler);
      // The application runs while it has a window.
      gtk_window_set_application(window, app_.get());
      g_signal_connect(window, "destroy", G_CALLBACK(on_window_gone), this);
    }
    if (windows_.empty()) {
      error = "the application defines no window";
      return false;
    }
    g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
    g_signal_connect(app_.get(), "open", G_CALLBACK(on_open), this);
    hand_over(state_->context.start_files);
    return true;
  }

  int run() override {
    if (!windows_.empty()) g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
    // Work under way, such as a write, ends before the program does.
    state_->workers.finish();
    wind_down_helpers();
    return 0;
  }

 private:
  // Lets WebKit end its helper processes (the web process is gone with its
  // view; the network process goes with the context) and reaps them, so none
  // outlives the program, not even as a zombie.
  void wind_down_helpers() {
    scripts_.reset();
    context_.reset();
    const gint64 deadline = g_get_monotonic_time() + kHelperGrace;
    while (has_child_processes() && g_get_monotonic_time() < deadline) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
  }

  // Whether a WebKit helper process of ours still exists (running, or ended and
  // not yet reaped). Other children, such as an application the opener
  // started, are not waited for.
  static bool has_child_processes() {
    const std::string self = std::to_string(getpid());
    GDir* proc = g_dir_open("/proc", 0, nullptr);
    if (proc == nullptr) return false;
    bool found = false;
    while (const char* name = g_dir_read_name(proc)) {
      if (!g_ascii_isdigit(name[0])) continue;
      gchar* stat = nullptr;
      if (!g_file_get_contents((std::string("/proc/") + name + "/stat").c_str(), &stat, nullptr,
                               nullptr))
        continue;
      OwnedString owned(stat);
      // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
      const std::string text(stat);
      const std::size_t open = text.find('(');
      const std::size_t close = text.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close < open) continue;
      const std::string comm = text.substr(open + 1, close - open - 1);
      std::size_t at = close + 2;  // the state
      at = text.find(' ', at);     // before the ppid
      if (at == std::string::npos) continue;
      const std::string ppid = text.substr(at + 1, text.find(' ', at + 1) - at - 1);
      if (ppid == self && comm.rfind("WebKit", 0) == 0) {
        found = true;
        break;
      }
    }
    g_dir_close(proc);
    return found;
  }

  void add_script(const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(scripts_.get(), script);
    webkit_user_script_unref(script);
  }

  void hand_over(const std::vector<std::string>& paths) {
    if (!paths.empty() && state_->files_handler) state_->files_handler(paths);
  }

  void present() {
    if (!windows_.empty()) gtk_window_present(windows_.front());
  }

  // A start without files, this one or another: the window comes forward.
  static void on_activate(GApplication*, gpointer data) {
    static_cast<GtkShellApplication*>(data)->present();
  }

  // Another start with files: the window comes forward and the page gets them.
  static void on_open(GApplication*, GFile** files, gint count, gchar*, gpointer data) {
    auto* self = static_cast<GtkShellApplication*>(data);
    self->present();
    self->hand_over(paths_of(files, count));
  }

  // The application ends with its last window (it holds no other reference).
  static void on_window_gone(GtkWidget* window, gpointer data) {
    auto* self = static_cast<GtkShellApplication*>(data);
    auto& list = self->windows_;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (GTK_WIDGET(*it) == window) {
        list.erase(it);
        break;
      }
    }
  }

  std::unique_ptr<ShellState> state_;
  Owned<GtkApplication> app_;
  Owned<WebKitWebContext> context_;
  Owned<WebKitUserContentManager> scripts_;
  std::vector<GtkWindow*> windows_;  // owned by GTK; removed when destroyed
};

}  // namespace

}  // namespace shell::gtk

namespace shell {

std::unique_ptr<Application> ApplicationBuilder::build(ApplicationContext context,
                                                       std::string& error) {
  auto state = std::make_unique<gtk::ShellState>();
  if (!split_origin(context.permissions.app_origin, state->scheme, state->host)) {
    error =
        "the application origin \"" + context.permissions.app_origin + "\" is not scheme://host";
    return nullptr;
  }
  // The desktop ties windows to the desktop entry by their class (both X11
  // WM_CLASS strings) and, on Wayland, by the application id: all three are
  // the application's identifier. GTK would capitalise the class itself.
  const std::string& id = context.identity.identifier;
  g_set_prgname(id.c_str());
  gdk_set_program_class(id.c_str());
  g_set_application_name(context.identity.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)";
    return nullptr;
  }
  // GTK's start-up sets the class from the name, capitalised: set it again.
  gdk_set_program_class(id.c_str());
  if (!g_application_id_is_valid(id.c_str())) {
    error = "\"" + id + "\" is not a valid application identifier";
    return nullptr;
  }
  GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
  if (!context.unique) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  gtk::Owned<GtkApplication> gapp = gtk::adopt(gtk_application_new(id.c_str(), flags));
  GError* raw = nullptr;
  if (!g_application_register(G_APPLICATION(gapp.get()), nullptr, &raw)) {
    gtk::OwnedError failure(raw);
    error = std::string("the application could not register: ") +
            (failure ? failure->message : "unknown reason");
    return nullptr;
  }
  if (g_application_get_is_remote(G_APPLICATION(gapp.get())))
    return std::make_unique<gtk::ForwardingApplication>(std::move(gapp),
                                                        std::move(context.start_files));

  state->context = std::move(context);
  state->facilities = facilities_;
  state->commands = commands_;
  state->files_handler = files_handler_;
  state->drop_handler = drop_handler_;
  state->page_restarted = page_restarted_;

  auto app = std::make_unique<gtk::GtkShellApplication>(std::move(state), std::move(gapp));
  if (!app->start(error)) return nullptr;
  return app;
}

}  // namespace shell
