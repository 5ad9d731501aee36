// fonts/: the system's fonts found, shaped and cut down for the page, and the commands over them.
//
// The font commands: the faces that draw a text, a face's bytes, shaping a
// line and cutting a face down for embedding. Each takes the argument object
// as JSON text and answers with a reply; none of them reads any file outside
// fontconfig's font folders.
#pragma once

#include <string_view>

#include "fonts/catalog.h"
#include "shell/call.h"
#include "shell/command_set.h"

namespace velloria {

// Longest texts accepted, in UTF-16 code units.
constexpr std::size_t kMaxCoverText = 100000;  // font_faces: a whole text item
constexpr std::size_t kMaxLineText = 10000;    // shape_text: one line

shell::Reply font_faces(fonts::FontCatalog& catalog, std::string_view json);
shell::Reply font_face(fonts::FontCatalog& catalog, std::string_view json);
shell::Reply shape_text(fonts::FontCatalog& catalog, std::string_view json);
shell::Reply font_subset(fonts::FontCatalog& catalog, std::string_view json);

// Every font command's name, as the page calls it.
inline constexpr std::string_view kFontCommandNames[] = {"font_faces", "font_face", "shape_text",
                                                         "font_subset"};

using FontCommand = shell::Reply (*)(std::string_view json);

// The command of that name over the system's fonts, or null when `name` is
// not a font command (matched byte for byte).
FontCommand font_command_named(std::string_view name);

// The worker lane of the font commands: the system's font catalog is only
// ever used by one thread at a time.
inline constexpr std::string_view kFontsLane = "fonts";

// Every font command over the system's fonts, granted to the windows matching
// `window`; each answers before returning, on the fonts lane.
shell::CommandSet font_commands(std::string_view window);

}  // namespace velloria
