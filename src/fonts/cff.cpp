/*
 * Reads a bare CFF table just far enough to find its charset: the header size leads to the Name
 * INDEX, then the Top DICT INDEX. The first Top DICT gives the charset and CharStrings offsets,
 * and an ROS operator marks the font CID-keyed. The CharStrings INDEX count fixes how many glyph
 * ids to read. Every byte goes through Reader, whose failure sticks, so one check after a run of
 * reads catches any read past the end.
 */
#include "fonts/cff.h"

#include <cstddef>

namespace fonts {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  std::size_t size() const { return bytes_.size(); }

  // Big-endian over width bytes: bytes 01 02 with width 2 give 258. A read past the end returns 0
  // and clears ok_ for good.
  std::uint32_t u(std::size_t at, std::size_t width) {
    if (at > bytes_.size() || width > bytes_.size() - at) {
      ok_ = false;
      return 0;
    }
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
      v = (v << 8) | static_cast<unsigned char>(bytes_[at + i]);
    return v;
  }

 private:
  std::string_view bytes_;
  bool ok_ = true;
};

// An INDEX at `at`: where its first element's data begins and ends, and where
// the INDEX ends.
struct Index {
  std::uint32_t count = 0;
  std::size_t first_begin = 0, first_end = 0, end = 0;
};

std::optional<Index> read_index(Reader& r, std::size_t at) {
  Index index;
  index.count = r.u(at, 2);
  if (!r.ok()) return std::nullopt;
  if (index.count == 0) {
    index.end = at + 2;
    return index;
  }
  const std::size_t off_size = r.u(at + 2, 1);
  if (off_size < 1 || off_size > 4) return std::nullopt;
  const std::size_t offsets = at + 3;
  // With at 4, one-byte offsets and count 2, the offsets start at 7 and data is 9, so a first
  // offset of 1 puts the first element at 10.
  const std::size_t data = offsets + (index.count + 1) * off_size - 1;  // offsets count from 1
  index.first_begin = data + r.u(offsets, off_size);
  index.first_end = data + r.u(offsets + off_size, off_size);
  index.end = data + r.u(offsets + index.count * off_size, off_size);
  // Only the first element's span and the INDEX end are checked against the table.
  if (!r.ok() || index.first_end < index.first_begin || index.end > r.size()) return std::nullopt;
  return index;
}

struct TopDict {
  bool ros = false;
  long charset = 0;
  long char_strings = -1;
};

// The operators of the Top DICT this reader needs; operands of others are
// skipped.
std::optional<TopDict> read_top_dict(Reader& r, std::size_t begin, std::size_t end) {
  TopDict dict;
  std::vector<long> operands;
  for (std::size_t p = begin; p < end;) {
    const std::uint32_t b0 = r.u(p, 1);
    if (!r.ok()) return std::nullopt;
    // Bytes 0 to 21 are operators, each consuming the operands gathered since the previous one; 12
    // starts a two-byte operator, read as 1200 plus the next byte.
    if (b0 <= 21) {
      std::uint32_t op = b0;
      ++p;
      if (b0 == 12) {
        op = 1200 + r.u(p, 1);
        ++p;
      }
      if (op == 1230) dict.ros = true;
      if (op == 15 && !operands.empty()) dict.charset = operands.back();
      if (op == 17 && !operands.empty()) dict.char_strings = operands.back();
      operands.clear();
    } else if (b0 == 28) {
      operands.push_back(static_cast<std::int16_t>(r.u(p + 1, 2)));
      p += 3;
    } else if (b0 == 29) {
      operands.push_back(static_cast<std::int32_t>(r.u(p + 1, 4)));
      p += 5;
    } else if (b0 == 30) {  // a real number, nibbles up to an 0xF
      ++p;
      for (;;) {
        const std::uint32_t nibbles = r.u(p++, 1);
        if (!r.ok()) return std::nullopt;
        if ((nibbles & 0x0F) == 0x0F || (nibbles >> 4) == 0x0F) break;
      }
      operands.push_back(0);
    } else if (b0 >= 32 && b0 <= 246) {
      // One-byte integers: 139 gives 0 and 32 gives -107.
      operands.push_back(static_cast<long>(b0) - 139);
      ++p;
    } else if (b0 >= 247 && b0 <= 250) {
      operands.push_back((static_cast<long>(b0) - 247) * 256 + r.u(p + 1, 1) + 108);
      p += 2;
    } else if (b0 >= 251 && b0 <= 254) {
      operands.push_back(-(static_cast<long>(b0) - 251) * 256 - r.u(p + 1, 1) - 108);
      p += 2;
    } else {
      return std::nullopt;
    }
  }
  if (!r.ok()) return std::nullopt;
  return dict;
}

}  // namespace

std::optional<CffCharset> read_cff_charset(std::string_view cff) {
  Reader r(cff);
  const std::size_t header_size = r.u(2, 1);
  auto names = read_index(r, header_size);
  if (!names) return std::nullopt;
  auto top = read_index(r, names->end);
  if (!top || top->count == 0) return std::nullopt;
  auto dict = read_top_dict(r, top->first_begin, top->first_end);
  if (!dict || dict->char_strings < 0 || dict->charset <= 2) return std::nullopt;
  auto glyphs = read_index(r, static_cast<std::size_t>(dict->char_strings));
  if (!glyphs || glyphs->count == 0) return std::nullopt;

  CffCharset out;
  out.cid_keyed = dict->ros;
  out.ids.reserve(glyphs->count);
  // The charset data starts at glyph 1, so glyph 0 is added first and the table supplies the rest.
  out.ids.push_back(0);
  std::size_t p = static_cast<std::size_t>(dict->charset);
  const std::uint32_t format = r.u(p++, 1);
  while (r.ok() && out.ids.size() < glyphs->count) {
    if (format == 0) {
      out.ids.push_back(static_cast<std::uint16_t>(r.u(p, 2)));
      p += 2;
    } else if (format == 1 || format == 2) {
      const std::uint32_t first = r.u(p, 2);
      // Format 1 ranges hold a one-byte count of further glyphs and format 2 a two-byte one; first
      // 5 with 2 left gives ids 5, 6 and 7, cut short once every glyph has an id.
      const std::uint32_t left = r.u(p + 2, format == 1 ? 1 : 2);
      p += format == 1 ? 3 : 4;
      for (std::uint32_t k = 0; k <= left && out.ids.size() < glyphs->count; ++k) {
        out.ids.push_back(static_cast<std::uint16_t>(first + k));
      }
    } else {
      return std::nullopt;
    }
  }
  // A read past the end anywhere in the charset fails the whole call instead of returning part of
  // it.
  if (!r.ok()) return std::nullopt;
  return out;
}

}  // namespace fonts
