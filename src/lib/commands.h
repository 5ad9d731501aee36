// The host's own commands, reached by every page call not addressed to a facility.
#pragma once

#include "shell/call.h"

namespace velloria {

// Answers `read_file`, `write_file` and the font commands (names matched byte
// for byte) and returns true; returns false, answering nothing, for any other
// name. A handled call runs to completion on the calling thread and is
// answered before this returns.
bool dispatch_command(shell::Call& call);

}  // namespace velloria
