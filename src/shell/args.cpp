#include "shell/args.h"

#include "shell/json_reader.h"

namespace velloria {
namespace {

// What the decoder found for one argument. The last occurrence of a key wins,
// as in the page's own JSON.
struct Slot {
  bool seen = false;
  std::string problem;  // empty when the value was usable
};

// Decodes the argument object; `contents` is null for commands without it.
// Every syntax error names `path`, the first argument of both commands.
std::optional<ArgError> decode(std::string_view json, std::string& path, ByteBuffer* contents) {
  Slot path_slot;
  Slot contents_slot;
  const auto member = [&](JsonReader& in, const std::string& key) {
    if (key == "path") {
      path_slot = Slot{true, {}};
      path.clear();
      if (in.peek() == '"') {
        if (!in.read_string(&path)) return false;
        if (path.find('\0') != std::string::npos) {
          path_slot.problem = "a path cannot contain a NUL character";
        }
        return true;
      }
      std::string description;
      if (!in.describe_and_skip(description)) return false;
      path_slot.problem = "invalid type: " + description + ", expected a string";
      return true;
    }
    if (contents && key == "contents") {
      contents_slot = Slot{true, {}};
      contents->clear();
      if (in.peek() == '[') return in.read_byte_list(*contents, contents_slot.problem);
      std::string description;
      if (!in.describe_and_skip(description)) return false;
      contents_slot.problem =
          "invalid type: " + description + ", expected an array of whole numbers from 0 to 255";
      return true;
    }
    return in.skip_value();
  };
  if (auto error = read_argument_object(json, "path", member)) return error;

  if (!path_slot.seen) return ArgError{"path", "missing required key path"};
  if (!path_slot.problem.empty()) return ArgError{"path", path_slot.problem};
  if (contents) {
    if (!contents_slot.seen) return ArgError{"contents", "missing required key contents"};
    if (!contents_slot.problem.empty()) return ArgError{"contents", contents_slot.problem};
  }
  return std::nullopt;
}

}  // namespace

std::optional<ArgError> read_argument_object(std::string_view json, std::string_view first,
                                             const MemberReader& member) {
  JsonReader in(json);
  const auto malformed = [&]() { return ArgError{std::string(first), in.syntax_error()}; };
  in.skip_ws();
  if (in.peek() != '{') {
    std::string description;
    if (!in.describe_and_skip(description)) return malformed();
    in.skip_ws();
    if (!in.at_end()) {
      in.fail("unexpected text after the value");
      return malformed();
    }
    return ArgError{std::string(first), "expected an argument object, found " + description};
  }
  in.consume('{');
  in.skip_ws();
  if (!in.consume('}')) {
    std::string key;
    for (;;) {
      key.clear();
      if (!in.read_member_key(&key)) return malformed();
      in.skip_ws();
      if (!member(in, key)) return malformed();
      if (in.next_member()) continue;
      if (in.failed()) return malformed();
      break;
    }
  }
  if (!in.finish()) return malformed();
  return std::nullopt;
}

std::optional<ArgError> decode_read_file_args(std::string_view json, ReadFileArgs& out) {
  return decode(json, out.path, nullptr);
}

std::optional<ArgError> decode_write_file_args(std::string_view json, WriteFileArgs& out) {
  auto error = decode(json, out.path, &out.contents);
  // The memory of a large list that turned out to be unusable goes back at once.
  if (error) out.contents.release();
  return error;
}

}  // namespace velloria
