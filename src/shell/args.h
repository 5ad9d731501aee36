// Decoding the argument object of the host's file commands.
//
// The argument object arrives as JSON text from the page and is untrusted: any
// byte sequence must give either the decoded arguments or an argument error,
// never a crash, and never a JSON value per element. `contents` is decoded
// straight from the text into a byte buffer, so a 50 MB document sent as a
// 200 MB list of numbers costs one 50 MB buffer and one pass.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json_reader.h"

namespace velloria {

// Why an argument was refused: the argument's name and the reason (the page
// sees them through shell::invalid_args).
struct ArgError {
  std::string argument;
  std::string reason;
};

// Reads one member's value: called with the reader at the value, which it
// must read or skip. False on a syntax error (the reader says which).
using MemberReader = std::function<bool(JsonReader& in, const std::string& key)>;

// Walks the argument object `json` member by member, in order. A syntax error
// anywhere, or a value that is not an object, is an error naming `first` (the
// command's first argument); the members' own problems are the caller's.
std::optional<ArgError> read_argument_object(std::string_view json, std::string_view first,
                                             const MemberReader& member);

struct ReadFileArgs {
  std::string path;
};

struct WriteFileArgs {
  std::string path;
  ByteBuffer contents;  // one byte per element of the list, in list order
};

// Decodes `{"path": string}`. Other keys are ignored; the whole text must be
// well-formed JSON. On failure returns the error and leaves `out` unspecified.
std::optional<ArgError> decode_read_file_args(std::string_view json, ReadFileArgs& out);

// Decodes `{"path": string, "contents": [0..255, ...]}`. Every element is
// checked before this returns. When several things are wrong, the error names
// `path`. Throws std::bad_alloc when the byte buffer cannot be had.
std::optional<ArgError> decode_write_file_args(std::string_view json, WriteFileArgs& out);

}  // namespace velloria
