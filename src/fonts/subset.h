// A face cut down to the glyphs a document uses, with the figures a PDF
// composite font needs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fonts/handles.h"
#include "fonts/sfnt.h"

namespace fonts {

struct Subset {
  Outlines format = Outlines::truetype;
  // truetype: a glyf-based sfnt; cff: the bare CFF table.
  std::string program;
  bool cid_keyed = false;
  // Requested glyph -> the code to show it with under Identity-H: the new
  // glyph id (TrueType, name-keyed CFF) or the CID the subset's charset
  // gives (CID-keyed CFF). Sorted by original glyph id.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> codes;
  // Code -> advance width in 1/1000 em, sorted by code.
  std::vector<std::pair<std::uint32_t, int>> widths;
  std::string postscript_name;
  unsigned units_per_em = 1000;
  // Font descriptor figures, 1/1000 em.
  int ascent = 0, descent = 0, cap_height = 0;
  int bbox[4] = {0, 0, 0, 0};
  double italic_angle = 0;
  std::uint32_t flags = 0;  // PDF font descriptor flags
};

// `glyphs` must all be below the face's glyph count. An error text when the
// face cannot be cut down.
std::variant<Subset, std::string> subset_face(hb_face_t* face,
                                              const std::vector<std::uint32_t>& glyphs);

// The face's PostScript name as a PDF name may hold it.
std::string postscript_name(hb_face_t* face);

}  // namespace fonts
