// What keeps a page gone wrong inside its web process: the request filter that
// lets it load only the app's own scheme, and WebKit's sandbox around it.
#include <glib/gstdio.h>

#include <cstdio>
#include <string>

#include "shell/content_policy.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/handles.h"

namespace shell::gtk {

namespace {

constexpr const char* kFilterName = "app-scheme-only";
// Where WebKitGTK runs bubblewrap from (fixed when WebKit is built; this is
// its default and Debian's).
constexpr const char* kBubblewrap = "/usr/bin/bwrap";

struct FilterSaving {
  GMainLoop* loop = nullptr;
  WebKitUserContentFilter* filter = nullptr;
  OwnedError error;
};

void on_filter_saved(GObject* store, GAsyncResult* result, gpointer data) {
  auto* saving = static_cast<FilterSaving*>(data);
  GError* raw = nullptr;
  saving->filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &raw);
  saving->error.reset(raw);
  g_main_loop_quit(saving->loop);
}

// Compiles the rules into a filter stored in `folder`, waiting for WebKit to
// finish (a few milliseconds for rules this small).
WebKitUserContentFilter* compile_filter(const std::string& folder, const std::string& rules,
                                        std::string& error) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    error = "cannot create " + folder;
    return nullptr;
  }
  Owned<WebKitUserContentFilterStore> store =
      adopt(webkit_user_content_filter_store_new(folder.c_str()));
  OwnedBytes source(g_bytes_new(rules.data(), rules.size()));
  FilterSaving saving;
  saving.loop = g_main_loop_new(nullptr, FALSE);
  webkit_user_content_filter_store_save(store.get(), kFilterName, source.get(), nullptr,
                                        on_filter_saved, &saving);
  g_main_loop_run(saving.loop);
  g_main_loop_unref(saving.loop);
  if (saving.filter == nullptr) {
    error = saving.error ? saving.error->message : "WebKit did not compile the request filter";
  }
  return saving.filter;
}

// Removes a folder of plain files: the compiled rules are mapped into memory
// by then, and their file is not read again.
void remove_folder(const char* folder) {
  if (GDir* dir = g_dir_open(folder, 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      OwnedString path(g_build_filename(folder, name, nullptr));
      g_remove(path.get());
    }
    g_dir_close(dir);
  }
  g_rmdir(folder);
}

// Whether bubblewrap can make the namespaces WebKit's sandbox puts a web
// process in. Some systems forbid unprivileged user namespaces (a kernel
// setting, an AppArmor rule, a container); WebKit would then fail to start
// every web process, so the answer is asked of bubblewrap itself.
bool bubblewrap_works(std::string& reason) {
  if (!g_file_test(kBubblewrap, G_FILE_TEST_IS_EXECUTABLE)) {
    reason = std::string("bubblewrap is not installed (") + kBubblewrap + ")";
    return false;
  }
  OwnedString truth(g_find_program_in_path("true"));
  if (!truth) {
    reason = "no \"true\" program to try bubblewrap with";
    return false;
  }
  const char* argv[] = {kBubblewrap,     "--ro-bind",         "/",         "/",
                        "--unshare-all", "--die-with-parent", truth.get(), nullptr};
  gchar* raw_err = nullptr;
  gint status = 0;
  GError* raw = nullptr;
  const gboolean spawned =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                   nullptr, nullptr, &raw_err, &status, &raw);
  OwnedError failure(raw);
  OwnedString stderr_text(raw_err);
  if (!spawned) {
    reason = std::string("bubblewrap could not be started: ") + failure->message;
    return false;
  }
  if (!g_spawn_check_wait_status(status, nullptr)) {
    std::string said = stderr_text ? g_strstrip(stderr_text.get()) : "";
    reason = "bubblewrap cannot create namespaces here" + (said.empty() ? "" : " (" + said + ")");
    return false;
  }
  return true;
}

}  // namespace

bool install_request_filter(WebKitUserContentManager* manager, const std::string& scheme,
                            std::string& error) {
  const std::string rules = request_filter_rules(scheme);
  OwnedString cache(
      g_build_filename(g_get_user_cache_dir(), g_get_prgname(), "content-filters", nullptr));
  WebKitUserContentFilter* filter = compile_filter(cache.get(), rules, error);
  if (filter == nullptr) {
    // An unwritable cache folder: a private one for this run serves as well.
    OwnedString temporary(g_dir_make_tmp("velloria-filter-XXXXXX", nullptr));
    if (temporary) {
      std::string second;
      filter = compile_filter(temporary.get(), rules, second);
      remove_folder(temporary.get());
    }
  }
  if (filter == nullptr) return false;
  webkit_user_content_manager_add_filter(manager, filter);
  webkit_user_content_filter_unref(filter);
  return true;
}

void confine_web_processes(WebKitWebContext* context) {
  // Inside Flatpak WebKit confines its processes through the portal instead.
  if (!g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS)) {
    std::string reason;
    if (!bubblewrap_works(reason)) {
      std::fprintf(stderr, "%s: the page runs without WebKit's sandbox: %s\n", g_get_prgname(),
                   reason.c_str());
      return;
    }
  }
  // The web process reads nothing of the user's: files reach the page only as
  // bytes through the bridge, so no folder is added to what WebKit grants.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace shell::gtk
