// Files handed to the program from outside the page: on its command line (as
// app/start_arguments.h reads it), by a second start of the program, or by a
// drop. The page opens them
// through its own open path, so a file that cannot be opened gets the same
// notice as one picked in the open dialog.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/call.h"
#include "shell/path_grants.h"

namespace velloria {

// One hand-over as the page sees it: the file to open and the ones left unopened
// (the page holds one document at a time).
struct HandOver {
  std::string path;
  std::vector<std::string> others;
};

// `{"path": ..., "others": [...]}`.
std::string hand_over_json(const HandOver& hand_over);

// Holds a hand-over until the page can take it. A page that is still loading
// would miss an event, so the page asks once it is ready ("take_hand_over");
// from then on each hand-over goes to it at once as an event, until that page
// is gone (its web process ended and a new page is loading in its place): the
// new page has to ask again, and hand-overs wait for it meanwhile. While they
// wait, a newer hand-over replaces an older one: the last one wins. Every file handed
// over may be read by the page from then on (it is the user's choice as much
// as an open dialog's answer), the ones left unopened included.
class HandOverDesk {
 public:
  // Sends the detail JSON of a "file-handed-over" event to the page.
  using Emit = std::function<void(const std::string& detail_json)>;

  // `grants` receives the files handed over and must outlive the desk.
  HandOverDesk(Emit emit, shell::PathGrants& grants) : emit_(std::move(emit)), grants_(grants) {}

  // Files from the command line or from another start; nothing for none.
  void offer(const std::vector<std::string>& paths);

  // The page's question at start: the waiting hand-over's JSON or "null".
  // Marks the page ready for events.
  std::string take();

  // The page that asked is gone; hand-overs wait for the next one to ask.
  void page_gone() { page_ready_ = false; }

 private:
  Emit emit_;
  shell::PathGrants& grants_;
  bool page_ready_ = false;
  std::optional<HandOver> waiting_;
};

// The "take_hand_over" command, answering from `desk`, which must outlive it.
shell::Command take_hand_over_command(HandOverDesk& desk);

}  // namespace velloria
