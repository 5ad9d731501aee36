// The URL opener facility ("opener"): addresses in the system's default
// handler, files shown in the file manager.
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "shell/bridge.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/handles.h"
#include "shell/path_grants.h"
#include "shell/permissions.h"

namespace shell::gtk {

namespace {

using nlohmann::json;

// Reads the string argument `name`; on failure answers the call and returns false.
bool string_arg(Call& call, const char* name, std::string& out) {
  const json root = json::parse(call.args, nullptr, false);
  if (!root.is_object() || !root.contains(name) || !root[name].is_string()) {
    call.respond(Reply::error(invalid_args(name, call.command, "expected a string")));
    return false;
  }
  out = root[name].get<std::string>();
  return true;
}

Owned<GAppLaunchContext> launch_context() {
  GdkDisplay* display = gdk_display_get_default();
  return Owned<GAppLaunchContext>(
      display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr);
}

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Responder> respond(static_cast<Responder*>(data));
  GError* raw = nullptr;
  const bool ok = g_app_info_launch_default_for_uri_finish(result, &raw);
  OwnedError failure(raw);
  (*respond)(ok ? Reply::json("null")
                : Reply::error(failure ? failure->message : "no application opened it"));
}

// Opens `uri` in its default handler and answers when the launch is done.
void launch(const std::string& uri, Responder respond) {
  Owned<GAppLaunchContext> context = launch_context();
  g_app_info_launch_default_for_uri_async(uri.c_str(), context.get(), nullptr, on_launched,
                                          new Responder(std::move(respond)));
}

void open_url(Call& call) {
  std::string url;
  if (!string_arg(call, "url", url)) return;
  // The grant's scope ("mailto:*", "tel:*", "http://*", "https://*") decides.
  if (!scope_allows(call.scope, url)) {
    call.respond(Reply::error("Not allowed to open url " + url));
    return;
  }
  launch(url, call.respond);
}

struct RevealJob {
  Responder respond;
  std::string folder_uri;  // fallback: open the containing folder
};

void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealJob> job(static_cast<RevealJob*>(data));
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw);
  OwnedError failure(raw);
  if (reply != nullptr) {
    g_variant_unref(reply);
    job->respond(Reply::json("null"));
    return;
  }
  // No file manager answers the standard interface: show the folder instead.
  launch(job->folder_uri, std::move(job->respond));
}

void reveal_item_in_dir(Call& call, const PathGrants& grants) {
  std::string text, path, error;
  if (!string_arg(call, "path", text)) return;
  // Only a file the user chose: even whether any other file exists stays
  // unknown to the page.
  if (auto refusal = grants.check_chosen(text)) {
    call.respond(Reply::error(*refusal));
    return;
  }
  if (!filename_from_utf8(text, path, error)) {
    call.respond(Reply::error(error));
    return;
  }
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    call.respond(Reply::error("No such file or directory: " + text));
    return;
  }
  Owned<GFile> file = adopt(g_file_new_for_path(path.c_str()));
  Owned<GFile> parent = adopt(g_file_get_parent(file.get()));
  OwnedString item_uri(g_file_get_uri(file.get()));
  OwnedString folder_uri(g_file_get_uri(parent ? parent.get() : file.get()));

  auto job = std::make_unique<RevealJob>();
  job->respond = call.respond;
  job->folder_uri = folder_uri.get();

  GError* raw = nullptr;
  Owned<GDBusConnection> bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  OwnedError failure(raw);
  if (!bus) {
    launch(job->folder_uri, std::move(job->respond));
    return;
  }
  const char* uris[] = {item_uri.get(), nullptr};
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                         nullptr, on_shown, job.release());
}

}  // namespace

}  // namespace shell::gtk

namespace shell {

Facility make_opener_facility(const PathGrants& grants) {
  Facility facility;
  facility.name = "opener";
  facility.page_start_script = opener_page_script();
  facility.handle = [&grants](std::string_view operation, Call& call) {
    if (operation == "open_url") {
      gtk::open_url(call);
    } else if (operation == "reveal_item_in_dir") {
      gtk::reveal_item_in_dir(call, grants);
    } else {
      return false;
    }
    return true;
  };
  return facility;
}

}  // namespace shell
