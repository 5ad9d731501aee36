/*
 * Connects stdin to the web view of a labelled window so a test can drive the page. Once the page
 * first finishes loading, it prints READY and queues one async line read; each line either emits a
 * host event or runs as an async JavaScript function body. Every completion prints one JSON line
 * and only then queues the next read, so lines run strictly one after another in input order. All
 * callbacks share the one runner through their user-data pointer.
 */
#include "script_runner.h"

#include <gio/gunixinputstream.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "shell/events.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/handles.h"

namespace shell::gtk::testing {

namespace {

// Lives as long as the process: the runner serves the window until it closes.
struct ScriptRunner {
  std::string label;
  // Used by emit_from_line to address emit_event to this window.
  WebKitWebView* view = nullptr;  // borrowed; the window owns it
  Owned<GDataInputStream> input;
  // Set on the first finished load so READY prints once and only one read chain starts; a second
  // chain would interleave replies.
  bool ready = false;
};

void emit(const nlohmann::json& line) {
  // Indent -1 keeps the reply on one line, and the replace handler turns invalid UTF-8 into
  // replacement characters instead of throwing.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void read_next_line(ScriptRunner* runner);

constexpr std::string_view kEmitPrefix = "#emit ";

// "#emit <name> <detail JSON>": no script starts with "#", so no body of one
// is taken for this.
void emit_from_line(ScriptRunner* runner, std::string_view line) {
  // "#emit focus {\"a\":1}" gives name "focus" and detail "{\"a\":1}"; "#emit focus" has no blank,
  // so the detail is "null".
  line.remove_prefix(kEmitPrefix.size());
  const std::size_t blank = line.find(' ');
  const std::string_view name = line.substr(0, blank);
  const std::string_view detail =
      blank == std::string_view::npos ? std::string_view("null") : line.substr(blank + 1);
  std::string error;
  if (emit_event(runner->label, name, detail, error)) {
    emit({{"ok", true}, {"value", nullptr}});
  } else {
    emit({{"ok", false}, {"error", error}});
  }
  read_next_line(runner);
}

void on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto* runner = static_cast<ScriptRunner*>(data);
  GError* raw = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw);
  OwnedError failure(raw);
  Owned<JSCValue> owned(value);
  // A null value means the call failed; the fixed text covers a failure without a GError.
  if (!owned) {
    emit({{"ok", false}, {"error", failure ? failure->message : "the script failed"}});
  } else {
    nlohmann::json parsed = nullptr;
    // Undefined, an unserializable value and unparsable JSON all report null.
    if (!jsc_value_is_undefined(value)) {
      OwnedString text(jsc_value_to_json(value, 0));
      if (text) parsed = nlohmann::json::parse(text.get(), nullptr, false);
      if (parsed.is_discarded()) parsed = nullptr;
    }
    emit({{"ok", true}, {"value", parsed}});
  }
  read_next_line(runner);
}

void on_line(GObject* stream, GAsyncResult* result, gpointer data) {
  auto* runner = static_cast<ScriptRunner*>(data);
  gsize length = 0;
  GError* raw = nullptr;
  OwnedString line(g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(stream), result,
                                                             &length, &raw));
  OwnedError failure(raw);
  if (!line) {
    if (failure) emit({{"ok", false}, {"error", failure->message}});
    // No further read is queued, so the chain ends here.
    return;  // end of input (or unreadable): nothing more to run
  }
  const std::string_view text(line.get(), length);
  if (text.substr(0, kEmitPrefix.size()) == kEmitPrefix) {
    emit_from_line(runner, text);
    return;
  }
  std::string body(text);
  std::string world;
  // A line that is not such an object, say "return 1+1", fails to parse or match and runs as
  // written.
  const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
  if (request.is_object() && request.contains("body") && request["body"].is_string()) {
    body = request["body"].get<std::string>();
    if (request.contains("world") && request["world"].is_string()) world = request["world"];
  }
  webkit_web_view_call_async_javascript_function(
      runner->view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
      world.empty() ? nullptr : world.c_str(), nullptr, nullptr, on_script_done, runner);
}

void read_next_line(ScriptRunner* runner) {
  g_data_input_stream_read_line_async(runner->input.get(), G_PRIORITY_DEFAULT, nullptr, on_line,
                                      runner);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* runner = static_cast<ScriptRunner*>(data);
  if (event != WEBKIT_LOAD_FINISHED || runner->ready) return;
  runner->ready = true;
  std::fputs("READY\n", stdout);
  std::fflush(stdout);
  read_next_line(runner);
}

}  // namespace

bool attach_script_runner(std::string_view label, std::string& error) {
  GtkWindow* window = window_by_label(label);
  WebKitWebView* view = web_view_of(window);
  if (view == nullptr) {
    error = "no window labelled " + std::string(label);
    return false;
  }
  // Never freed, since every pending callback holds this pointer.
  auto* runner = new ScriptRunner;  // kept for the life of the process
  runner->label = std::string(label);
  runner->view = view;
  // FALSE keeps fd 0 open when the stream is finalized.
  Owned<GInputStream> stdin_stream = adopt(g_unix_input_stream_new(0, FALSE));
  runner->input = adopt(g_data_input_stream_new(stdin_stream.get()));
  // Reading starts from on_load_changed, not here, so no script runs before the page has loaded.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), runner);
  return true;
}

}  // namespace shell::gtk::testing
