// shell/gtk/: the GTK 3 + WebKitGTK 4.1 backend of the shell.
//
// Internal pieces of the GTK 3 + WebKitGTK 4.1 backend, shared between its files.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/builder.h"
#include "shell/context.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/workers.h"

namespace shell::gtk {

// What the scheme handler and the windows read while the program runs. Owned
// by the application object; lives until the event loop has ended.
struct ShellState {
  ApplicationContext context;
  std::vector<Facility> facilities;
  std::vector<Command> commands;
  ApplicationBuilder::FilesHandler files_handler;
  ApplicationBuilder::DropHandler drop_handler;
  ApplicationBuilder::PageHandler page_restarted;
  std::string scheme;     // "velloria"
  std::string host;       // "localhost"
  ThreadWorkers workers;  // the commands' slow work
};

// "scheme://host[:port]" of a URI, or "" when it has none (about:blank, data:).
std::string origin_of(const char* uri);

// Reads the whole of a bridge call's body into `out`; false (with `error`) if
// the stream fails. A body whose length the stream tells, or else `told` (the
// page's word, 0 for none), is read into one buffer of that size while it
// keeps to it; one longer than told grows the buffer as it goes.
bool read_request_body(GInputStream* stream, std::size_t told, std::string& out,
                       std::string& error);

// Registers the app's scheme on `context`: secure and CORS-enabled (never
// local), serving the assets and the bridge. `state` must outlive `context`.
void register_app_scheme(WebKitWebContext* context, ShellState* state);

// Makes the views of `manager` refuse every request outside `scheme` (and the
// blob: and data: URLs its pages make). WebKit compiles the rules into the
// user's cache folder (a temporary one if that cannot be written). False, with
// `error`, if the filter could not be made.
bool install_request_filter(WebKitUserContentManager* manager, const std::string& scheme,
                            std::string& error);

// Turns on WebKit's sandbox for the web processes of `context` (call before it
// has any view), or, where this system cannot run it, says so on stderr.
void confine_web_processes(WebKitWebContext* context);

// Creates a top-level window from `definition` with a web view filling it,
// labelled for the bridge, and starts loading its page. A page that dies is
// loaded afresh, after `restarted` (if set; it must outlive the window) has
// been told. On failure returns nullptr and sets `error`. The window belongs
// to GTK (destroyed on close).
GtkWindow* create_window(const WindowDefinition& definition, const Icon& icon,
                         const std::string& app_origin, WebKitWebContext* context,
                         WebKitUserContentManager* scripts,
                         const ApplicationBuilder::PageHandler* restarted, std::string& error);

// Makes `window` the drop site of its web view `view` (which must be no drop
// site itself): dropped files go to `handler` with the drop point in the
// view's coordinates; nothing dropped ever reaches the page. `handler` must
// outlive the window.
void accept_file_drops(GtkWindow* window, WebKitWebView* view,
                       const ApplicationBuilder::DropHandler* handler);

// The window icon as a picture; nullptr (with `error`) when its bytes are not
// a PNG picture GdkPixbuf can read.
Owned<GdkPixbuf> decode_icon(const Icon& icon, std::string& error);

// The label of the window whose web view this is; "" for a view that is not ours.
std::string window_label_of(WebKitWebView* view);

// One of our windows by its label, or nullptr. Borrowed.
GtkWindow* window_by_label(std::string_view label);

// The web view filling one of our windows, or nullptr. Borrowed.
WebKitWebView* web_view_of(GtkWindow* window);

// Makes the window's close ask its page first (see shell/close_guard.h).
void guard_close(GtkWindow* window, const std::string& label);

// The window's page was started afresh after its web process ended.
void close_page_restarted(GtkWindow* window);

// A native question with up to four buttons, modal over its window.
struct Question {
  std::string message;
  std::string detail;                // a second, smaller line; may be empty
  std::vector<std::string> buttons;  // in the order shown; labels may carry a mnemonic "_"
  int default_index = 0;             // the button Return presses
  int cancel_index = 0;              // the answer when the dialog is closed or Escape pressed
};

// Shows `question` over `parent` (nullptr: no parent) and calls `answer` once
// with the index of the chosen button. A window destroyed meanwhile takes its
// dialog with it; the answer is then the cancel index.
void ask_question(GtkWindow* parent, const Question& question, std::function<void(int)> answer);

// Paths travel between page and host as UTF-8 text; the file system may use
// another encoding. Each conversion fails, with a message saying so, rather
// than guess.
bool filename_from_utf8(std::string_view text, std::string& filename, std::string& error);
bool filename_to_utf8(const char* filename, std::string& text, std::string& error);

}  // namespace shell::gtk
