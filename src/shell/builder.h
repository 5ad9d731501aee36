// shell/: our desktop shell's platform-neutral interface, over which every feature is built; it
// knows none.
//
// The shell's platform-neutral application builder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/call.h"
#include "shell/context.h"
#include "shell/path_grants.h"

namespace shell {

// A named facility: commands reachable as "plugin:<name>|<operation>" and a
// script run in every page before the page's own script.
struct Facility {
  std::string name;
  std::string page_start_script;
  // Handles "plugin:<name>|<operation>" once the permission check passed.
  // `operation` is the part after "|". Must answer the call exactly once
  // (possibly later, e.g. when a dialog closes). Returns false if unknown.
  std::function<bool(std::string_view operation, Call& call)> handle;
};

class Application {
 public:
  virtual ~Application() = default;
  // Runs the event loop until the last window closes; returns the exit status.
  // When another start of the program already runs, hands it the start files
  // (or asks it to come forward) and returns 0 at once.
  virtual int run() = 0;
  // Whether another start of the program already runs, so that run() only
  // hands over to it (no window, no page).
  virtual bool forwards() const { return false; }
};

class ApplicationBuilder {
 public:
  ApplicationBuilder& register_facility(Facility facility);
  // A host command; names are matched whole and byte for byte.
  ApplicationBuilder& register_command(Command command);
  // Called on the main thread with files to open: the start files once the
  // windows exist, then those of each later start of the program.
  using FilesHandler = std::function<void(const std::vector<std::string>& paths)>;
  ApplicationBuilder& on_files_handed_over(FilesHandler handler);
  // Called on the main thread when files are dropped onto a window: the
  // window's label, the dropped files as local paths (other dropped things,
  // such as links or text, never get here) and the drop point in the web
  // view's CSS pixels. The window itself never lets a drop reach its page.
  using DropHandler = std::function<void(
      std::string_view window_label, const std::vector<std::string>& paths, double x, double y)>;
  ApplicationBuilder& on_files_dropped(DropHandler handler);
  // Called on the main thread with a window's label when its page died (its
  // web process crashed or the system ended it) and a new page is loading in
  // its place: what the host kept for the old page is of no use to the new one.
  using PageHandler = std::function<void(std::string_view window_label)>;
  ApplicationBuilder& on_page_restarted(PageHandler handler);

  // Creates the application and its start-up windows. On failure returns
  // nullptr and sets `error` to a description.
  std::unique_ptr<Application> build(ApplicationContext context, std::string& error);

  const std::vector<Facility>& facilities() const { return facilities_; }
  const std::vector<Command>& commands() const { return commands_; }

 private:
  std::vector<Facility> facilities_;
  std::vector<Command> commands_;
  FilesHandler files_handler_;
  DropHandler drop_handler_;
  PageHandler page_restarted_;
};

// The native dialog facility ("dialog") and the URL opener ("opener") of the
// current platform backend. The dialogs grant what the user chooses in
// `grants`; the opener shows in the file manager only files `grants` holds.
// `grants` must outlive the facilities.
Facility make_dialog_facility(PathGrants& grants);
Facility make_opener_facility(const PathGrants& grants);

}  // namespace shell
