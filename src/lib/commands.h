// The host's own commands: every page call not addressed to a facility.
#pragma once

#include <vector>

#include "shell/call.h"

namespace velloria {

// `read_file`, `write_file` and the font commands, all taking a JSON argument
// object. Each runs to completion on the calling thread and answers before
// returning.
std::vector<shell::Command> host_commands();

}  // namespace velloria
