#include "app/application.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "app/document_commands.h"
#include "lib/commands.h"
#include "lib/configuration.h"
#include "lib/page_assets.h"
#include "lib/window_icon.h"

namespace velloria {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr int kStartupFailure = 101;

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

}  // namespace

shell::ApplicationContext build_application_context(const shell::AssetTable& assets) {
  shell::ApplicationContext context;
  context.identity = application_identity();
  context.windows.push_back(main_window_definition());
  context.assets = assets;
  context.permissions = permission_grants();
  context.window_icon = shell::Icon{velloria_window_icon_png()};
  return context;
}

std::unique_ptr<shell::Application> start_application(Extension extension) {
  shell::ApplicationBuilder builder;
  builder.register_facility(shell::make_dialog_facility());
  builder.register_facility(shell::make_opener_facility());
  for (shell::Command& command : host_commands()) builder.register_command(std::move(command));
  for (shell::Command& command : document_commands()) builder.register_command(std::move(command));
  for (shell::Command& command : extension.commands) builder.register_command(std::move(command));

  shell::ApplicationContext context = build_context_on_thread(velloria_page_assets());
  for (shell::Permission& grant : extension.grants)
    context.permissions.entries.push_back(std::move(grant));

  std::string error;
  std::unique_ptr<shell::Application> app = builder.build(std::move(context), error);
  if (!app) fail("running the application failed: " + error);
  return app;
}

void run_application() {
  const int status = start_application()->run();
  if (status != 0) fail("running the application failed: exit status " + std::to_string(status));
}

}  // namespace velloria
