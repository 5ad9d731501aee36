// app/: composition only (identity, window, start arguments, assets, icon); puts the features
// together.
//
// Start-up of the program: registrations, the application context, the shell.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/assets.h"
#include "shell/builder.h"
#include "shell/context.h"

namespace velloria {

// What a test build adds to the program: commands and their grants.
struct Extension {
  std::vector<shell::Command> commands;
  std::vector<shell::Permission> grants;
  bool unique = true;  // false: runs beside any other start of the program
};

// The files named by the program's arguments (argv[1..]), as absolute paths.
// Arguments it cannot follow print one line on stderr and end the process with
// status 2.
std::vector<std::string> files_from_command_line(int argc, char** argv);

// Registers on `builder` all the program answers to: the "dialog" and
// "opener" facilities, the host commands, and what happens to files handed
// over or dropped and to a window whose page restarted. Each command and
// facility has its grants in build_application_context's permissions.
void register_program(shell::ApplicationBuilder& builder);

// The whole program: registers "dialog", then "opener", then the host commands,
// builds the context on a second thread with an 8 MiB stack, builds the
// application and runs it until its window closes. A start-up failure prints
// one line on stderr and ends the process with status 101. Returns the exit
// status (0 also for a start that handed its files to a running program).
int run_application(int argc, char** argv);

// Everything run_application does before running the event loop: the built
// application with its window created and the page loading, the start files
// waiting for the page. Exits with 101 on failure; never returns nullptr.
std::unique_ptr<shell::Application> start_application(std::vector<std::string> start_files,
                                                      Extension extension = {});

// The application's build-time description around the given page assets.
shell::ApplicationContext build_application_context(const shell::AssetTable& assets);

}  // namespace velloria
