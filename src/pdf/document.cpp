#include "pdf/document.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/open.h"
#include "pdf/pages.h"
#include "pdf/update.h"

namespace velloria::pdf {
namespace {

bool has_signature_value(QPDF& qpdf) {
  QPDFAcroFormDocumentHelper form(qpdf);
  if (!form.hasAcroForm()) return false;
  for (auto& field : form.getFormFields()) {
    if (field.getFieldType() == "/Sig" && !field.getValue().isNull()) return true;
  }
  return false;
}

// The level a certification signature allows (/Perms /DocMDP, its /DocMDP
// reference's /P: 1 no changes, 2 form filling and signing, 3 also
// annotations); 0 for a document that is not certified.
int certification_level(QPDF& qpdf) {
  auto signature = qpdf.getRoot().getKey("/Perms").getKey("/DocMDP");
  if (!signature.isDictionary()) return 0;
  int level = 2;  // the default when the reference does not say
  auto references = signature.getKey("/Reference");
  for (int i = 0; references.isArray() && i < references.getArrayNItems(); ++i) {
    auto reference = references.getArrayItem(i);
    if (!reference.getKey("/TransformMethod").isNameAndEquals("/DocMDP")) continue;
    auto p = reference.getKey("/TransformParams").getKey("/P");
    if (p.isInteger() && p.getIntValue() >= 1 && p.getIntValue() <= 3) {
      level = static_cast<int>(p.getIntValue());
    }
  }
  return level;
}

// Written straight into the string, without a second copy of the document.
std::string written_bytes(QPDFWriter& writer) {
  std::string bytes;
  Pl_String sink("written document", nullptr, bytes);
  writer.setOutputPipeline(&sink);
  writer.write();
  return bytes;
}

PasswordKind opened_with(QPDF& qpdf) {
  if (!qpdf.isEncrypted()) return PasswordKind::none;
  return qpdf.ownerPasswordMatched() ? PasswordKind::owner : PasswordKind::user;
}

// The parts of the protection a user would notice, in qpdf's own words.
bool same_protection(const Encryption& a, const Encryption& b) {
  const bool same_method = a.method == b.method || (a.copy_becomes_aes && b.method == "AES-128");
  return same_method && a.key_bits == b.key_bits && a.V == b.V && a.R == b.R && a.P == b.P;
}

}  // namespace

Result<Inspection> inspect(std::string_view bytes, std::string_view password) {
  Inspection out;
  auto opened = open_document(bytes, password);
  if (auto* error = std::get_if<Error>(&opened)) {
    if (error->kind != Failure::needs_password && error->kind != Failure::wrong_password) {
      return *error;
    }
    out.encrypted = true;
    out.needs_password = true;
    return out;
  }
  QPDF& qpdf = *std::get<Opened>(opened).qpdf;
  try {
    out.password_accepted = true;
    out.encrypted = qpdf.isEncrypted();
    out.opened_with = opened_with(qpdf);
    if (out.encrypted) {
      out.encryption = describe_encryption(qpdf);
      out.changes_forbidden =
          out.opened_with != PasswordKind::owner && !out.encryption->permissions.modify;
      if (!password.empty()) {
        auto without = open_document(bytes, "");
        out.needs_password = std::holds_alternative<Error>(without);
      }
    }
    out.pages = static_cast<int>(find_pages(qpdf).size());
    out.signed_ = has_signature_value(qpdf);
    out.certification = certification_level(qpdf);
    out.repaired = take_damage(qpdf);
    if (!out.repaired) out.update = update_base(qpdf, bytes);
  } catch (...) {
    return current_failure("read the document");
  }
  return out;
}

Result<Prepared> prepare(std::string_view bytes, std::string_view password) {
  auto opened = open_document(bytes, password);
  if (auto* error = std::get_if<Error>(&opened)) return *error;
  QPDF& qpdf = *std::get<Opened>(opened).qpdf;
  Prepared out;
  try {
    const auto pages = find_pages(qpdf);
    if (pages.empty()) return damaged("no pages found");
    flatten_page_tree(qpdf, pages);
    QPDFWriter writer(qpdf);
    writer.setPreserveEncryption(false);
    // A classic cross-reference table and no object streams: the form every
    // PDF reader, pdf-lib's parser included, reads most reliably.
    writer.setObjectStreamMode(qpdf_o_disable);
    // Streams keep their filters: decoding them all would cost time and could
    // trip over a stream only the viewer can read.
    writer.setDecodeLevel(qpdf_dl_none);
    out.bytes = written_bytes(writer);
    out.pages = static_cast<int>(pages.size());
    out.repaired = take_damage(qpdf);
  } catch (...) {
    return current_failure("rebuild the document");
  }
  return out;
}

Result<std::string> finish(std::string_view completed, std::string_view source,
                           std::string_view password) {
  if (auto refused = check_bytes(completed)) return *refused;
  auto source_opened = open_document(source, password);
  if (auto* error = std::get_if<Error>(&source_opened)) return *error;
  QPDF& original = *std::get<Opened>(source_opened).qpdf;
  if (!original.isEncrypted()) return std::string(completed);

  std::string protected_bytes;
  try {
    auto completed_opened = open_document(completed, "");
    if (auto* error = std::get_if<Error>(&completed_opened)) return *error;
    QPDF& copy = *std::get<Opened>(completed_opened).qpdf;
    QPDFWriter writer(copy);
    // Takes the source's /Encrypt values and its file key as they are, so the
    // owner password stays what it was without anyone knowing it.
    writer.copyEncryptionParameters(original);
    protected_bytes = written_bytes(writer);
  } catch (...) {
    return current_failure("protect the completed copy");
  }

  // Whoever could open the source opens the copy with the same password, with
  // the same rights, and nobody else.
  const Error lost{Failure::protection_lost,
                   "the completed copy could not be protected the way this PDF is"};
  auto check = open_document(protected_bytes, password);
  if (std::holds_alternative<Error>(check)) return lost;
  QPDF& reopened = *std::get<Opened>(check).qpdf;
  try {
    if (!reopened.isEncrypted() || opened_with(reopened) != opened_with(original) ||
        !same_protection(describe_encryption(original), describe_encryption(reopened))) {
      return lost;
    }
    if (!password.empty() &&
        std::holds_alternative<Opened>(open_document(source, "")) !=
            std::holds_alternative<Opened>(open_document(protected_bytes, ""))) {
      return lost;
    }
  } catch (...) {
    return lost;
  }
  return protected_bytes;
}

}  // namespace velloria::pdf
