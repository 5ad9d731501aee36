#include "app/application.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "app/configuration.h"
#include "app/page_assets.h"
#include "app/window_icon.h"
#include "arrivals/drops.h"
#include "arrivals/hand_over.h"
#include "files/commands.h"
#include "pdf/document_commands.h"
#include "recovery/commands.h"
#include "shell/close_guard.h"
#include "shell/events.h"
#include "shell/path_grants.h"
#include "shell/recent_files.h"

namespace velloria {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr int kStartupFailure = 101;
constexpr int kUsageError = 2;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "velloria: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(kStartupFailure);
}

struct ContextJob {
  const shell::AssetTable* assets = nullptr;
  std::optional<shell::ApplicationContext> context;
  std::string error;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = build_application_context(*job->assets);
  } catch (const std::exception& ex) {
    job->error = ex.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
shell::ApplicationContext build_context_on_thread(const shell::AssetTable& assets) {
  ContextJob job;
  job.assets = &assets;

  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) {
    rc = pthread_attr_setstacksize(&attr, kContextThreadStack);
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, build_context_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc == 0) rc = pthread_join(thread, nullptr);
  }
  if (rc != 0)
    fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc) +
         " (os error " + std::to_string(rc) + ")");
  if (!job.context) fail("creating the generated application context failed: " + job.error);
  return std::move(*job.context);
}

// Files handed over wait here for the page; lives as long as the process.
HandOverDesk& hand_over_desk() {
  static HandOverDesk desk(
      [](const std::string& detail) {
        std::string error;
        if (!shell::emit_event("main", "file-handed-over", detail, error))
          std::fprintf(stderr, "velloria: a file could not be handed to the page: %s\n",
                       error.c_str());
      },
      shell::path_grants());
  return desk;
}

// Files handed to the page are the page's to read, as if picked in a dialog:
// the desk grants them as it takes them.
void hand_over(HandOverDesk& desk, const std::vector<std::string>& paths) { desk.offer(paths); }

// A drop onto the window: PDFs open as a hand-over does; pictures go to the
// page, which places them if the point is on a page; anything else is left.
void receive_drop(HandOverDesk& desk, std::string_view window,
                  const std::vector<std::string>& paths, double x, double y) {
  const DropDecision decision = decide_drop(paths);
  if (!decision.documents.empty()) {
    hand_over(desk, decision.documents);
    return;
  }
  if (decision.pictures.empty()) return;
  for (const std::string& path : decision.pictures) shell::path_grants().allow_read(path);
  std::string error;
  if (!shell::emit_event(window, "picture-dropped", picture_drop_json(decision.pictures, x, y),
                         error))
    std::fprintf(stderr, "velloria: a dropped picture could not be handed to the page: %s\n",
                 error.c_str());
}

// Documents opened and saved go on the desktop's list of recent files.
void remember_document(const std::string& path) {
  shell::add_recent_file(path, "application/pdf", application_identity().package_name);
}

// The recovery journals, kept in the user's state folder for the whole run.
JournalStore& journal_store() {
  static JournalStore store(
      default_state_folder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")));
  return store;
}

}  // namespace

std::vector<std::string> files_from_command_line(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  StartArguments parsed = parse_start_arguments(args, shell::current_directory());
  if (!parsed.problem.empty()) {
    std::fprintf(stderr, "velloria: %s\nUsage: velloria-tmp [FILE.pdf]\n", parsed.problem.c_str());
    std::fflush(stderr);
    std::_Exit(kUsageError);
  }
  return std::move(parsed.files);
}

shell::ApplicationContext build_application_context(const shell::AssetTable& assets) {
  shell::ApplicationContext context;
  context.identity = application_identity();
  context.windows.push_back(main_window_definition());
  context.assets = assets;
  context.permissions = permission_grants();
  context.window_icon = shell::Icon{velloria_window_icon_png()};
  return context;
}

std::unique_ptr<shell::Application> start_application(std::vector<std::string> start_files,
                                                      Extension extension) {
  shell::ApplicationBuilder builder;
  builder.register_facility(shell::make_dialog_facility());
  builder.register_facility(shell::make_opener_facility());
  // The file commands answer only for files the dialogs and hand-overs grant.
  shell::PathGrants& grants = shell::path_grants();
  // Saves are the PDFs write_file writes; other bytes written are no documents.
  const FileWritten remember_saved = [](const std::string& path, std::string_view bytes) {
    if (content_of_bytes(bytes) == FileContent::kPdf) remember_document(path);
  };
  for (shell::Command& command : host_commands(grants, remember_saved))
    builder.register_command(std::move(command));
  for (shell::Command& command : document_commands(grants, remember_document))
    builder.register_command(std::move(command));
  for (shell::Command& command : journal_commands(journal_store()))
    builder.register_command(std::move(command));
  HandOverDesk& desk = hand_over_desk();
  builder.register_command(take_hand_over_command(desk));
  builder.register_command(shell::answer_close_command());
  builder.on_files_handed_over(
      [&desk](const std::vector<std::string>& paths) { hand_over(desk, paths); });
  builder.on_files_dropped([&desk](std::string_view window, const std::vector<std::string>& paths,
                                   double x,
                                   double y) { receive_drop(desk, window, paths, x, y); });
  for (shell::Command& command : extension.commands) builder.register_command(std::move(command));

  shell::ApplicationContext context = build_context_on_thread(velloria_page_assets());
  for (shell::Permission& grant : extension.grants)
    context.permissions.entries.push_back(std::move(grant));
  context.start_files = std::move(start_files);
  context.unique = extension.unique;

  std::string error;
  std::unique_ptr<shell::Application> app = builder.build(std::move(context), error);
  if (!app) fail("running the application failed: " + error);
  return app;
}

int run_application(int argc, char** argv) {
  const int status = start_application(files_from_command_line(argc, argv))->run();
  if (status != 0) fail("running the application failed: exit status " + std::to_string(status));
  return 0;
}

}  // namespace velloria
