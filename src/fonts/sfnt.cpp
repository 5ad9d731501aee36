/*
 * Reads facts about one face of an sfnt file through HarfBuzz alone. Every table read takes its
 * own blob reference, and the Blob and Face handles give that reference back on every return.
 * Colour detection first asks whether the face has any colour data at all. Only then does it build
 * a font and walk glyph ids to the first colour glyph, which it draws with a callback that only
 * counts contours.
 */
#include "fonts/sfnt.h"

#include <hb-ot.h>

#include <cstring>

namespace fonts {

std::string table_bytes(hb_face_t* face, hb_tag_t tag) {
  Blob blob(hb_face_reference_table(face, tag));
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob.get(), &length);
  // A missing table gives an empty blob, and the null check turns a null data pointer into an
  // empty string.
  return data ? std::string(data, length) : std::string();
}

bool has_table(hb_face_t* face, hb_tag_t tag) {
  Blob blob(hb_face_reference_table(face, tag));
  return hb_blob_get_length(blob.get()) > 0;
}

bool is_collection(hb_blob_t* file) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(file, &length);
  // A collection begins with the tag ttcf; a file shorter than four bytes counts as a single face.
  return length >= 4 && std::memcmp(data, "ttcf", 4) == 0;
}

std::string single_face(hb_blob_t* file, unsigned index) {
  // Only a single-face file asked for face 0 is copied whole; any other index, and any face of a
  // collection, is rebuilt below.
  if (!is_collection(file) && index == 0) {
    unsigned length = 0;
    const char* data = hb_blob_get_data(file, &length);
    return std::string(data ? data : "", length);
  }
  Face source(hb_face_create(file, index));
  Face builder(hb_face_builder_create());
  hb_tag_t tags[64];
  unsigned start = 0;
  // Tags come 64 at a time, and total is the face's table count. With 70 tables the first batch
  // takes 64, the second takes 6, start reaches 70 and the loop stops; an empty batch also stops
  // it.
  for (;;) {
    unsigned count = sizeof tags / sizeof tags[0];
    const unsigned total = hb_face_get_table_tags(source.get(), start, &count, tags);
    for (unsigned i = 0; i < count; ++i) {
      Blob table(hb_face_reference_table(source.get(), tags[i]));
      hb_face_builder_add_table(builder.get(), tags[i], table.get());
    }
    start += count;
    if (count == 0 || start >= total) break;
  }
  // The builder writes the table directory, checksums and the head table's
  // checksum adjustment itself.
  Blob out(hb_face_reference_blob(builder.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(out.get(), &length);
  return std::string(data ? data : "", length);
}

Outlines outline_format(hb_face_t* face) {
  // Any face without a CFF table counts as TrueType, including a face with neither outline table.
  return has_table(face, HB_TAG('C', 'F', 'F', ' ')) ? Outlines::cff : Outlines::truetype;
}

namespace {

void count_move(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float, float, void*) {
  ++*static_cast<unsigned*>(data);
}

bool has_outline(hb_font_t* font, hb_codepoint_t gid) {
  // Built once on the first call and then made immutable, so every later call reuses the same
  // callbacks.
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, count_move, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  unsigned contours = 0;
  // Only move-to is hooked, so the count is the number of contours; a glyph with no outline leaves
  // it at 0.
  hb_font_get_glyph_shape(font, gid, funcs, &contours);
  return contours > 0;
}

bool is_colour_glyph(hb_font_t* font, hb_face_t* face, hb_codepoint_t gid) {
  // A glyph counts as colour when it has COLR layers, an SVG document or a PNG bitmap.
  if (hb_ot_color_glyph_get_layers(face, gid, 0, nullptr, nullptr) > 0) return true;
  Blob svg(hb_ot_color_glyph_reference_svg(face, gid));
  if (hb_blob_get_length(svg.get()) > 0) return true;
  Blob png(hb_ot_color_glyph_reference_png(font, gid));
  return hb_blob_get_length(png.get()) > 0;
}

}  // namespace

bool draws_colour_only(hb_face_t* face) {
  if (!hb_ot_color_has_layers(face) && !hb_ot_color_has_svg(face) && !hb_ot_color_has_png(face)) {
    return false;
  }
  // A colour font either carries a one-colour outline under every colour
  // glyph or none at all; the first colour glyph tells which.
  Font font(hb_font_create(face));
  const unsigned glyphs = hb_face_get_glyph_count(face);
  // The scan starts at glyph 0, so it costs more when the first colour glyph sits late in the
  // face.
  for (hb_codepoint_t gid = 0; gid < glyphs; ++gid) {
    if (is_colour_glyph(font.get(), face, gid)) return !has_outline(font.get(), gid);
  }
  return false;
}

unsigned units_per_em(hb_face_t* face) {
  const unsigned upem = hb_face_get_upem(face);
  // A face reporting 0 units per em falls back to 1000, so callers can divide by the result.
  return upem ? upem : 1000;
}

}  // namespace fonts
