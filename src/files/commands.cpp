/*
 * Builds the page's read_file and write_file commands on the files lane. Each decodes its JSON
 * arguments, then asks the grants about the path, and only then touches the file system; a decode
 * failure, a refusal or an I/O error becomes an error reply. A read answers with the raw bytes, a
 * write with JSON null.
 */
#include "files/commands.h"

#include <string_view>
#include <variant>

#include "files/file_io.h"
#include "shell/args.h"

namespace velloria {
namespace {

constexpr std::string_view kReadFile = "read_file";
constexpr std::string_view kWriteFile = "write_file";

// Reports the failing argument and its reason under this command's name.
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
  // Called only after the write succeeded, with the bytes written; an empty callback is skipped.
  if (written) written(args.path, args.contents.view());
  return shell::Reply::json("null");
}

}  // namespace

shell::CommandSet file_commands(std::string_view window, const shell::PathGrants& grants,
                                FileWritten written) {
  // The closures hold a pointer, not a copy, so grants added later apply to calls made afterwards;
  // hence grants must outlive the set.
  const shell::PathGrants* held = &grants;
  shell::CommandSet set;
  set.add(
      shell::answered_command(std::string(kReadFile), kFilesLane,
                              [held](std::string_view json) { return run_read_file(*held, json); }),
      window);
  set.add(shell::answered_command(std::string(kWriteFile), kFilesLane,
                                  [held, written = std::move(written)](std::string_view json) {
                                    return run_write_file(*held, json, written);
                                  }),
          window);
  return set;
}

}  // namespace velloria
