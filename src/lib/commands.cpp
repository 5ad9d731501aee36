#include "lib/commands.h"

#include <cstring>
#include <new>
#include <string_view>
#include <variant>

#include "lib/args.h"
#include "lib/file_commands.h"
#include "lib/font_commands.h"

namespace velloria {
namespace {

constexpr std::string_view kReadFile = "read_file";
constexpr std::string_view kWriteFile = "write_file";

// Whole, case-sensitive, byte-wise: no prefix, suffix or case-folded match.
bool named(const std::string& command, std::string_view name) {
  return command.size() == name.size() &&
         std::memcmp(command.data(), name.data(), name.size()) == 0;
}

shell::Reply run_read_file(std::string_view json) {
  ReadFileArgs args;
  if (auto error = decode_read_file_args(json, args)) {
    return shell::Reply::error(arg_error_text(kReadFile, *error));
  }
  auto result = read_file(args.path);
  if (auto* failure = std::get_if<FileError>(&result)) return shell::Reply::error(failure->text);
  return shell::Reply::binary(std::move(std::get<std::string>(result)));
}

shell::Reply run_write_file(std::string_view json) {
  WriteFileArgs args;
  if (auto error = decode_write_file_args(json, args)) {
    return shell::Reply::error(arg_error_text(kWriteFile, *error));
  }
  if (auto failure = write_file(args.path, args.contents.view())) {
    return shell::Reply::error(failure->text);
  }
  return shell::Reply::json("null");
}

// Any allocation failure along the way (the decoded list, the file's buffer,
// the answer) ends the call with "out of memory" instead of the host.
template <typename Command>
shell::Reply guarded(Command command, std::string_view json) {
  try {
    return command(json);
  } catch (const std::bad_alloc&) {
    return shell::Reply::error("out of memory");
  }
}

}  // namespace

bool dispatch_command(shell::Call& call) {
  shell::Reply reply;
  if (named(call.command, kWriteFile)) {
    reply = guarded(run_write_file, call.args);
  } else if (named(call.command, kReadFile)) {
    reply = guarded(run_read_file, call.args);
  } else if (const FontCommand font_command = font_command_named(call.command)) {
    reply = guarded(font_command, call.args);
  } else {
    return false;
  }
  // Answered outside the guard, so the answer is given exactly once.
  call.respond(std::move(reply));
  return true;
}

}  // namespace velloria
