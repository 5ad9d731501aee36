// A strict JSON (RFC 8259) reader over untrusted text, kept for the one place
// that needs its speed: write_file's byte list (and the older commands that
// share its argument reading: files, pdf, fonts). Argument objects of commands
// added from now on are read with nlohmann::json (recovery/commands.cpp shows
// how), which is fast enough for anything but a document's bytes as numbers.
//
// It reads in one pass without recursion (nesting costs one byte of an
// explicit stack per level), checks that strings are well-formed UTF-8, and
// reads a list of bytes straight into a buffer.
//
// Why not nlohmann::json's SAX parser, which the host links anyway: decoding
// write_file's `contents` through it into the same byte buffer takes about
// 8 times as long (10 MB document: 0.75 s against 0.09 s of processor time,
// bench/bridge/decode_bench), far past the 2x we would trade for less code;
// its lexer copies every number into a buffer of its own before converting it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velloria {

// A growable byte buffer whose unused capacity is never written, so reserving
// for the largest possible list costs address space, not memory.
class ByteBuffer {
 public:
  // Makes room for `capacity` bytes in all; throws std::bad_alloc.
  void reserve(std::size_t capacity);
  // Gives back the capacity beyond the size.
  void shrink_to_fit();
  void clear() { size_ = 0; }
  void release() { *this = ByteBuffer(); }

  char* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  void set_size(std::size_t size) { size_ = size; }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text);

  // The first syntax error, "malformed argument object: … at byte N".
  bool failed() const { return !syntax_error_.empty(); }
  const std::string& syntax_error() const { return syntax_error_; }

  void skip_ws();
  bool at_end() const { return p_ == end_; }
  char peek() const { return p_ < end_ ? *p_ : '\0'; }
  bool consume(char c);
  // Records the first syntax error at the cursor; always returns false.
  bool fail(std::string_view what);
  // After an object member's value: true when another member follows (","),
  // false at the object's "}" or on a syntax error (then failed()).
  bool next_member();
  // Only white space left; otherwise records the error and returns false.
  bool finish();

  // A string; its decoded bytes go to `out` when given.
  bool read_string(std::string* out);
  // `"key" :` with white space around; the decoded key goes to `key`.
  bool read_member_key(std::string* key);
  // One complete value of any kind, nested or not.
  bool skip_value();
  // Consumes the value at the cursor and names it for an error, e.g.
  // "integer `5`", "floating point `1.5`", "boolean `true`", "null", "array".
  bool describe_and_skip(std::string& description);

  // A whole number from 0 to `max` ("-0" is zero) into `value`. Anything else
  // leaves `value` empty and is named in `found` the way an argument error
  // quotes it ("invalid value: integer `70000`", "invalid type: string"). The
  // value is consumed either way; false only on a syntax error.
  bool read_uint(std::uint32_t max, std::optional<std::uint32_t>& value, std::string& found);

  // A list of whole numbers from 0 to 255 into `out`. The first element that
  // is not one is described in `problem` ("invalid value: integer `256` at
  // index 3, …"); the rest of the list is then only checked for syntax.
  bool read_byte_list(ByteBuffer& out, std::string& problem);

 private:
  bool fail_unexpected(std::string_view wanted);
  bool read_number(std::string_view& text, bool& integral);
  bool digits();
  bool read_literal(std::string_view word);
  bool skip_scalar();
  bool read_escape(std::string* out);
  bool read_unicode_escape(std::string* out);
  bool hex4(unsigned& value);
  bool read_utf8(std::string* out);
  bool read_odd_byte(ByteBuffer& out, std::string& problem, std::size_t index);

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string syntax_error_;
};

// Why `text` is not exactly one JSON object (white space around it allowed):
// the reader's syntax error, or "expected an argument object, found <kind>";
// nullopt when it is one.
std::optional<std::string> argument_object_problem(std::string_view text);

}  // namespace velloria
