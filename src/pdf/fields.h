// The names a form gives its fields for screen readers where the viewer does
// not find them: pdf.js reads a widget's own /TU only, so a field whose
// widgets are its kids, or a field named by its parent, reaches the page
// nameless. Internal to the pdf library and its commands.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "pdf/document.h"

namespace velloria::pdf {

// Fully qualified field name -> the field's /TU, else its parent's, as UTF-8;
// fields with neither are left out. At most kMaxFieldNames fields are read.
using FieldNames = std::map<std::string, std::string>;
inline constexpr std::size_t kMaxFieldNames = 20000;

Result<FieldNames> field_names(std::string_view bytes, std::string_view password);

}  // namespace velloria::pdf
