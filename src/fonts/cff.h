// Just enough of a reader for a bare CFF table to tell a CID-keyed font from
// a name-keyed one and to read its charset (glyph -> CID or string id).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace fonts {

struct CffCharset {
  bool cid_keyed = false;
  // One entry per glyph: its CID in a CID-keyed font, else its string id.
  // Glyph 0 (.notdef) is always 0.
  std::vector<std::uint16_t> ids;
};

// Nothing when the table is malformed or its charset is one of the
// predefined ones (which only name-keyed fonts use).
std::optional<CffCharset> read_cff_charset(std::string_view cff);

}  // namespace fonts
