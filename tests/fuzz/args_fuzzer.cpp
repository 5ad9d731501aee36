// Any bytes as the argument object of read_file and write_file: decoding must
// end in arguments or an argument error, never a crash, and must agree with a
// reference decode through nlohmann::json's value tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/args.h"

namespace {

using velloria::ArgError;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void check(bool condition, const char* what) {
  if (!condition) broken(what);
}

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// What the commands should see, taken from the value tree.
struct Expected {
  std::optional<std::string> path_problem;      // argument error for `path`
  std::optional<std::string> contents_problem;  // argument error for `contents`
  std::string path;
  std::string contents;
};

Expected expect_from(const nlohmann::json& args) {
  Expected e;
  if (!args.is_object()) {
    e.path_problem = "expected an argument object";
    return e;
  }
  const auto path = args.find("path");
  if (path == args.end()) {
    e.path_problem = "missing required key path";
  } else if (!path->is_string()) {
    e.path_problem = "invalid type";
  } else if (path->get_ref<const std::string&>().find('\0') != std::string::npos) {
    e.path_problem = "a path cannot contain a NUL character";
  } else {
    e.path = path->get<std::string>();
  }
  const auto contents = args.find("contents");
  if (contents == args.end()) {
    e.contents_problem = "missing required key contents";
  } else if (!contents->is_array()) {
    e.contents_problem = "invalid type";
  } else {
    for (const auto& element : *contents) {
      const bool is_byte = (element.is_number_unsigned() && element.get<std::uint64_t>() <= 255) ||
                           (element.is_number_integer() && !element.is_number_unsigned() &&
                            element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= 255);
      if (!is_byte) {
        // "invalid value" or "invalid type": the tree turns an integer too
        // large for 64 bits into a floating-point number, the decoder does not.
        e.contents_problem = "invalid ";
        break;
      }
      e.contents.push_back(static_cast<char>(element.get<std::int64_t>()));
    }
  }
  return e;
}

void check_error(const std::optional<ArgError>& error, const char* argument,
                 const std::string& reason_start) {
  check(error.has_value(), "an argument error was expected");
  check(error->argument == argument, "the error names the wrong argument");
  check(starts_with(error->reason, reason_start), "the error gives an unexpected reason");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  velloria::ReadFileArgs read;
  const auto read_error = velloria::decode_read_file_args(text, read);
  velloria::WriteFileArgs write;
  const auto write_error = velloria::decode_write_file_args(text, write);

  // The two commands agree about `path`, and errors are never empty.
  if (read_error) {
    check(read_error->argument == "path", "read_file can only refuse `path`");
    check(!read_error->reason.empty(), "an error without a reason");
    check(
        write_error && write_error->argument == "path" && write_error->reason == read_error->reason,
        "write_file must refuse `path` as read_file does");
  } else {
    check(read.path.find('\0') == std::string::npos, "a path with a NUL byte was accepted");
    check(!write_error || write_error->argument == "contents", "path accepted by one, not both");
    if (!write_error) check(write.path == read.path, "the commands decode different paths");
  }
  if (write_error) check(write.contents.size() == 0, "a refused list keeps its memory");

  // JSON allows no raw NUL byte anywhere, but the reference's lexer takes one for
  // the end of the input and would accept the text before it.
  if (text.find('\0') != std::string_view::npos) {
    check_error(read_error, "path", "malformed argument object: ");
    return 0;
  }

  // The reference: nlohmann::json's value tree of the same text.
  nlohmann::json tree;
  try {
    tree = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error&) {
    check_error(read_error, "path", "malformed argument object: ");
    return 0;
  } catch (const nlohmann::json::out_of_range&) {
    return 0;  // a number beyond double's range: valid JSON that the tree refuses
  }
  const Expected expected = expect_from(tree);
  if (expected.path_problem) {
    check_error(read_error, "path", "");
    check_error(write_error, "path", "");
    return 0;
  }
  check(!read_error, "read_file refused a good argument object");
  check(read.path == expected.path, "read_file decoded another path");
  if (expected.contents_problem) {
    check_error(write_error, "contents", *expected.contents_problem);
    return 0;
  }
  check(!write_error, "write_file refused a good argument object");
  check(write.contents.view() == expected.contents, "write_file decoded other bytes");
  return 0;
}
