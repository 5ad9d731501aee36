// Reading protected and damaged PDFs with qpdf, and protecting a completed copy
// the way its source was.
//
// The page edits with pdf-lib, which refuses encrypted files and trips over
// damaged cross-reference tables and unusual page trees that the viewer copes
// with. `prepare` turns such a file into a plain one pdf-lib loads; `finish`
// puts the source's protection back on the completed copy.
//
// A password is only ever handed to qpdf: it never goes into an error text, a
// log or a file. Error texts are plain words, with qpdf's own text as a short
// detail at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velloria::pdf {

// Larger documents are refused before qpdf sees a byte of them.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{512} << 20;

enum class Failure {
  too_large,
  not_pdf,
  needs_password,  // no password was given and the document needs one
  wrong_password,
  damaged,          // qpdf cannot read it, even by rebuilding it
  protection_lost,  // the completed copy would not be protected as its source is
  out_of_memory,
};

struct Error {
  Failure kind;
  std::string text;  // for the user as it is, e.g. "this PDF is damaged … (qpdf: …)"
};

template <typename T>
using Result = std::variant<T, Error>;

// The permissions the author granted to those who open with the user password.
struct Permissions {
  bool print = true;
  bool modify = true;  // change the pages' content: what drawing items onto them does
  bool extract = true;
  bool annotate = true;
  bool fill_forms = true;
  bool assemble = true;
};

struct Encryption {
  std::string method;  // of streams: "RC4", "AES-128", "AES-256", "none" or "unknown"
  int key_bits = 0;
  int V = 0;
  int R = 0;
  long long P = 0;
  Permissions permissions;
  // The level-4 RC4 scheme, which qpdf can only write back as AES-128 (same
  // passwords, same permissions, stronger cipher).
  bool copy_becomes_aes = false;
};

// What an incremental update (pdf/update.h) must say to continue the original.
struct UpdateBase {
  std::size_t length = 0;        // the original's bytes: the section starts here
  std::int64_t prev = 0;         // the newest cross-reference section's offset
  bool xref_stream = false;      // that section is a stream (else a table)
  std::int64_t next_object = 0;  // free in every revision and object stream
  std::string root;              // the catalog, "n g R"
  std::string info;              // the /Info entry as written ("n g R"), or empty
  std::string id0;               // the first part of /ID in hexadecimal, or empty
  std::string sha256;            // of the original's bytes, as the host read them, or empty
};

enum class PasswordKind { none, user, owner };

struct Inspection {
  bool encrypted = false;
  bool needs_password = false;     // it does not open without a password
  bool password_accepted = false;  // it opens with the given password (or none)
  PasswordKind opened_with = PasswordKind::none;
  // The rest is known only when the document opened.
  std::optional<Encryption> encryption;
  // The permissions forbid changes and the password given is not the owner's.
  bool changes_forbidden = false;
  bool signed_ = false;  // a signature field has a value
  int pages = 0;
  bool repaired = false;  // qpdf found damage and worked around it
  // /DocMDP's /P of the certification signature (1, 2 or 3), 0 when not certified.
  int certification = 0;
  // Known when the copy can be saved as an update to the original.
  std::optional<UpdateBase> update;
};

// What the document is, as far as `password` lets qpdf see. A missing or wrong
// password is a result (needs_password, !password_accepted), not an error.
Result<Inspection> inspect(std::string_view bytes, std::string_view password);

struct Prepared {
  std::string bytes;  // unencrypted, rebuilt, with a single flat page tree
  int pages = 0;
  bool repaired = false;
};

// The document as bytes pdf-lib can load: decrypted, its cross-reference table
// and page tree rebuilt.
Result<Prepared> prepare(std::string_view bytes, std::string_view password);

// `completed` (pdf-lib's output) encrypted exactly as `source`: same method and
// key length, permissions, user and owner passwords, even when the owner
// password is not known. An unencrypted source gives `completed` unchanged.
// The result is opened again and compared with the source before it is given.
Result<std::string> finish(std::string_view completed, std::string_view source,
                           std::string_view password);

}  // namespace velloria::pdf
