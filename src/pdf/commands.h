// pdf/: the documents the host reads for a page, repaired, decrypted and re-encrypted with qpdf,
// and the commands over them.
//
// The page's commands over the pdf library. Each names a document by the token
// the host gave with its bytes, so qpdf only reads documents the host read
// itself. Arguments are a JSON object, `{"token": string, "password": string}`
// (the password may be left out); `pdf_finish` also takes the completed copy as
// the call's raw body.
//
//   pdf_inspect -> JSON: what the document is (see InspectionJson in the .cpp)
//   pdf_field_names -> JSON object: full field name -> the name a screen reader
//                   gives it (/TU of the field, else of its parent; fields.h)
//   pdf_prepare -> bytes pdf-lib can load
//   pdf_finish  -> the completed copy, protected as the source is
//   close_document -> null; the token is forgotten
//
// `write_update` takes `{"token": string, "path": string}` and, as the raw
// body, an incremental update section built for the document (its
// `update` base as pdf_inspect gave it); it writes the held original followed
// by the section to `path` (one the grants allow to be written), once the
// result reads back cleanly with the same pages, and answers null.
//
// `pdf_edit_record` and `pdf_open_revision` take `{"token": string}` and give
// a completed copy's record of its items and its original revision (below).
//
// `open_document` takes `{"path": string}`, reads the file itself (only one the
// grants allow to be read; any other path is refused before it is opened) and answers
// its token (32 hexadecimal digits) followed by the file's bytes in one binary
// body, so the page never has a token without the bytes or the other way round.
// The earlier document stays held until the page closes it: a document that
// needs a password replaces it only once the password is accepted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pdf/document_store.h"
#include "recovery/commands.h"
#include "shell/call.h"
#include "shell/command_set.h"
#include "shell/path_grants.h"

namespace velloria {

// The worker lane of qpdf's work on documents (see shell::Command::worker_lane).
inline constexpr std::string_view kDocumentsLane = "documents";

// Called with the path of each PDF open_document has handed to a page, on the
// thread that read it.
using DocumentOpened = std::function<void(const std::string& path)>;

// open_document, close_document, pdf_inspect, pdf_field_names, pdf_prepare, pdf_finish,
// write_update, pdf_edit_record and pdf_open_revision,
// granted to the windows matching `window` (document_commands.cpp). They share
// `store`, the documents held for the pages; whoever made it may also forget a
// window's documents (its page is gone). `open_document` reads only what
// `grants` allows to be read, `write_update` writes only what it allows to be
// written (telling `saved` of each path); `grants` must outlive the commands. Opening and
// qpdf's steps run on worker lanes (the store is safe for that), closing on the
// main thread.
shell::CommandSet document_commands(std::string_view window,
                                    std::shared_ptr<pdf::DocumentStore> store,
                                    const shell::PathGrants& grants, DocumentOpened opened = {},
                                    DocumentOpened saved = {});

// The same documents as the recovery journals see them: each token's path,
// size and SHA-256, and the reading of a journal's document for its restore.
JournalDocuments journal_documents(std::shared_ptr<pdf::DocumentStore> store);

}  // namespace velloria

namespace velloria::pdf {

inline constexpr std::string_view kInspect = "pdf_inspect";
inline constexpr std::string_view kFieldNames = "pdf_field_names";
inline constexpr std::string_view kPrepare = "pdf_prepare";
inline constexpr std::string_view kFinish = "pdf_finish";
inline constexpr std::string_view kOpenDocument = "open_document";
inline constexpr std::string_view kCloseDocument = "close_document";
inline constexpr std::string_view kWriteUpdate = "write_update";
inline constexpr std::string_view kEditRecord = "pdf_edit_record";
inline constexpr std::string_view kOpenRevision = "pdf_open_revision";
inline constexpr std::size_t kTokenLength = 32;

// `window` is the label of the window whose page made the call (as the shell
// observed it); a token held for another window is unknown to this one.
shell::Reply run_inspect(const DocumentStore& store, std::string_view window, std::string_view args,
                         std::string_view body);
shell::Reply run_field_names(const DocumentStore& store, std::string_view window,
                             std::string_view args, std::string_view body);
shell::Reply run_prepare(const DocumentStore& store, std::string_view window, std::string_view args,
                         std::string_view body);
shell::Reply run_finish(const DocumentStore& store, std::string_view window, std::string_view args,
                        std::string_view body);

// Writes the document under `token` with `body` appended to `path`, a path
// `grants` allows to be written; `written`, if given, hears the path.
shell::Reply run_write_update(const DocumentStore& store, const shell::PathGrants& grants,
                              std::string_view window, std::string_view args, std::string_view body,
                              const std::function<void(const std::string& path)>& written = {});

// Reads a granted file for the page (its token, then its bytes); `opened`, if
// given, hears the path of each PDF handed over.
shell::Reply run_open_document(DocumentStore& store, const shell::PathGrants& grants,
                               std::string_view window, std::string_view args,
                               const std::function<void(const std::string& path)>& opened = {});
// The record of a completed copy's items (pdf/edit_record.h) the document
// under `token` carries: null without one; otherwise, in one binary body,
// `{"matches": bool, "record": string, "pictures": [byte counts]}`, a newline
// and the pictures' bytes one after the other. `matches` says the copy still
// starts with the original revision the record names.
shell::Reply run_edit_record(const DocumentStore& store, std::string_view window,
                             std::string_view args);
// Holds that original revision, cut from the document under `token`, as a
// document of its own (the same path) and answers as open_document does; an
// error when the record does not match.
shell::Reply run_open_revision(DocumentStore& store, std::string_view window,
                               std::string_view args);
shell::Reply run_close_document(DocumentStore& store, std::string_view window,
                                std::string_view args);

// Reads the document a recovery journal names (`path`, as it was: `size` bytes
// with SHA-256 `sha256`) for the page, once the user chose to put the work
// back; the caller decided the page may have it. Answers as open_document
// does, with `held` set, while the file is still that document, or is a copy
// Velloria completed whose record names that document as its original
// revision (then that revision is held and answered, as pdf_open_revision
// does); otherwise `{"changed": true}`, holding nothing, so work never goes
// onto another file.
shell::Reply open_journal_document(DocumentStore& store, std::string_view window,
                                   const std::string& path, std::int64_t size,
                                   const std::string& sha256, bool& held);

}  // namespace velloria::pdf
