// Saving as an incremental update: the completed copy is the original's bytes,
// unchanged, followed by one appended section with only the objects the save
// made or changed, a cross-reference section and a trailer pointing back to
// the original's (/Prev). The page builds that section with pdf-lib from what
// `update_base` tells it; the host, which holds the original, appends it.
// Earlier signatures stay valid, because the bytes they cover stay as they
// were, and the page never sends the whole document back.
#pragma once

#include <optional>
#include <qpdf/QPDF.hh>
#include <string>
#include <string_view>

#include "pdf/document.h"

namespace velloria::pdf {

// The base of an update to `bytes`, as opened in `qpdf`; none when the
// document is not one to continue as it is: encrypted, damaged (qpdf worked
// around something), or without a newest section qpdf and the file agree on.
std::optional<UpdateBase> update_base(QPDF& qpdf, std::string_view bytes);

// `source` followed by `section`, once the result opens cleanly with as many
// pages as the source; an error otherwise, and nothing to write.
Result<std::string> append_update(std::string_view source, std::string_view section);

}  // namespace velloria::pdf
