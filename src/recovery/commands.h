// recovery/: the journals that keep unsaved work through a crash, and the page's commands over
// them.
//
// The page's commands over its recovery journals (see journal_store.h), and
// the start-up question of what there is to put back.
#pragma once

#include <string_view>

#include "recovery/journal_store.h"
#include "shell/command_set.h"
#include "shell/path_grants.h"

namespace velloria {

// journal_begin, journal_write (raw body), journal_picture_write (raw body),
// journal_picture_read, journal_remove, journal_set_aside, journal_release,
// journal_start and journal_settled, granted to the windows matching `window`.
// The documents of the journals journal_start offers back become readable in
// `grants`. `store` and `grants` must outlive the commands.
shell::CommandSet journal_commands(std::string_view window, JournalStore& store,
                                   shell::PathGrants& grants);

}  // namespace velloria
