// Closing a window that asks its page first (see shell/close_guard.h): the
// window manager's close becomes a "close-requested" event, the page's answer
// closes the window or keeps it, and a page silent for too long gets the
// host's own question instead.
#include <memory>
#include <string>

#include "shell/close_guard.h"
#include "shell/events.h"
#include "shell/gtk/backend.h"

namespace shell::gtk {

namespace {

constexpr const char* kCloseKey = "velloria-close-guard";

// One guarded window's close requests; lives as long as the window.
struct GuardedClose {
  std::string label;
  CloseGuard guard;
  guint timer = 0;               // the running wait for the page's answer, or 0
  std::uint64_t waited_for = 0;  // the request that timer belongs to
};

void stop_timer(GuardedClose& state) {
  if (state.timer != 0) g_source_remove(state.timer);
  state.timer = 0;
}

void delete_guarded(gpointer data) {
  std::unique_ptr<GuardedClose> state(static_cast<GuardedClose*>(data));
  stop_timer(*state);
}

GuardedClose* guarded_of(GtkWindow* window) {
  if (window == nullptr) return nullptr;
  return static_cast<GuardedClose*>(g_object_get_data(G_OBJECT(window), kCloseKey));
}

// Closes the window labelled `label` once the current call into the host has
// returned, if it is still there.
void close_later(const std::string& label) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        if (GtkWindow* window = window_by_label(*static_cast<std::string*>(data)))
          gtk_widget_destroy(GTK_WIDGET(window));
        return G_SOURCE_REMOVE;
      },
      new std::string(label), [](gpointer data) { delete static_cast<std::string*>(data); });
}

void ask_user(GtkWindow* window, GuardedClose& state) {
  Question question;
  question.message = std::string(kUnansweredCloseMessage);
  question.detail = std::string(kUnansweredCloseDetail);
  question.buttons = {std::string(kCloseWithoutSavingButton), std::string(kCancelButton)};
  question.default_index = 1;
  question.cancel_index = 1;
  const std::string label = state.label;
  ask_question(window, question, [label](int index) {
    // The window may have gone meanwhile (the question then answers Cancel).
    GuardedClose* current = guarded_of(window_by_label(label));
    if (current != nullptr && current->guard.host_answered(index == 0)) close_later(label);
  });
}

gboolean on_answer_timeout(gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  GuardedClose* state = guarded_of(window);
  if (state == nullptr) return G_SOURCE_REMOVE;
  state->timer = 0;
  if (state->guard.timed_out(state->waited_for)) ask_user(window, *state);
  return G_SOURCE_REMOVE;
}

// The window manager's close (the title bar's button, Alt+F4): the window
// stays until the page, or the user, says it may go.
gboolean on_delete_event(GtkWidget* widget, GdkEvent*, gpointer) {
  auto* window = GTK_WINDOW(widget);
  GuardedClose* state = guarded_of(window);
  if (state == nullptr) return FALSE;
  const std::optional<std::uint64_t> request = state->guard.request();
  if (!request) return TRUE;  // an earlier close is still being settled
  std::string error;
  const std::string detail = "{\"request\":" + std::to_string(*request) + "}";
  // A page that cannot be reached is one that does not answer: the timer
  // leads to the host's question.
  if (!emit_event(state->label, kCloseRequestedEvent, detail, error))
    g_warning("the close request did not reach the page: %s", error.c_str());
  stop_timer(*state);
  state->waited_for = *request;
  state->timer = g_timeout_add(kCloseAnswerTimeoutMs, on_answer_timeout, window);
  return TRUE;
}

}  // namespace

void guard_close(GtkWindow* window, const std::string& label) {
  auto* state = new GuardedClose;
  state->label = label;
  g_object_set_data_full(G_OBJECT(window), kCloseKey, state, delete_guarded);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), nullptr);
  // No wait outlives the window it was for.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer) {
                     if (GuardedClose* own = guarded_of(GTK_WINDOW(gone))) stop_timer(*own);
                   }),
                   nullptr);
}

void close_page_restarted(GtkWindow* window) {
  if (GuardedClose* state = guarded_of(window)) state->guard.page_restarted();
}

}  // namespace shell::gtk

namespace shell {

bool answer_close(std::string_view window_label, std::uint64_t request, CloseDecision decision,
                  std::string& error) {
  gtk::GuardedClose* state = gtk::guarded_of(gtk::window_by_label(window_label));
  if (state == nullptr) {
    error = "the window " + std::string(window_label) + " does not ask before closing";
    return false;
  }
  if (!state->guard.pending(request)) {
    error = "no close request " + std::to_string(request) + " is waiting for an answer";
    return false;
  }
  gtk::stop_timer(*state);
  if (state->guard.answer(request, decision)) gtk::close_later(state->label);
  return true;
}

}  // namespace shell
