// files/: whole files for the page, read and safely written, what their bytes are (kind, SHA-256),
// and the commands over them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_set.h"
#include "shell/path_grants.h"

namespace velloria {

// The worker lane of whole files read and written (open_document's reading
// too, so a file saved and then opened is read as it was written); see
// shell::Command::worker_lane.
inline constexpr std::string_view kFilesLane = "files";

// Called with the path and the bytes of each file `write_file` has written
// whole, on the thread that wrote it.
using FileWritten = std::function<void(const std::string& path, std::string_view bytes)>;

// `read_file` and `write_file`, granted to the windows matching `window`, both
// taking a JSON argument object. Each answers before returning; the shell runs
// them on the files lane. They touch only files `grants` allows
// (read_file what may be read, write_file what may be written) and refuse any
// other path before the file system is asked; `grants` must outlive them.
shell::CommandSet file_commands(std::string_view window, const shell::PathGrants& grants,
                                FileWritten written = {});

}  // namespace velloria
