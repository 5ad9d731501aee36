// The commands over the documents the host read for a page: opening and
// closing them, and qpdf's inspect, prepare and finish steps.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/call.h"
#include "shell/path_grants.h"

namespace velloria {

// Called with the path of each PDF open_document has handed to a page.
using DocumentOpened = std::function<void(const std::string& path)>;

// The commands share one store of held documents, which lives as long as the
// longest-lived of them (the application's). `open_document` reads only what
// `grants` allows to be read; `grants` must outlive the commands.
std::vector<shell::Command> document_commands(
    const shell::PathGrants& grants = shell::path_grants(), DocumentOpened opened = {});

}  // namespace velloria
