// Facts about one face of an sfnt file (TrueType/OpenType, single or
// collection), read with HarfBuzz alone.
#pragma once

#include <cstdint>
#include <string>

#include "fonts/handles.h"

namespace fonts {

enum class Outlines { truetype, cff };

// A face's tables as bytes, or an empty string when the face lacks the table.
std::string table_bytes(hb_face_t* face, hb_tag_t tag);
bool has_table(hb_face_t* face, hb_tag_t tag);

// Whether the file holds several faces (a .ttc or .otc).
bool is_collection(hb_blob_t* file);

// Face `index` of `file` as a standalone single-face sfnt. A file that is
// already a single face comes back unchanged; a face of a collection is
// rebuilt from its own tables (shared tables are copied into it).
std::string single_face(hb_blob_t* file, unsigned index);

// 'CFF ' outlines or TrueType 'glyf' outlines (also for faces without any).
Outlines outline_format(hb_face_t* face);

// Whether the face draws colour glyphs (COLR, SVG, CBDT or sbix) that have no
// outline behind them, so that they cannot be drawn in one colour instead.
bool draws_colour_only(hb_face_t* face);

// The font's design units per em, never 0.
unsigned units_per_em(hb_face_t* face);

}  // namespace fonts
