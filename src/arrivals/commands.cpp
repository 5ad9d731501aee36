/*
 * Wires files arriving from outside the page to the shell: the take_hand_over command, an emitter
 * that forwards each hand-over as an event, and drop handling. A drop holding a PDF goes through
 * the desk like any other hand-over; otherwise its pictures go straight to the page as one event.
 */
#include "arrivals/commands.h"

#include <cstdio>
#include <utility>

#include "arrivals/drops.h"
#include "shell/events.h"

namespace velloria {

shell::CommandSet arrival_commands(std::string_view window, HandOverDesk& desk) {
  shell::CommandSet set;
  set.add(take_hand_over_command(desk), window);
  return set;
}

HandOverDesk::Emit hand_over_events(std::string window) {
  // Holds its own copy of the window name, since the desk may call this at any later time.
  return [window = std::move(window)](const std::string& detail) {
    std::string error;
    if (!shell::emit_event(window, "file-handed-over", detail, error))
      std::fprintf(stderr, "velloria: a file could not be handed to the page: %s\n", error.c_str());
  };
}

void receive_drop(HandOverDesk& desk, shell::PathGrants& grants, std::string_view window,
                  const std::vector<std::string>& paths, double x, double y) {
  const DropDecision decision = decide_drop(paths);
  // Files handed to the page are the page's to read, as if picked in a
  // dialog: the desk grants them as it takes them.
  if (!decision.documents.empty()) {
    desk.offer(decision.documents);
    return;
  }
  if (decision.pictures.empty()) return;
  // Granted before the event is sent, so the page's first read of each picture is allowed.
  for (const std::string& path : decision.pictures) grants.allow_read(path);
  std::string error;
  if (!shell::emit_event(window, "picture-dropped", picture_drop_json(decision.pictures, x, y),
                         error))
    std::fprintf(stderr, "velloria: a dropped picture could not be handed to the page: %s\n",
                 error.c_str());
}

}  // namespace velloria
