/*
 * Opens PDF bytes with qpdf after quick size and header checks, and turns every failure into an
 * Error of a fixed kind with a text for the user. open_document tries the password as typed and
 * also its PDFDocEncoding form, using a fresh QPDF for each attempt and one shared silent logger;
 * only a password error moves on to the next candidate. current_failure must be called inside a
 * catch block, because it rethrows the active exception to classify it. describe_encryption and
 * take_damage work on a QPDF that is already open.
 */
#include "pdf/open.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QUtil.hh>
#include <vector>

namespace velloria::pdf {
namespace {

// qpdf's texts can be long (object numbers, offsets, nested causes); the user
// gets the gist.
constexpr std::size_t kMaxDetail = 160;

std::string short_detail(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.size() > kMaxDetail) {
    text.resize(kMaxDetail);
    // Never end inside a UTF-8 sequence.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
      text.pop_back();
    }
    // That lead byte is removed as well, so the whole last multi-byte character goes, even if it
    // happened to end exactly at the cut.
    if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80)) text.pop_back();
    // The ellipsis takes three UTF-8 bytes, so a shortened text is at most 163 bytes.
    text += "…";
  }
  return text;
}

std::string megabytes(std::size_t bytes) {
  // Rounds up to whole mebibytes: 1 byte gives "1 MB", and the 512 << 20 limit gives "512 MB".
  return std::to_string((bytes + (std::size_t{1} << 20) - 1) >> 20) + " MB";
}

// Where viewers look for the header: pdf.js and Acrobat accept junk before it.
constexpr std::size_t kHeaderWindow = 1024;

std::shared_ptr<QPDFLogger> silent_logger() {
  // Built once through static initialization and shared by every QPDF opened here; info, warnings
  // and errors all go to discard.
  static const std::shared_ptr<QPDFLogger> logger = [] {
    auto made = QPDFLogger::create();
    made->setInfo(made->discard());
    made->setWarn(made->discard());
    made->setError(made->discard());
    return made;
  }();
  return logger;
}

// The bytes a typed password may have in the file. Documents before AES-256
// store passwords in PDFDocEncoding, and viewers (pdf.js among them) pass each
// character as one byte; AES-256 documents use UTF-8 as typed.
std::vector<std::string> password_candidates(std::string_view password) {
  std::vector<std::string> candidates{std::string(password)};
  std::string pdf_doc;
  // The second form is added only when it converts fully and differs from the typed text, so an
  // ASCII password is tried once.
  if (!password.empty() && QUtil::utf8_to_pdf_doc(std::string(password), pdf_doc) &&
      pdf_doc != password) {
    candidates.push_back(std::move(pdf_doc));
  }
  return candidates;
}

}  // namespace

Error damaged(std::string_view detail) {
  return Error{Failure::damaged, "this PDF is damaged in a way Velloria cannot repair (qpdf: " +
                                     short_detail(std::string(detail)) + ")"};
}

std::optional<Error> check_bytes(std::string_view bytes) {
  if (bytes.size() > kMaxDocumentBytes) {
    // For example, a 600 MB file gets "this PDF is too large (600 MB; the limit is 512 MB)".
    return Error{Failure::too_large, "this PDF is too large (" + megabytes(bytes.size()) +
                                         "; the limit is " + megabytes(kMaxDocumentBytes) + ")"};
  }
  if (bytes.empty()) return Error{Failure::not_pdf, "the file is empty"};
  // Only the first 1024 bytes are searched, so a header after leading junk is still accepted;
  // substr clips files shorter than that.
  const std::string_view head = bytes.substr(0, kHeaderWindow);
  if (head.find("%PDF-") == std::string_view::npos) {
    return Error{Failure::not_pdf, "this file is not a PDF"};
  }
  return std::nullopt;
}

Result<Opened> open_document(std::string_view bytes, std::string_view password) {
  if (auto refused = check_bytes(bytes)) return *refused;
  // qpdf takes the password as a C string: one with a NUL in it cannot be right.
  if (password.find('\0') != std::string_view::npos) {
    return Error{Failure::wrong_password, "incorrect password"};
  }
  try {
    for (const std::string& candidate : password_candidates(password)) {
      // Each candidate gets its own QPDF, with the logger and warning suppression set before
      // parsing starts.
      auto qpdf = std::make_unique<QPDF>();
      qpdf->setLogger(silent_logger());
      qpdf->setSuppressWarnings(true);
      try {
        qpdf->processMemoryFile("document", bytes.data(), bytes.size(), candidate.c_str());
      } catch (const QPDFExc& e) {
        // Only a password error moves on to the next candidate; any other QPDFExc reaches the
        // outer catch and becomes a damage error.
        if (e.getErrorCode() == qpdf_e_password) continue;
        throw;
      }
      return Opened{std::move(qpdf)};
    }
  } catch (...) {
    return current_failure("open");
  }
  // Every candidate failed on the password. With none typed, the document needs one; otherwise the
  // typed one is wrong.
  if (password.empty()) {
    return Error{Failure::needs_password, "this PDF needs a password to open"};
  }
  return Error{Failure::wrong_password, "incorrect password"};
}

Error current_failure(std::string_view what_failed) {
  try {
    // Rethrows the exception being handled. The catch order matters: QPDFExc derives from
    // std::exception, so it has to be tried first.
    throw;
  } catch (const std::bad_alloc&) {
    return Error{Failure::out_of_memory, "out of memory"};
  } catch (const QPDFExc& e) {
    return damaged(e.getMessageDetail());
  } catch (const std::exception& e) {
    return damaged(e.what());
  } catch (...) {
    // The failed step is named only for exceptions of unknown type; for example, "could not open"
    // ends up inside the damage text.
    return damaged(std::string("could not ") + std::string(what_failed));
  }
}

Encryption describe_encryption(QPDF& qpdf) {
  Encryption out;
  int R = 0, P = 0, V = 0;
  QPDF::encryption_method_e stream = QPDF::e_none, string = QPDF::e_none, file = QPDF::e_none;
  qpdf.isEncrypted(R, P, V, stream, string, file);
  out.R = R;
  out.V = V;
  out.P = P;
  // Before crypt filters (V 4) there was one cipher, RC4, and qpdf names none.
  if (V < 4) stream = QPDF::e_rc4;
  switch (stream) {
    case QPDF::e_none:
      out.method = "none";
      break;
    case QPDF::e_rc4:
      out.method = "RC4";
      break;
    case QPDF::e_aes:
      out.method = "AES-128";
      break;
    case QPDF::e_aesv3:
      out.method = "AES-256";
      break;
    default:
      out.method = "unknown";
      break;
  }
  // V 5 and above means a 256-bit key, and V 0 or 1 a 40-bit key. For V 2 to 4, /Length is read
  // and 40 is used when it is not an integer; /Length 128 gives 128.
  if (V >= 5) {
    out.key_bits = 256;
  } else if (V <= 1) {
    out.key_bits = 40;
  } else {
    auto length = qpdf.getTrailer().getKey("/Encrypt").getKey("/Length");
    out.key_bits = length.isInteger() ? static_cast<int>(length.getIntValue()) : 40;
  }
  // Printing counts as allowed when qpdf allows low-resolution printing.
  out.permissions.print = qpdf.allowPrintLowRes();
  out.permissions.modify = qpdf.allowModifyOther();
  out.permissions.extract = qpdf.allowExtractAll();
  out.permissions.annotate = qpdf.allowModifyAnnotation();
  out.permissions.fill_forms = qpdf.allowModifyForm();
  out.permissions.assemble = qpdf.allowModifyAssembly();
  // Set only for V 4 streams that use RC4; same_protection then accepts AES-128 in the rewritten
  // copy.
  out.copy_becomes_aes = V == 4 && stream == QPDF::e_rc4;
  return out;
}

bool take_damage(QPDF& qpdf) {
  // Only warnings with the damaged-PDF code count; any other warnings leave the result false.
  const auto warnings = qpdf.getWarnings();
  return std::any_of(warnings.begin(), warnings.end(),
                     [](const QPDFExc& w) { return w.getErrorCode() == qpdf_e_damaged_pdf; });
}

}  // namespace velloria::pdf
