// Opening a document with qpdf: size and header checks, password encodings,
// qpdf's exceptions turned into plain errors. Internal to the pdf library.
#pragma once

#include <memory>
#include <optional>
#include <qpdf/QPDF.hh>
#include <string>
#include <string_view>

#include "pdf/document.h"

namespace velloria::pdf {

// A document qpdf has opened.
struct Opened {
  std::unique_ptr<QPDF> qpdf;
};

// Refuses what is too large or not a PDF at all, before qpdf parses anything.
std::optional<Error> check_bytes(std::string_view bytes);

// Opens `bytes` (which must outlive the result) with `password`, trying the
// encodings a user's typed password may have in the file. Nothing qpdf says is
// printed.
Result<Opened> open_document(std::string_view bytes, std::string_view password);

// The encryption of an opened, encrypted document.
Encryption describe_encryption(QPDF& qpdf);

// True when qpdf reported damage it worked around; reading the warnings clears them.
bool take_damage(QPDF& qpdf);

// The error for a failure past opening (reading objects, writing), from
// whatever was thrown. Call only from a catch block.
Error current_failure(std::string_view what_failed);

// "this PDF is damaged in a way Velloria cannot repair (qpdf: …)".
Error damaged(std::string_view detail);

}  // namespace velloria::pdf
