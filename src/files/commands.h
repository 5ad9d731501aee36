// The host's own commands: every page call not addressed to a facility.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/call.h"
#include "shell/path_grants.h"

namespace velloria {

// Called with the path and the bytes of each file `write_file` has written whole.
using FileWritten = std::function<void(const std::string& path, std::string_view bytes)>;

// `read_file`, `write_file` and the font commands, all taking a JSON argument
// object. Each runs to completion on the calling thread and answers before
// returning. The file commands touch only files `grants` allows (read_file what
// may be read, write_file what may be written) and refuse any other path before
// the file system is asked; `grants` must outlive the commands.
std::vector<shell::Command> host_commands(const shell::PathGrants& grants = shell::path_grants(),
                                          FileWritten written = {});

}  // namespace velloria
