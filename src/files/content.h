// What a file's bytes are: their kind, read from the bytes alone (never from
// the file's name or from what the page says about it), and their SHA-256,
// which names a document by what it holds.
#pragma once

#include <string>
#include <string_view>

namespace velloria {

enum class FileContent { kPdf, kPng, kJpeg, kOther };

// What `head` (a file's first bytes; at least the first 1024 where the file
// has them) shows the file to be.
FileContent content_of_bytes(std::string_view head);

// What the file at `path` is; kOther for a folder, a missing or unreadable
// file, or anything but a regular file.
FileContent content_of_file(const std::string& path);

// The SHA-256 of `bytes` as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace velloria
