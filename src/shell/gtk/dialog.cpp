// The native dialog facility ("dialog"): open and save file choosers and a
// message box, each owned by the calling window.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "shell/bridge.h"
#include "shell/call.h"
#include "shell/file_filters.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/handles.h"
#include "shell/path_grants.h"

namespace shell::gtk {

namespace {

using nlohmann::json;

// One open or save dialog while it is shown.
struct FileDialogJob {
  // Owned for the life of the job; on_file_response hides the dialog before the job, and with it
  // this reference, is deleted.
  Owned<GtkFileChooserNative> dialog;
  // Answered from on_file_response with the chosen paths, an error or null.
  Responder respond;
  // Already false for save dialogs, since show_file_dialog lets only open dialogs pick several
  // files.
  bool multiple = false;
  bool save = false;
  PathGrants* grants = nullptr;  // where the choice is granted
};

// The user's choice is what the page may then touch: an open dialog's files
// to read, a save dialog's file to write (and nothing else of either).
Reply chosen_files(GtkFileChooser* chooser, bool multiple, bool save, PathGrants& grants) {
  // A newly allocated list of newly allocated names, freed below with g_free on each.
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  json paths = json::array();
  std::vector<std::string> chosen;
  std::string error;
  for (GSList* item = names; item != nullptr; item = item->next) {
    std::string text;
    // Once one name fails to convert, later names are not converted; the reply is that error and
    // nothing is granted.
    if (error.empty() && !filename_to_utf8(static_cast<const char*>(item->data), text, error))
      continue;
    // The page names the file by the text it gets, which the file commands use
    // byte for byte: that text is what is granted.
    chosen.push_back(text);
    paths.push_back(std::move(text));
  }
  g_slist_free_full(names, g_free);
  if (!error.empty()) return Reply::error(error);
  // An accepted dialog that yields no filenames answers with an error rather than null.
  if (paths.empty()) return Reply::error("The chosen file is not on a local file system");
  // Grants come only after every name converted, so a failed conversion grants nothing at all.
  for (const std::string& path : chosen) {
    if (save) {
      grants.allow_write(path);
    } else {
      grants.allow_read(path);
    }
  }
  // A single-file dialog answers with the first path as a JSON string, such as "/tmp/a.txt"; a
  // multiple one answers with the array, even when it holds one path.
  return Reply::json(multiple ? paths.dump() : paths[0].dump());
}

// Takes back the job released in show_file_dialog; it is deleted, with its dialog reference, when
// this returns.
void on_file_response(GtkNativeDialog*, gint response, gpointer data) {
  std::unique_ptr<FileDialogJob> job(static_cast<FileDialogJob*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(job->dialog.get());
  // Closing the dialog without a choice is an ordinary answer: null.
  job->respond(response == GTK_RESPONSE_ACCEPT
                   ? chosen_files(chooser, job->multiple, job->save, *job->grants)
                   : Reply::json("null"));
  // The choice has been read from the chooser before it is hidden and before the job lets go of
  // it.
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(job->dialog.get()));
}

// Proposes `default_path`: a folder opens there; a file name (save) is proposed
// in its folder; an existing file (open) is selected.
bool apply_default_path(GtkFileChooser* chooser, const std::string& utf8, bool save,
                        std::string& error) {
  // An empty default path leaves the chooser wherever GTK opens it.
  if (utf8.empty()) return true;
  std::string path;
  // A path that cannot be converted to the file system's encoding fails the call instead of being
  // guessed.
  if (!filename_from_utf8(utf8, path, error)) return false;
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return true;
  }
  OwnedString folder(g_path_get_dirname(path.c_str()));
  // A dirname of "." means a bare name such as "report.pdf"; the chooser then keeps its own
  // folder.
  if (g_strcmp0(folder.get(), ".") != 0 && g_file_test(folder.get(), G_FILE_TEST_IS_DIR))
    gtk_file_chooser_set_current_folder(chooser, folder.get());
  if (save) {
    // The proposed name goes in as UTF-8: take it from the page's text.
    const std::size_t slash = utf8.find_last_of('/');
    // For "/tmp/out/report.pdf" the proposed name is "report.pdf"; a path ending in "/" gives an
    // empty name, and nothing is proposed.
    const std::string name = slash == std::string::npos ? utf8 : utf8.substr(slash + 1);
    if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
  } else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    // An open dialog selects the file only when it exists; otherwise only its folder, set above,
    // is shown.
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
  return true;
}

void show_file_dialog(Call& call, bool save, PathGrants& grants) {
  FileDialogOptions options;
  std::string error;
  // Bad options answer the call with the argument error, and no dialog is made.
  if (!parse_file_options(call.args, call.command, options, error)) {
    call.respond(Reply::error(error));
    return;
  }
  // A label with no window gives nullptr, and the dialog then has no parent.
  GtkWindow* parent = window_by_label(call.from.window_label);
  const char* title =
      options.title.empty() ? (save ? "Save File" : "Open File") : options.title.c_str();
  auto job = std::make_unique<FileDialogJob>();
  job->dialog = adopt(gtk_file_chooser_native_new(
      title, parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
      save ? "_Save" : "_Open", "_Cancel"));
  job->respond = call.respond;
  // Several files only for open; a save dialog always names exactly one file.
  job->multiple = !save && options.multiple;
  job->save = save;
  job->grants = &grants;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(job->dialog.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(job->dialog.get()), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, job->multiple ? TRUE : FALSE);
  // Only local files are offered, since the choice is granted as a file-system path.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

  for (const FileFilter& wanted : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser sinks it
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    for (const std::string& ext : wanted.extensions) {
      const std::string pattern = extension_pattern(ext);
      // Extensions that cannot be a plain pattern are dropped; the filter is still added to the
      // chooser even if none remain.
      if (!pattern.empty()) gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  // On this error the job still belongs to the unique_ptr, so it and the unshown dialog are freed
  // on return.
  if (!apply_default_path(chooser, options.default_path, save, error)) {
    call.respond(Reply::error(error));
    return;
  }

  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(job->dialog.get());
  // The job's ownership passes to the signal's data; on_file_response takes it back.
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), job.release());
  // Returns at once; the page's answer comes later through on_file_response.
  gtk_native_dialog_show(dialog);
}

// A message box destroyed with its window before any response still answers.
void delete_responder(gpointer data, GClosure*) {
  // Runs when the handler is disconnected as the dialog is destroyed; a Responder already emptied
  // by on_message_response sends nothing here.
  std::unique_ptr<Responder> respond(static_cast<Responder*>(data));
  if (*respond) (*respond)(Reply::error("The message box closed with its window"));
}

void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  Responder respond;
  // Swapping empties the stored Responder, so delete_responder, run during the destroy below,
  // cannot answer a second time.
  std::swap(respond, *static_cast<Responder*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Any response, OK or closing the box, answers null.
  if (respond) respond(Reply::json("null"));
}

void show_message(Call& call) {
  // Parsed without exceptions: malformed text gives a discarded value, which then fails is_object.
  const json root = json::parse(call.args, nullptr, false);
  if (!root.is_object() || !root.contains("message") || !root["message"].is_string()) {
    call.respond(Reply::error(invalid_args("message", call.command, "expected a string")));
    return;
  }
  const std::string message = root["message"].get<std::string>();
  // The title defaults to the application name; a title that is not a string is ignored like a
  // missing one.
  std::string title = g_get_application_name() ? g_get_application_name() : "";
  if (root.contains("title") && root["title"].is_string()) title = root["title"].get<std::string>();
  GtkMessageType type = GTK_MESSAGE_INFO;
  if (root.contains("kind") && root["kind"].is_string()) {
    const std::string kind = root["kind"].get<std::string>();
    // Any other kind, or a kind that is not a string, stays informational.
    if (kind == "warning") type = GTK_MESSAGE_WARNING;
    if (kind == "error") type = GTK_MESSAGE_ERROR;
  }
  // With GTK_DIALOG_DESTROY_WITH_PARENT the box can vanish with its window without a response,
  // which is why delete_responder answers.
  GtkWidget* dialog =
      gtk_message_dialog_new(window_by_label(call.from.window_label),
                             GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             type, GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_message_response),
                        new Responder(call.respond), delete_responder, GConnectFlags(0));
  gtk_widget_show(dialog);
}

// One native question while it is shown.
struct QuestionJob {
  std::function<void(int)> answer;
  int cancel = 0;
};

// Called once the dialog is gone, however it went: a question its window took
// away unanswered answers with the cancel index.
void delete_question(gpointer data, GClosure*) {
  // Runs when the dialog's handlers go; after a response the answer was moved out and is empty, so
  // only an unanswered question answers here.
  std::unique_ptr<QuestionJob> job(static_cast<QuestionJob*>(data));
  if (job->answer) job->answer(job->cancel);
}

void on_question_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* job = static_cast<QuestionJob*>(data);
  std::function<void(int)> answer;
  // Emptying the job first keeps delete_question, run during the destroy, from answering again.
  std::swap(answer, job->answer);
  // The cancel index is copied out before the destroy, which can free the job through
  // delete_question.
  const int cancel = job->cancel;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Buttons carry their index as the response; Escape and the window's close
  // button give a negative response, which means the cancel answer.
  if (answer) answer(response >= 0 ? response : cancel);
}

void show_question(Call& call) {
  const json root = json::parse(call.args, nullptr, false);
  Question question;
  const char* problem = nullptr;
  // Checks stop at the first problem, and the key of that problem names the argument error.
  if (!root.is_object() || !root.contains("message") || !root["message"].is_string()) {
    problem = "message";
  } else if (!root.contains("buttons") || !root["buttons"].is_array() || root["buttons"].empty() ||
             root["buttons"].size() > 4) {
    problem = "buttons";
  }
  if (problem == nullptr) {
    question.message = root["message"].get<std::string>();
    if (root.contains("detail") && root["detail"].is_string())
      question.detail = root["detail"].get<std::string>();
    for (const json& label : root["buttons"]) {
      // Each label must be a non-empty string; ["Yes", 3] or ["Yes", ""] fails as buttons.
      if (!label.is_string() || label.get<std::string>().empty()) {
        problem = "buttons";
        break;
      }
      question.buttons.push_back(label.get<std::string>());
    }
    const int count = static_cast<int>(question.buttons.size());
    // Both keys are optional; when present each must index a shown button, so with three buttons 0
    // to 2 pass and 3 or -1 fail under that key's name.
    for (const char* key : {"default", "cancel"}) {
      if (problem != nullptr || !root.contains(key)) continue;
      if (!root[key].is_number_integer() || root[key].get<int>() < 0 ||
          root[key].get<int>() >= count) {
        problem = key;
        continue;
      }
      (std::string_view(key) == "default" ? question.default_index : question.cancel_index) =
          root[key].get<int>();
    }
  }
  // The message names the failing key: buttons, message, or one of the two indexes.
  if (problem != nullptr) {
    call.respond(Reply::error(invalid_args(
        problem, call.command,
        std::string_view(problem) == "buttons"   ? "expected one to four non-empty strings"
        : std::string_view(problem) == "message" ? "expected a string"
                                                 : "expected the index of a button")));
    return;
  }
  // Copied by value, so the answer callback does not refer to the call after this returns.
  Responder respond = call.respond;
  ask_question(window_by_label(call.from.window_label), question,
               [respond](int index) { respond(Reply::json(std::to_string(index))); });
}

}  // namespace

void ask_question(GtkWindow* parent, const Question& question, std::function<void(int)> answer) {
  // With GTK_BUTTONS_NONE, the buttons added below are the only ones the dialog has.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.message.c_str());
  if (!question.detail.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             question.detail.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog),
                       g_get_application_name() ? g_get_application_name() : "");
  for (size_t i = 0; i < question.buttons.size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.buttons[i].c_str(), static_cast<gint>(i));
  // The indexes are not checked here; show_question checks them for the page.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), question.default_index);
  // Owned by the signal connection and freed by delete_question when the dialog's handlers go.
  auto* job = new QuestionJob{std::move(answer), question.cancel_index};
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_question_response), job, delete_question,
                        GConnectFlags(0));
  gtk_widget_show(dialog);
}

}  // namespace shell::gtk

namespace shell {

Facility make_dialog_facility(PathGrants& grants) {
  Facility facility;
  facility.name = "dialog";
  facility.page_start_script = dialog_page_script();
  // grants is captured by reference, so it must outlive this handler; any operation name other
  // than the four gives false.
  facility.handle = [&grants](std::string_view operation, Call& call) {
    if (operation == "open") {
      gtk::show_file_dialog(call, false, grants);
    } else if (operation == "save") {
      gtk::show_file_dialog(call, true, grants);
    } else if (operation == "message") {
      gtk::show_message(call);
    } else if (operation == "ask") {
      gtk::show_question(call);
    } else {
      return false;
    }
    return true;
  };
  return facility;
}

}  // namespace shell
