// The commands over the documents the host read for a page: opening and
// closing them, and qpdf's inspect, prepare and finish steps.
#pragma once

#include <vector>

#include "shell/call.h"
#include "shell/path_grants.h"

namespace velloria {

// The commands share one store of held documents, which lives as long as the
// longest-lived of them (the application's). `open_document` reads only what
// `grants` allows to be read; `grants` must outlive the commands.
std::vector<shell::Command> document_commands(
    const shell::PathGrants& grants = shell::path_grants());

}  // namespace velloria
