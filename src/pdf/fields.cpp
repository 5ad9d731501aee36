/*
 * Maps each form field's fully qualified name to a readable name: the field's own /TU, or its
 * parent's /TU when its own is missing. Names that are empty or only whitespace are skipped, and
 * at most kMaxFieldNames fields are read.
 */
#include "pdf/fields.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include "pdf/open.h"

namespace velloria::pdf {
namespace {

std::string tooltip_of(QPDFObjectHandle dict) {
  if (!dict.isDictionary()) return {};
  QPDFObjectHandle tu = dict.getKey("/TU");
  // A /TU that is missing or not a string gives an empty name, which lets the caller fall back to
  // the parent's.
  return tu.isString() ? tu.getUTF8Value() : std::string();
}

}  // namespace

Result<FieldNames> field_names(std::string_view bytes, std::string_view password) {
  auto opened = open_document(bytes, password);
  if (auto* error = std::get_if<Error>(&opened)) return *error;
  QPDF& qpdf = *std::get<Opened>(opened).qpdf;
  FieldNames out;
  try {
    QPDFAcroFormDocumentHelper form(qpdf);
    if (!form.hasAcroForm()) return out;
    std::size_t seen = 0;
    // Terminal fields: those whose kids, if any, are widgets only.
    for (QPDFFormFieldObjectHelper& field : form.getFormFields()) {
      // The count goes up before a field is read, so the loop stops at field 20001.
      if (++seen > kMaxFieldNames) break;
      std::string name = tooltip_of(field.getObjectHandle());
      if (name.empty()) name = tooltip_of(field.getObjectHandle().getKey("/Parent"));
      if (name.find_first_not_of(" \t\r\n") == std::string::npos) continue;
      out.emplace(field.getFullyQualifiedName(), std::move(name));
    }
    // The damage flag is not used here; names are returned even when qpdf repaired the file.
    take_damage(qpdf);
  } catch (...) {
    return current_failure("read the form's fields");
  }
  return out;
}

}  // namespace velloria::pdf
