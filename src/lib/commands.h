// The host's own commands: every page call not addressed to a facility.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/call.h"
#include "shell/path_grants.h"

namespace velloria {

// The worker lanes of the host's slow commands (see shell::Command): whole
// files read and written (open_document too), fonts, qpdf's work on
// documents, the recovery journals.
inline constexpr std::string_view kFilesLane = "files";
inline constexpr std::string_view kFontsLane = "fonts";
inline constexpr std::string_view kDocumentsLane = "documents";
inline constexpr std::string_view kJournalLane = "journal";

// Called with the path and the bytes of each file `write_file` has written
// whole, on the thread that wrote it.
using FileWritten = std::function<void(const std::string& path, std::string_view bytes)>;

// `read_file`, `write_file` and the font commands, all taking a JSON argument
// object. Each answers before returning; the shell runs them on worker lanes,
// file commands on one, font commands on another. The file commands touch only files `grants`
// allows (read_file what may be read, write_file what may be written) and refuse any other path
// before the file system is asked; `grants` must outlive the commands.
std::vector<shell::Command> host_commands(const shell::PathGrants& grants = shell::path_grants(),
                                          FileWritten written = {});

}  // namespace velloria
