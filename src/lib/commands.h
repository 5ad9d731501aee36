// The host's own commands: every page call not addressed to a facility.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/call.h"

namespace velloria {

// Called with the path of each file `write_file` has written whole.
using FileWritten = std::function<void(const std::string& path)>;

// `read_file`, `write_file` and the font commands, all taking a JSON argument
// object. Each runs to completion on the calling thread and answers before
// returning.
std::vector<shell::Command> host_commands(FileWritten written = {});

}  // namespace velloria
