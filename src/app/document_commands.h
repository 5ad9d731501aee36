// The commands over the documents the host read for a page: opening and
// closing them, and qpdf's inspect, prepare and finish steps.
#pragma once

#include <vector>

#include "shell/call.h"

namespace velloria {

// The commands share one store of held documents, which lives as long as the
// longest-lived of them (the application's).
std::vector<shell::Command> document_commands();

}  // namespace velloria
