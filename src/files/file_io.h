// Reading and writing whole files for the page.
//
// Paths are the file system's own names, used byte for byte. The page's paths
// come from the native dialogs, whose GTK layer converts them to UTF-8 for the
// page (g_filename_to_utf8) and back (g_filename_from_utf8); on Linux with a
// UTF-8 locale both are the identity, so the bytes the page sends are used as
// they are. A relative path resolves against the process's current folder.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velloria {

// A failed file operation: the text the page shows unchanged, e.g.
// "No such file or directory (os error 2)".
struct FileError {
  std::string text;
};

// The system's message for `code`, trailing white space removed, then
// " (os error <code>)".
std::string os_error_text(int code);

// The system's message for errno value `code`, as a FileError.
FileError os_error(int code);

// Every byte of the regular file at `path`. Anything but a regular file (a
// folder, a named pipe, a device) is refused without blocking.
std::variant<std::string, FileError> read_file(const std::string& path);

// Replaces the file at `path` with exactly `bytes`, or creates it. The bytes go
// to a temporary file next to the destination, which is flushed to disk and then
// renamed over it, so a failure leaves an existing file as it was. A replaced
// file keeps its permission bits (and owner, where the process may set it); a
// symbolic link is written through to its target. A writable file that cannot
// be replaced that way (its folder takes no new files, or a sticky folder keeps
// it) is rewritten in place. Folders on the way are never created. With
// `mode`, the written file gets exactly those permission bits instead (from
// its first byte on: nothing else ever sees it with others).
std::optional<FileError> write_file(const std::string& path, std::string_view bytes,
                                    std::optional<mode_t> mode = std::nullopt);

// Makes the absolute folder `path` ours alone (0700), creating it and every
// missing folder on the way with that mode, as the base directory rules ask
// of the user's data and state folders; existing folders on the way are left
// as they are.
std::optional<FileError> make_private_folders(const std::string& path);

}  // namespace velloria
