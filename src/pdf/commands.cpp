/*
 * Turns the page's PDF calls into replies over documents held in a DocumentStore. Most commands
 * decode a token and optional password with decode_args, find the calling window's held document
 * through with_held or with_document, keep its shared_ptr for the whole step, run one pdf-library
 * step and turn an Error into an error reply. The opening paths (open_document, a journal's
 * restore, pdf_open_revision) read or cut bytes, hold them through hand_to_page and answer the new
 * token followed by the bytes. Every command but close_document turns std::bad_alloc into "out of
 * memory", and the two edit-record commands share held_record to find a record and test it against
 * the held bytes.
 */
#include "pdf/commands.h"

#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "files/content.h"
#include "files/file_io.h"
#include "pdf/document.h"
#include "pdf/edit_record.h"
#include "pdf/fields.h"
#include "pdf/update.h"
#include "shell/args.h"
#include "shell/json_reader.h"

namespace velloria::pdf {
namespace {

// The decoded arguments: `token` names the held document, and `password` stays empty when the key
// is absent.
struct PdfArgs {
  std::string token;
  std::string password;
};

// One string member: absent, a string, or a described problem.
struct Slot {
  // Set whenever the key appears, even with a wrong type, so a wrong-typed token reports its type
  // rather than "missing required key token".
  bool seen = false;
  // Empty means the member was a usable string.
  std::string problem;
};

// Returns false only when the reader fails, which ends the whole object as a syntax error; a wrong
// type or an embedded NUL is only noted in `slot.problem`, so reading goes on.
bool read_string_member(JsonReader& in, std::string& value, Slot& slot) {
  // Reset on each appearance, so with a duplicate key the last occurrence decides both the value
  // and the problem.
  slot = Slot{true, {}};
  value.clear();
  if (in.peek() == '"') {
    if (!in.read_string(&value)) return false;
    if (value.find('\0') != std::string::npos) slot.problem = "cannot contain a NUL character";
    return true;
  }
  std::string description;
  if (!in.describe_and_skip(description)) return false;
  // For example, a number in place of the token gives "invalid type: " plus the reader's
  // description of it, then ", expected a string".
  slot.problem = "invalid type: " + description + ", expected a string";
  return true;
}

// `{"token": string, "password"?: string}`; other keys are ignored. A syntax
// error names `token`, the first argument. No error text ever quotes the
// password.
std::optional<ArgError> decode_args(std::string_view json, PdfArgs& out) {
  // The slots are judged only after the whole object has been read, token first, so a bad token is
  // reported before a bad password.
  Slot token;
  Slot password;
  const auto member = [&](JsonReader& in, const std::string& key) {
    if (key == "token") return read_string_member(in, out.token, token);
    if (key == "password") return read_string_member(in, out.password, password);
    // Unknown keys are skipped but must still be well-formed JSON.
    return in.skip_value();
  };
  // "token" is the argument a syntax error is charged to.
  if (auto error = read_argument_object(json, "token", member)) return error;
  if (!token.seen) return ArgError{"token", "missing required key token"};
  if (!token.problem.empty()) return ArgError{"token", token.problem};
  if (!password.problem.empty()) return ArgError{"password", password.problem};
  return std::nullopt;
}

// Any kind other than user or owner reads as "none".
const char* kind_name(PasswordKind kind) {
  switch (kind) {
    case PasswordKind::user:
      return "user";
    case PasswordKind::owner:
      return "owner";
    default:
      return "none";
  }
}

// InspectionJson: the page's view of an Inspection.
std::string inspection_json(const Inspection& in) {
  // `encryption` and `update` start as null so both keys are always present; each is replaced only
  // when the inspection has that part.
  nlohmann::json out = {
      {"encrypted", in.encrypted},
      {"needsPassword", in.needs_password},
      {"passwordAccepted", in.password_accepted},
      {"openedWith", kind_name(in.opened_with)},
      {"changesForbidden", in.changes_forbidden},
      {"signed", in.signed_},
      {"pages", in.pages},
      {"repaired", in.repaired},
      {"certification", in.certification},
      {"encryption", nullptr},
      {"update", nullptr},
  };
  if (in.update) {
    const UpdateBase& u = *in.update;
    out["update"] = {
        {"length", u.length},
        {"prev", u.prev},
        {"xrefStream", u.xref_stream},
        {"nextObject", u.next_object},
        {"root", u.root},
        {"info", u.info},
        {"id0", u.id0},
        {"sha256", u.sha256},
    };
  }
  if (in.encryption) {
    const Encryption& e = *in.encryption;
    const Permissions& p = e.permissions;
    out["encryption"] = {
        {"method", e.method},
        {"keyBits", e.key_bits},
        {"V", e.V},
        {"R", e.R},
        {"P", e.P},
        {"copyBecomesAes", e.copy_becomes_aes},
        {"permissions",
         {{"print", p.print},
          {"modify", p.modify},
          {"extract", p.extract},
          {"annotate", p.annotate},
          {"fillForms", p.fill_forms},
          {"assemble", p.assemble}}},
    };
  }
  return out.dump();
}

// Decodes the arguments, finds the held document for `window` and hands it with the password to
// `run`, whose reply is returned unchanged; only allocation failures are caught here.
template <typename Run>
shell::Reply with_held(const DocumentStore& store, std::string_view window,
                       std::string_view command, std::string_view args, Run run) {
  try {
    PdfArgs decoded;
    if (auto error = decode_args(args, decoded)) {
      return shell::Reply::error(shell::invalid_args(error->argument, command, error->reason));
    }
    // Kept for the whole step: the page may close the document meanwhile.
    const std::shared_ptr<const HeldDocument> held = store.find_document(window, decoded.token);
    if (!held) return shell::Reply::error("this document is no longer open");
    // The shared_ptr `held` lives until `run` returns, so references into the document stay valid
    // throughout the step.
    return run(*held, decoded.password);
  } catch (const std::bad_alloc&) {
    return shell::Reply::error("out of memory");
  }
}

// For steps that need only the document's bytes; they stay alive because with_held keeps the
// shared_ptr while this lambda runs.
template <typename Run>
shell::Reply with_document(const DocumentStore& store, std::string_view window,
                           std::string_view command, std::string_view args, Run run) {
  return with_held(store, window, command, args,
                   [&run](const HeldDocument& held, const std::string& password) {
                     return run(held.bytes, password);
                   });
}

}  // namespace

// The body is not used.
shell::Reply run_inspect(const DocumentStore& store, std::string_view window, std::string_view args,
                         std::string_view) {
  return with_held(store, window, kInspect, args,
                   [](const HeldDocument& held, const std::string& password) {
                     auto result = inspect(held.bytes, password);
                     if (auto* error = std::get_if<Error>(&result)) {
                       return shell::Reply::error(error->text);
                     }
                     Inspection& inspection = std::get<Inspection>(result);
                     // Taken when the host read the document: the page need
                     // not hash it again for the record of its items.
                     if (inspection.update) inspection.update->sha256 = held.sha256;
                     // Fields the inspection left unset come out as the initial null values.
                     return shell::Reply::json(inspection_json(inspection));
                   });
}

shell::Reply run_field_names(const DocumentStore& store, std::string_view window,
                             std::string_view args, std::string_view) {
  return with_document(store, window, kFieldNames, args,
                       [](const std::string& source, const std::string& password) {
                         auto result = field_names(source, password);
                         if (auto* error = std::get_if<Error>(&result)) {
                           return shell::Reply::error(error->text);
                         }
                         // Started as an object so a document without fields answers {} rather
                         // than null.
                         nlohmann::json names = nlohmann::json::object();
                         // A repeated full name keeps the last tooltip.
                         for (const auto& [name, tooltip] : std::get<FieldNames>(result))
                           names[name] = tooltip;
                         // Text from the file may be any bytes: what is not
                         // UTF-8 is replaced, never refused.
                         return shell::Reply::json(
                             names.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
                       });
}

shell::Reply run_prepare(const DocumentStore& store, std::string_view window, std::string_view args,
                         std::string_view) {
  return with_document(store, window, kPrepare, args,
                       [](const std::string& source, const std::string& password) {
                         auto result = prepare(source, password);
                         if (auto* error = std::get_if<Error>(&result)) {
                           return shell::Reply::error(error->text);
                         }
                         return shell::Reply::binary(std::move(std::get<Prepared>(result).bytes));
                       });
}

shell::Reply run_finish(const DocumentStore& store, std::string_view window, std::string_view args,
                        std::string_view body) {
  return with_document(store, window, kFinish, args,
                       [body](const std::string& source, const std::string& password) {
                         // An empty body is refused before finish is asked to do anything.
                         if (body.empty()) {
                           return shell::Reply::error("no completed copy was sent to protect");
                         }
                         auto result = finish(body, source, password);
                         if (auto* error = std::get_if<Error>(&result)) {
                           return shell::Reply::error(error->text);
                         }
                         return shell::Reply::binary(std::move(std::get<std::string>(result)));
                       });
}

// Steps run in a fixed order: arguments, the write grant, the held document, building the update,
// writing, then `written`; each failure answers at once, so nothing is written unless
// append_update succeeded, and `written` hears only paths that were written.
shell::Reply run_write_update(const DocumentStore& store, const shell::PathGrants& grants,
                              std::string_view window, std::string_view args, std::string_view body,
                              const std::function<void(const std::string&)>& written) {
  try {
    const auto refuse = [](std::string_view name, std::string_view reason) {
      return shell::Reply::error(shell::invalid_args(name, kWriteUpdate, reason));
    };
    // Parsed with exceptions off: malformed JSON yields a discarded value that is not an object,
    // and is refused as "args".
    const nlohmann::json parsed = nlohmann::json::parse(args, nullptr, false);
    if (!parsed.is_object()) return refuse("args", "expected an object of arguments");
    // A missing key, a non-string, an empty string and a string with a NUL all give nullopt and
    // the same "expected a non-empty string" reason.
    const auto text = [&parsed](const char* name) -> std::optional<std::string> {
      const auto found = parsed.find(name);
      if (found == parsed.end() || !found->is_string()) return std::nullopt;
      std::string value = found->get<std::string>();
      if (value.empty() || value.find('\0') != std::string::npos) return std::nullopt;
      return value;
    };
    const auto token = text("token");
    if (!token) return refuse("token", "expected a non-empty string");
    const auto path = text("path");
    if (!path) return refuse("path", "expected a non-empty string");
    // The path is judged by the grants before the store is searched or any bytes are built.
    if (auto refusal = grants.check_write(*path)) return shell::Reply::error(*refusal);
    // Kept for the whole step: the page may close the document meanwhile.
    const auto held = store.find_document(window, *token);
    if (!held) return shell::Reply::error("this document is no longer open");
    // The held original and the page's section are combined here; an Error is answered and the
    // file is left untouched.
    auto completed = append_update(held->bytes, body);
    if (auto* error = std::get_if<Error>(&completed)) return shell::Reply::error(error->text);
    const std::string& bytes = std::get<std::string>(completed);
    if (auto failure = write_file(*path, bytes)) return shell::Reply::error(failure->text);
    if (written) written(*path);
    return shell::Reply::json("null");
  } catch (const std::bad_alloc&) {
    return shell::Reply::error("out of memory");
  }
}

namespace {

// Holds `bytes` read from `path` and answers the token, then the bytes.
shell::Reply hand_to_page(DocumentStore& store, std::string_view window, const std::string& path,
                          std::string& bytes, std::string sha256) {
  // `store.hold` answers the new token; the file's bytes follow it directly with no separator,
  // e.g. 32 token characters then the PDF.
  std::string answer = store.hold(window, {path, bytes, std::move(sha256)});
  answer += bytes;
  return shell::Reply::binary(std::move(answer));
}

}  // namespace

// The read grant is checked before the file is read; the file is then hashed, held and answered,
// and only after that does `opened` hear its path, and only for PDF content, though other bytes
// are still held and answered.
shell::Reply run_open_document(DocumentStore& store, const shell::PathGrants& grants,
                               std::string_view window, std::string_view args,
                               const std::function<void(const std::string& path)>& opened) {
  try {
    ReadFileArgs decoded;
    if (auto error = decode_read_file_args(args, decoded)) {
      return shell::Reply::error(
          shell::invalid_args(error->argument, kOpenDocument, error->reason));
    }
    if (auto refusal = grants.check_read(decoded.path)) return shell::Reply::error(*refusal);
    auto result = read_file(decoded.path);
    if (auto* failure = std::get_if<FileError>(&result)) return shell::Reply::error(failure->text);
    std::string& bytes = std::get<std::string>(result);
    // The hash covers every byte read, and is the one later reported for the document.
    shell::Reply answer = hand_to_page(store, window, decoded.path, bytes, sha256_hex(bytes));
    // Only a PDF counts as an opened document: the page refuses anything else.
    if (opened && content_of_bytes(bytes) == FileContent::kPdf) opened(decoded.path);
    return answer;
  } catch (const std::bad_alloc&) {
    return shell::Reply::error("out of memory");
  }
}

namespace {

// The first `size` bytes of `bytes`, when `bytes` is a completed copy whose
// record names them (`size` bytes with SHA-256 `sha256`) as its original
// revision and they still are.
std::optional<std::string> named_revision(const std::string& bytes, std::int64_t size,
                                          const std::string& sha256) {
  // `size` must be positive and smaller than the file, because a completed copy carries more bytes
  // after its original; a 1000-byte revision in a 1500-byte file passes, an equal size does not
  // (the caller tests that case first).
  if (size <= 0 || static_cast<std::uint64_t>(size) >= bytes.size()) return std::nullopt;
  // The record's own length and hash must equal the journal's before any bytes are cut.
  const auto record = read_edit_record(bytes);
  if (!record || record->original_length != static_cast<std::size_t>(size) ||
      record->original_sha256 != sha256) {
    return std::nullopt;
  }
  std::string revision = bytes.substr(0, record->original_length);
  // The cut bytes must also start "%PDF-" and hash to `sha256`, so the record's claim alone is not
  // enough.
  if (revision.rfind("%PDF-", 0) != 0 || sha256_hex(revision) != sha256) return std::nullopt;
  return revision;
}

}  // namespace

shell::Reply open_journal_document(DocumentStore& store, std::string_view window,
                                   const std::string& path, std::int64_t size,
                                   const std::string& sha256, bool& held) {
  // Cleared first so every early return, errors and out-of-memory included, leaves `held` false.
  held = false;
  try {
    auto result = read_file(path);
    if (auto* failure = std::get_if<FileError>(&result)) return shell::Reply::error(failure->text);
    std::string& bytes = std::get<std::string>(result);
    std::string read_sha256 = sha256_hex(bytes);
    // The file is still exactly the journal's document: it is held with the hash just computed.
    if (static_cast<std::int64_t>(bytes.size()) == size && read_sha256 == sha256) {
      held = true;
      return hand_to_page(store, window, path, bytes, std::move(read_sha256));
    }
    // The work may have been on the original revision of a copy Velloria
    // completed ("Edit Items"): the file is then that copy, and its own record
    // names the revision, which is still its first bytes.
    if (auto revision = named_revision(bytes, size, sha256)) {
      held = true;
      // Held under the journal's hash, which named_revision has already checked against the cut
      // bytes.
      return hand_to_page(store, window, path, *revision, sha256);
    }
    // An ordinary JSON answer rather than an error: the file exists but is no longer the journal's
    // document, and nothing is held.
    return shell::Reply::json(R"({"changed":true})");
  } catch (const std::bad_alloc&) {
    return shell::Reply::error("out of memory");
  }
}

namespace {

// The record the held document carries, and whether the document's first
// bytes are still the original revision it names.
struct HeldRecord {
  // Keeps the document alive, so the view of its bytes below stays valid.
  std::shared_ptr<const HeldDocument> held;
  std::optional<EditRecord> record;
  // Never true without a record.
  bool matches = false;
};

// On bad arguments or an unknown token, sets `refusal` and returns nullopt; otherwise the found
// document, with a record only when its bytes carry one.
std::optional<HeldRecord> held_record(const DocumentStore& store, std::string_view window,
                                      std::string_view args, std::string_view command,
                                      shell::Reply& refusal) {
  PdfArgs decoded;
  if (auto error = decode_args(args, decoded)) {
    refusal = shell::Reply::error(shell::invalid_args(error->argument, command, error->reason));
    return std::nullopt;
  }
  HeldRecord out;
  out.held = store.find_document(window, decoded.token);
  if (!out.held) {
    refusal = shell::Reply::error("this document is no longer open");
    return std::nullopt;
  }
  const std::string_view bytes = out.held->bytes;
  out.record = read_edit_record(bytes);
  // The first `original_length` bytes must hash to the recorded SHA-256 and start with "%PDF-"; a
  // length past the end is clamped by substr, so a 5000-byte claim over a 4000-byte document
  // hashes all 4000 bytes.
  out.matches =
      out.record &&
      sha256_hex(bytes.substr(0, out.record->original_length)) == out.record->original_sha256 &&
      bytes.substr(0, out.record->original_length).find("%PDF-") == 0;
  return out;
}

}  // namespace

// A document without a record answers JSON null; otherwise one binary body: a JSON head, a
// newline, then each picture's bytes in record order, with `pictures` giving their counts, e.g.
// [10,20] followed by 30 bytes.
shell::Reply run_edit_record(const DocumentStore& store, std::string_view window,
                             std::string_view args) {
  try {
    shell::Reply refusal;
    auto found = held_record(store, window, args, kEditRecord, refusal);
    if (!found) return refusal;
    if (!found->record) return shell::Reply::json("null");
    nlohmann::json sizes = nlohmann::json::array();
    std::size_t total = 0;
    for (const auto& picture : found->record->pictures) {
      sizes.push_back(picture.size());
      total += picture.size();
    }
    const nlohmann::json head = {
        {"matches", found->matches}, {"record", found->record->record}, {"pictures", sizes}};
    std::string answer = head.dump();
    // Room for the head, the newline and every picture, so the appends that follow need not grow
    // the string again.
    answer.reserve(answer.size() + 1 + total);
    answer += '\n';
    for (const auto& picture : found->record->pictures) answer += picture;
    return shell::Reply::binary(std::move(answer));
  } catch (const std::bad_alloc&) {
    return shell::Reply::error("out of memory");
  }
}

shell::Reply run_open_revision(DocumentStore& store, std::string_view window,
                               std::string_view args) {
  try {
    shell::Reply refusal;
    auto found = held_record(store, window, args, kOpenRevision, refusal);
    if (!found) return refusal;
    // A match implies a record, so the cut below can read `original_length`.
    if (!found->matches) {
      return shell::Reply::error(
          "this copy's original is not the one its record names, so its items cannot be edited "
          "again");
    }
    std::string original = found->held->bytes.substr(0, found->record->original_length);
    std::string sha256 = found->record->original_sha256;
    // The revision is held under a new token with the copy's path; the copy itself is not released
    // here.
    return hand_to_page(store, window, found->held->path, original, std::move(sha256));
  } catch (const std::bad_alloc&) {
    return shell::Reply::error("out of memory");
  }
}

shell::Reply run_close_document(DocumentStore& store, std::string_view window,
                                std::string_view args) {
  // Only the token is used; a password, if sent, is decoded and ignored.
  PdfArgs decoded;
  if (auto error = decode_args(args, decoded)) {
    return shell::Reply::error(shell::invalid_args(error->argument, kCloseDocument, error->reason));
  }
  // Closing what is already gone is no error: the page may close twice.
  store.release(window, decoded.token);
  return shell::Reply::json("null");
}

}  // namespace velloria::pdf
