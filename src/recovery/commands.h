// recovery/: the journals that keep unsaved work through a crash, and the page's commands over
// them.
//
// The page's commands over its recovery journals (see journal_store.h), and
// the start-up question of what there is to put back.
//
// A journal is named by the token of its open document (the host read that
// document itself, so it knows its path, size and SHA-256), or by the number
// journal_start offered it under. Nothing a page says is taken as a path: it
// can neither start a journal for a file nobody opened nor have a file granted
// by offering it back to itself. The document of an offered journal is read
// for the page only when it asks journal_restore, which follows the user's
// choice to put the work back.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "recovery/journal_store.h"
#include "shell/call.h"
#include "shell/command_set.h"
#include "shell/path_grants.h"

namespace velloria {

// The worker lane of the journal commands (see shell::Command::worker_lane).
inline constexpr std::string_view kJournalLane = "journal";

// What the journal commands need of the documents the host read for pages.
struct JournalDocuments {
  // The document held under `token` for the window `window`, as read.
  std::function<std::optional<JournalSource>(std::string_view window, std::string_view token)> find;
  // Reads `source.path` for `window` and answers as open_document does (token,
  // then bytes), setting `held`, while it is still the document `source`
  // names; otherwise a reply that says why not.
  std::function<shell::Reply(std::string_view window, const JournalSource& source, bool& held)>
      open;
};

// journal_begin, journal_write (raw body), journal_picture_write (raw body),
// journal_picture_read, journal_remove, journal_set_aside, journal_release,
// journal_start, journal_restore and journal_settled, all on the journal's
// worker lane, granted to the windows matching `window`. The document journal_restore reads becomes
// readable in `grants`. `store` and `grants` must outlive them.
shell::CommandSet journal_commands(std::string_view window, JournalStore& store,
                                   JournalDocuments documents, shell::PathGrants& grants);

}  // namespace velloria
