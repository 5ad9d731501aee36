// arrivals/: files that reach the program from outside the page, handed over (command line as
// app/ reads it, a second start) or dropped onto the window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "arrivals/hand_over.h"
#include "shell/command_set.h"
#include "shell/path_grants.h"

namespace velloria {

// "take_hand_over", answering from `desk` (which must outlive it), granted to
// the windows matching `window`.
shell::CommandSet arrival_commands(std::string_view window, HandOverDesk& desk);

// Sends each hand-over to the page of `window` as a "file-handed-over" event;
// one that cannot be sent is told of on stderr.
HandOverDesk::Emit hand_over_events(std::string window);

// A drop onto `window`: PDFs open as a hand-over does; pictures become
// readable in `grants` and go to the page, which places them if the point is
// on a page; anything else is left.
void receive_drop(HandOverDesk& desk, shell::PathGrants& grants, std::string_view window,
                  const std::vector<std::string>& paths, double x, double y);

}  // namespace velloria
