// What one feature adds to the program: its commands, each with the permission
// entry that lets a page call it. The application only puts the sets together.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/call.h"
#include "shell/permissions.h"

namespace shell {

struct CommandSet {
  std::vector<Command> commands;
  std::vector<Permission> permissions;

  // Adds `command`, granted to the pages of the app's own origin in the
  // windows matching `window`.
  void add(Command command, std::string_view window);
  // Adds every command of `other` with its entries, after the ones held.
  void append(CommandSet other);
};

// A command answered by `run(args)`, exactly once, on the worker `lane` (none:
// on the main thread; see Command::worker_lane). An allocation failure
// anywhere along the way (the decoded arguments, a file's buffer, the answer)
// answers "out of memory" instead of ending the host.
Command answered_command(std::string name, std::string_view lane,
                         std::function<Reply(std::string_view args)> run);

}  // namespace shell
