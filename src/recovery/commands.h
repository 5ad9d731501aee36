// The page's commands over its recovery journals (see journal_store.h), and
// the start-up question of what there is to put back.
#pragma once

#include <vector>

#include "recovery/journal_store.h"
#include "shell/call.h"

namespace velloria {

// journal_begin, journal_write (raw body), journal_picture_write (raw body),
// journal_picture_read, journal_remove, journal_set_aside, journal_release,
// journal_start and journal_settled. `store` must outlive them.
std::vector<shell::Command> journal_commands(JournalStore& store);

}  // namespace velloria
