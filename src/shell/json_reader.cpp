/*
 * Checks and reads the JSON text of an argument object with one forward-only cursor, p_, that
 * moves from begin_ to end_ over strings, numbers, literals and whole containers. Each read method
 * returns false on a syntax error once fail() has recorded a message with its byte offset, and the
 * first such message is kept. A wrong kind of value, such as a list element that is not a byte or
 * a top-level value that is not an object, is reported as separate text rather than as a syntax
 * error, so the rest of the text is still checked. argument_object_problem combines these checks
 * for a single top-level value.
 */
#include "shell/json_reader.h"

#include <cstring>
#include <new>
#include <vector>

namespace velloria {
namespace {

constexpr std::string_view kByteExpectation = ", expected a whole number from 0 to 255";

// Keeps quoted input short in messages: a 45-character number comes out as its first 40 characters
// followed by "...".
std::string shorten(std::string_view text) {
  constexpr std::size_t kLimit = 40;
  if (text.size() <= kLimit) return std::string(text);
  return std::string(text.substr(0, kLimit)) + "...";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Writes one code point as one to four UTF-8 bytes; for example 0xE9 becomes 0xC3 0xA9. Callers
// only pass values up to 0x10FFFF that are not lone surrogates.
void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// Only ever grows the buffer. realloc has already taken over or freed the old block, so data_
// releases it before reset instead of freeing it a second time. If realloc fails, the old block
// and its bytes stay in place and bad_alloc is thrown.
void ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  char* grown = static_cast<char*>(std::realloc(data_.get(), capacity));
  if (!grown) throw std::bad_alloc();
  data_.release();
  data_.reset(grown);
  capacity_ = capacity;
}

// Leaves an empty buffer alone, and a failed realloc keeps the larger block, which is still valid.
void ByteBuffer::shrink_to_fit() {
  if (size_ == capacity_ || size_ == 0) return;
  if (char* shrunk = static_cast<char*>(std::realloc(data_.get(), size_))) {
    data_.release();
    data_.reset(shrunk);
    capacity_ = size_;
  }
}

JsonReader::JsonReader(std::string_view text)
    : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
  // A three-byte prefix is skipped here, while error offsets still count from begin_, so they
  // include it.
  if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
}

void JsonReader::skip_ws() {
  while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
}

bool JsonReader::consume(char c) {
  if (p_ < end_ && *p_ == c) {
    ++p_;
    return true;
  }
  return false;
}

// Ending the object at '}' and hitting an error both return false, so the caller tells them apart
// by whether a syntax error was recorded.
bool JsonReader::next_member() {
  skip_ws();
  if (consume(',')) return true;
  if (consume('}')) return false;
  return fail(at_end() ? "unexpected end, expected ',' or '}'"
                       : "unexpected character, expected ',' or '}'");
}

bool JsonReader::finish() {
  skip_ws();
  return at_end() || fail("unexpected text after the argument object");
}

// Only the first failure is recorded; later calls during the unwinding return false without
// overwriting it.
bool JsonReader::fail(std::string_view what) {
  if (syntax_error_.empty()) {
    syntax_error_ = "malformed argument object: ";
    syntax_error_ += what;
    syntax_error_ += " at byte ";
    syntax_error_ += std::to_string(p_ - begin_);
  }
  return false;
}

bool JsonReader::fail_unexpected(std::string_view wanted) {
  return fail((p_ == end_ ? "unexpected end, " : "unexpected character, ") + std::string(wanted));
}

// Copies runs of plain ASCII in bulk and stops at a quote, a backslash, a control character or a
// non-ASCII byte. With out null the string is only validated: "a\nb" appends "a", then a newline,
// then "b".
bool JsonReader::read_string(std::string* out) {
  if (!consume('"')) return fail_unexpected("expected a string");
  for (;;) {
    const char* run = p_;
    while (p_ < end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p_;
    }
    if (out) out->append(run, static_cast<std::size_t>(p_ - run));
    if (p_ == end_) return fail("unterminated string");
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c < 0x20) return fail("control character in a string");
    if (c == '\\') {
      if (!read_escape(out)) return false;
    } else if (!read_utf8(out)) {
      return false;
    }
  }
}

bool JsonReader::read_member_key(std::string* key) {
  skip_ws();
  if (!read_string(key)) return false;
  skip_ws();
  if (!consume(':')) return fail_unexpected("expected ':'");
  return true;
}

// A number; `integral` is false when it has a fraction or an exponent.
bool JsonReader::read_number(std::string_view& text, bool& integral) {
  const char* start = p_;
  integral = true;
  consume('-');
  // A lone "-" fails here. In "01" the read stops after "0", and the caller then fails on the
  // stray "1".
  if (consume('0')) {
    // A leading zero stands alone: in "01" the number ends after "0".
  } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
    while (p_ < end_ && is_digit(*p_)) ++p_;
  } else {
    return fail_unexpected("expected a digit");
  }
  // "1." fails in digits(), because at least one digit must follow the point.
  if (consume('.')) {
    integral = false;
    if (!digits()) return false;
  }
  // The exponent sign is optional, so "1e5", "1e+5" and "1e-5" are all read.
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    integral = false;
    if (!consume('+')) consume('-');
    if (!digits()) return false;
  }
  text = std::string_view(start, static_cast<std::size_t>(p_ - start));
  return true;
}

bool JsonReader::digits() {
  if (p_ == end_ || !is_digit(*p_)) return fail_unexpected("expected a digit");
  while (p_ < end_ && is_digit(*p_)) ++p_;
  return true;
}

// Compares bytes only: "truex" passes here as true, and the "x" then fails in the caller.
bool JsonReader::read_literal(std::string_view word) {
  if (static_cast<std::size_t>(end_ - p_) >= word.size() &&
      std::memcmp(p_, word.data(), word.size()) == 0) {
    p_ += word.size();
    return true;
  }
  return fail("invalid literal");
}

bool JsonReader::skip_scalar() {
  switch (peek()) {
    case '"':
      return read_string(nullptr);
    case 't':
      return read_literal("true");
    case 'f':
      return read_literal("false");
    case 'n':
      return read_literal("null");
    default: {
      if (peek() != '-' && !is_digit(peek())) return fail_unexpected("expected a value");
      std::string_view text;
      bool integral = false;
      return read_number(text, integral);
    }
  }
}

// Uses an explicit stack instead of recursion, so deep nesting in the input costs heap memory in
// open rather than call-stack depth.
bool JsonReader::skip_value() {
  std::vector<char> open;  // '[' or '{' for each level entered
  for (;;) {
    skip_ws();
    // One value: a scalar, or the opening of a container.
    switch (peek()) {
      case '{':
        ++p_;
        skip_ws();
        if (consume('}')) break;
        open.push_back('{');
        // The key and colon are read now, so the next pass of the loop reads this member's value.
        if (!read_member_key(nullptr)) return false;
        continue;
      case '[':
        ++p_;
        skip_ws();
        if (consume(']')) break;
        open.push_back('[');
        continue;
      default:
        if (!skip_scalar()) return false;
    }
    // After a value: close containers, or go on to the next element.
    for (;;) {
      if (open.empty()) return true;
      skip_ws();
      if (consume(',')) {
        if (open.back() == '{' && !read_member_key(nullptr)) return false;
        break;
      }
      // Each closing bracket pops one level and the loop keeps closing: in "[[1]]" both levels
      // close after the 1.
      if (consume(open.back() == '{' ? '}' : ']')) {
        open.pop_back();
        continue;
      }
      return fail_unexpected(open.back() == '{' ? "expected ',' or '}'" : "expected ',' or ']'");
    }
  }
}

// Fills description for messages (numbers carry their shortened text) and moves past the value in
// every case.
bool JsonReader::describe_and_skip(std::string& description) {
  const char c = peek();
  if (c == '-' || is_digit(c)) {
    std::string_view text;
    bool integral = false;
    if (!read_number(text, integral)) return false;
    description = (integral ? "integer `" : "floating point `") + shorten(text) + "`";
    return true;
  }
  switch (c) {
    case 't':
    case 'f':
      description = c == 't' ? "boolean `true`" : "boolean `false`";
      return read_literal(c == 't' ? "true" : "false");
    case 'n':
      description = "null";
      return read_literal("null");
    case '"':
      description = "string";
      return read_string(nullptr);
    case '[':
      description = "array";
      return skip_value();
    case '{':
      description = "object";
      return skip_value();
    default:
      return fail_unexpected("expected a value");
  }
}

// On true with problem empty, out holds every byte. Otherwise problem names the first bad element,
// and the elements after it are only validated. For "[1,2]" the four bytes left after '[' give a
// capacity of 3 for the 2 bytes needed.
bool JsonReader::read_byte_list(ByteBuffer& out, std::string& problem) {
  if (!consume('[')) return fail_unexpected("expected '['");
  // Every element takes at least two bytes of text (a digit and a comma or the
  // closing bracket), so this holds the whole list without a check per byte.
  out.clear();
  out.reserve(static_cast<std::size_t>(end_ - p_) / 2 + 1);
  skip_ws();
  if (consume(']')) return true;
  // Bytes are stored straight into the reserved space, and the size is set afterwards.
  char* dst = out.data();
  for (std::size_t index = 0;; ++index) {
    // The form the page sends, "[37,80,68,70,…]": one to three digits and a
    // comma, decoded without leaving this loop.
    const char* p = p_;
    const char* const end = end_;  // a local: stores through dst may alias members
    // Four bytes must remain so that p[3] can be read; the last element (followed by ']'), white
    // space and anything unusual fall through to the slower path below.
    while (end - p >= 4) {
      const unsigned d0 = static_cast<unsigned char>(p[0]) - unsigned{'0'};
      const unsigned d1 = static_cast<unsigned char>(p[1]) - unsigned{'0'};
      const unsigned d2 = static_cast<unsigned char>(p[2]) - unsigned{'0'};
      const bool comma1 = p[1] == ',';
      const bool comma2 = p[2] == ',';
      const bool comma3 = p[3] == ',';
      // Subtracting '0' as unsigned makes any non-digit wrap to a large value, so the d <= 9 tests
      // reject it. For "255," the value is three = 255 and p advances 4. "256," and "07," break
      // out of the loop, and the slow path reports them.
      const unsigned two = d0 * 10 + d1;
      const unsigned three = two * 10 + d2;
      // Without branches on the number of digits, which random bytes make
      // unpredictable; the one branch below is almost never taken.
      const bool ok =
          (d0 <= 9) &
          (comma1 | ((d0 != 0) & (d1 <= 9) & (comma2 | ((d2 <= 9) & comma3 & (three <= 255)))));
      if (!ok) break;
      *dst++ = static_cast<char>(comma1 ? d0 : comma2 ? two : three);
      p += comma1 ? 2 : comma2 ? 3 : 4;
    }
    // index counts elements: it is advanced by the number of bytes the fast loop wrote before size
    // is updated, so it now names the next element.
    index += static_cast<std::size_t>(dst - out.data()) - out.size();
    out.set_size(static_cast<std::size_t>(dst - out.data()));
    p_ = p;

    // Anything else, one element at a time: white space, the last element,
    // and every element that is not a byte.
    skip_ws();
    // Once a problem is recorded, the remaining elements are only checked for syntax.
    if (!problem.empty()) {
      if (!skip_value()) return false;
    } else {
      if (!read_odd_byte(out, problem, index)) return false;
      // Refreshed because read_odd_byte may have appended a byte.
      dst = out.data() + out.size();
    }
    skip_ws();
    if (consume(',')) {
      skip_ws();
      continue;
    }
    if (consume(']')) {
      out.shrink_to_fit();
      return true;
    }
    return fail_unexpected("expected ',' or ']'");
  }
}

// Returns false only on a syntax error. Otherwise value is set when the number is in range, or
// found describes why it is not. "-0" gives 0, and "1e2" is reported as floating point.
bool JsonReader::read_uint(std::uint32_t max, std::optional<std::uint32_t>& value,
                           std::string& found) {
  value.reset();
  const char c = peek();
  if (c != '-' && !is_digit(c)) {
    if (!describe_and_skip(found)) return false;
    found.insert(0, "invalid type: ");
    return true;
  }
  std::string_view text;
  bool integral = false;
  if (!read_number(text, integral)) return false;
  if (integral) {
    const std::string_view digits = text[0] == '-' ? text.substr(1) : text;
    // Ten digits hold any 32-bit number; more are out of range whatever they are.
    std::uint64_t number = std::uint64_t{max} + 1;
    // Ten digits, up to 9999999999, still fit in 64 bits; longer runs are left at max + 1 and so
    // are rejected.
    if (digits.size() <= 10) {
      number = 0;
      for (const char d : digits) number = number * 10 + static_cast<std::uint64_t>(d - '0');
    }
    if (number <= max && (text[0] != '-' || number == 0)) {
      value = static_cast<std::uint32_t>(number);
      return true;
    }
  }
  found = (integral ? "invalid value: integer `" : "invalid type: floating point `") +
          shorten(text) + "`";
  return true;
}

bool JsonReader::read_odd_byte(ByteBuffer& out, std::string& problem, std::size_t index) {
  std::optional<std::uint32_t> value;
  std::string found;
  if (!read_uint(255, value, found)) return false;
  if (value) {
    // Stays within the capacity that read_byte_list reserved from the text length.
    out.data()[out.size()] = static_cast<char>(*value);
    out.set_size(out.size() + 1);
    return true;
  }
  // For example: "invalid value: integer `300` at index 2" followed by the expected range.
  problem = found + " at index " + std::to_string(index);
  problem += kByteExpectation;
  return true;
}

bool JsonReader::read_escape(std::string* out) {
  ++p_;  // the backslash
  if (p_ == end_) return fail("unterminated string");
  char plain = 0;
  switch (*p_++) {
    case '"':
      plain = '"';
      break;
    case '\\':
      plain = '\\';
      break;
    case '/':
      plain = '/';
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u':
      return read_unicode_escape(out);
    default:
      // Steps back so the recorded offset points at the bad escape letter.
      --p_;
      return fail("invalid escape in a string");
  }
  if (out) out->push_back(plain);
  return true;
}

bool JsonReader::hex4(unsigned& value) {
  if (end_ - p_ < 4) return fail("incomplete \\u escape");
  value = 0;
  for (int i = 0; i < 4; ++i, ++p_) {
    const char c = *p_;
    unsigned digit = 0;
    if (is_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return fail("invalid \\u escape");
    }
    value = value * 16 + digit;
  }
  return true;
}

// After "\u": one code point; one outside the basic plane is a surrogate pair
// written as two escapes.
bool JsonReader::read_unicode_escape(std::string* out) {
  unsigned cp = 0;
  if (!hex4(cp)) return false;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("unpaired low surrogate in a string");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
      return fail("unpaired high surrogate in a string");
    }
    p_ += 2;
    unsigned low = 0;
    if (!hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail("unpaired high surrogate in a string");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  if (out) append_utf8(*out, cp);
  return true;
}

// One multi-byte UTF-8 sequence (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool JsonReader::read_utf8(std::string* out) {
  const auto* u = reinterpret_cast<const unsigned char*>(p_);
  const auto avail = static_cast<std::size_t>(end_ - p_);
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  std::size_t len = 0;
  // Called only for bytes of 0x80 and above. lo and hi narrow the second byte: after 0xE0 it must
  // be at least 0xA0 (no overlong form), after 0xED at most 0x9F (no surrogate), after 0xF0 at
  // least 0x90, and after 0xF4 at most 0x8F (nothing above U+10FFFF).
  if (u[0] >= 0xC2 && u[0] <= 0xDF) {
    len = 2;
  } else if (u[0] >= 0xE0 && u[0] <= 0xEF) {
    len = 3;
    if (u[0] == 0xE0) lo = 0xA0;
    if (u[0] == 0xED) hi = 0x9F;
  } else if (u[0] >= 0xF0 && u[0] <= 0xF4) {
    len = 4;
    if (u[0] == 0xF0) lo = 0x90;
    if (u[0] == 0xF4) hi = 0x8F;
  } else {
    return fail("invalid UTF-8 in a string");
  }
  // The length check comes first, so no byte past end_ is read.
  if (avail < len || u[1] < lo || u[1] > hi) return fail("invalid UTF-8 in a string");
  for (std::size_t i = 2; i < len; ++i) {
    if (u[i] < 0x80 || u[i] > 0xBF) return fail("invalid UTF-8 in a string");
  }
  if (out) out->append(p_, len);
  p_ += len;
  return true;
}

// Returns nullopt for exactly one object. Otherwise it returns the syntax error or a text such as
// "expected an argument object, found array".
std::optional<std::string> argument_object_problem(std::string_view text) {
  JsonReader in(text);
  in.skip_ws();
  const bool object = in.peek() == '{';
  std::string description;
  if (!in.describe_and_skip(description)) return in.syntax_error();
  in.skip_ws();
  if (!in.at_end()) {
    in.fail("unexpected text after the value");
    return in.syntax_error();
  }
  if (!object) return "expected an argument object, found " + description;
  return std::nullopt;
}

}  // namespace velloria
