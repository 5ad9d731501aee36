#include "app/application.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/configuration.h"
#include "app/page_assets.h"
#include "app/start_arguments.h"
#include "app/window_icon.h"
#include "arrivals/commands.h"
#include "files/commands.h"
#include "files/content.h"
#include "fonts/commands.h"
#include "pdf/commands.h"
#include "pdf/document_store.h"
#include "recovery/commands.h"
#include "regional/commands.h"
#include "shell/close_guard.h"
#include "shell/command_set.h"
#include "shell/path_grants.h"
#include "shell/recent_files.h"
#include "signatures/commands.h"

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

// Documents opened and saved go on the desktop's list of recent files.
void remember_document(const std::string& path) {
  shell::add_recent_file(path, "application/pdf", application_identity().package_name);
}

// What the features share: the files the page may touch (granted by the
// dialogs, hand-overs, drops and journals restored), the documents held for
// the pages, the recovery journals in the user's state folder, the signatures
// kept in the user's data folder, and the desk where handed-over files wait
// for the page.
struct Program {
  shell::PathGrants grants;
  std::shared_ptr<pdf::DocumentStore> documents = std::make_shared<pdf::DocumentStore>();
  JournalStore journals{default_state_folder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"))};
  SignatureStore signatures{
      default_signature_folder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))};
  HandOverDesk desk{hand_over_events(std::string(kMainWindow)), grants};
};

// The running program's one Program: the commands, facilities and handlers
// hold on to it until the process ends.
Program& program() {
  static Program shared;
  return shared;
}

// Every feature's commands, each with its grant, in the order of the table.
shell::CommandSet program_commands(Program& program) {
  // Saves are the PDFs write_file writes; other bytes written are no documents.
  const FileWritten remember_saved = [](const std::string& path, std::string_view bytes) {
    if (content_of_bytes(bytes) == FileContent::kPdf) remember_document(path);
  };
  shell::CommandSet all;
  all.append(file_commands(kMainWindow, program.grants, remember_saved));
  all.append(arrival_commands(kMainWindow, program.desk));
  all.append(document_commands(kMainWindow, program.documents, program.grants, remember_document,
                               remember_document));
  all.append(journal_commands(kMainWindow, program.journals, journal_documents(program.documents),
                              program.grants));
  all.append(shell::close_guard_commands(kMainWindow));
  all.append(font_commands(kMainWindow));
  all.append(signature_commands(kMainWindow, program.signatures));
  all.append(regional_commands(kMainWindow, time_locale_from_environment()));
  return all;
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

void register_program(shell::ApplicationBuilder& builder) {
  Program& shared = program();
  builder.register_facility(shell::make_dialog_facility(shared.grants));
  builder.register_facility(shell::make_opener_facility(shared.grants));
  for (shell::Command& command : program_commands(shared).commands)
    builder.register_command(std::move(command));
  builder.on_files_handed_over(
      [&shared](const std::vector<std::string>& paths) { shared.desk.offer(paths); });
  builder.on_files_dropped(
      [&shared](std::string_view window, const std::vector<std::string>& paths, double x,
                double y) { receive_drop(shared.desk, shared.grants, window, paths, x, y); });
  // A page that died took its documents and its readiness with it; the page
  // loading in its place opens what it needs afresh and asks for hand-overs.
  builder.on_page_restarted([&shared](std::string_view window) {
    shared.documents->release_window(window);
    if (window == kMainWindow) shared.desk.page_gone();
  });
}

std::unique_ptr<shell::Application> start_application(std::vector<std::string> start_files,
                                                      Extension extension) {
  shell::ApplicationBuilder builder;
  register_program(builder);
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

shell::PermissionTable permission_grants() {
  // A program of its own, whose commands are never run: only their grants
  // are read.
  Program inert;
  return permission_table(program_commands(inert).permissions);
}

int run_application(int argc, char** argv) {
  const int status = start_application(files_from_command_line(argc, argv))->run();
  if (status != 0) fail("running the application failed: exit status " + std::to_string(status));
  return 0;
}

}  // namespace velloria
