#include "files/commands.h"

#include <new>
#include <string_view>
#include <variant>

#include "files/file_io.h"
#include "fonts/commands.h"
#include "shell/args.h"

namespace velloria {
namespace {

constexpr std::string_view kReadFile = "read_file";
constexpr std::string_view kWriteFile = "write_file";

shell::Reply refuse(std::string_view command, const ArgError& error) {
  return shell::Reply::error(shell::invalid_args(error.argument, command, error.reason));
}

shell::Reply run_read_file(const shell::PathGrants& grants, std::string_view json) {
  ReadFileArgs args;
  if (auto error = decode_read_file_args(json, args)) {
    return refuse(kReadFile, *error);
  }
  if (auto refusal = grants.check_read(args.path)) return shell::Reply::error(*refusal);
  auto result = read_file(args.path);
  if (auto* failure = std::get_if<FileError>(&result)) return shell::Reply::error(failure->text);
  return shell::Reply::binary(std::move(std::get<std::string>(result)));
}

shell::Reply run_write_file(const shell::PathGrants& grants, std::string_view json,
                            const FileWritten& written) {
  WriteFileArgs args;
  if (auto error = decode_write_file_args(json, args)) {
    return refuse(kWriteFile, *error);
  }
  if (auto refusal = grants.check_write(args.path)) return shell::Reply::error(*refusal);
  if (auto failure = write_file(args.path, args.contents.view())) {
    return shell::Reply::error(failure->text);
  }
  if (written) written(args.path, args.contents.view());
  return shell::Reply::json("null");
}

// Any allocation failure along the way (the decoded list, the file's buffer,
// the answer) ends the call with "out of memory" instead of the host.
template <typename Command>
shell::Reply guarded(const Command& command, std::string_view json) {
  try {
    return command(json);
  } catch (const std::bad_alloc&) {
    return shell::Reply::error("out of memory");
  }
}

}  // namespace

std::vector<shell::Command> host_commands(const shell::PathGrants& grants, FileWritten written) {
  const auto command = [](std::string_view name,
                          std::function<shell::Reply(std::string_view)> run) {
    shell::Command entry;
    entry.name = std::string(name);
    // Answered outside the guard, so the answer is given exactly once.
    entry.run = [run = std::move(run)](shell::Call& call) {
      call.respond(guarded(run, call.args));
    };
    return entry;
  };
  const shell::PathGrants* held = &grants;
  std::vector<shell::Command> commands{
      command(kReadFile, [held](std::string_view json) { return run_read_file(*held, json); }),
      command(kWriteFile, [held, written = std::move(written)](std::string_view json) {
        return run_write_file(*held, json, written);
      })};
  for (const std::string_view name : kFontCommandNames) {
    commands.push_back(command(name, font_command_named(name)));
  }
  return commands;
}

}  // namespace velloria
