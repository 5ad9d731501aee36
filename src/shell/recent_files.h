// The desktop's list of recently used files (what file managers and open
// dialogs offer under "Recent"). Implemented by the platform backend.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// Adds the file at `path` (UTF-8, absolute) of type `mime_type` to the list,
// as used now by this program, which `program` (its command) starts again. Quietly does nothing
// where there is no such list or the path cannot be named. Callable from any
// thread (a worker that has just read or written the file): the entry is added
// from the main thread's event loop.
void add_recent_file(const std::string& path, std::string_view mime_type, std::string_view program);

}  // namespace shell
