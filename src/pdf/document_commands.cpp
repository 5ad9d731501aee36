/*
 * Builds the shell commands a window uses on the PDFs the host holds for it. Each command is a
 * thin wrapper that passes the call's window label, arguments and body to a pdf::run_* handler,
 * and all of them share one DocumentStore. The command template wraps every handler so that
 * running out of memory still sends a reply. Opening a document and writing an update run on
 * kFilesLane, qpdf's steps run on kDocumentsLane, and closing runs on the main thread.
 * journal_documents gives the recovery journal the same store, so it can look documents up by
 * window and token and reopen them from a path, size and hash.
 */
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "files/commands.h"
#include "pdf/commands.h"
#include "pdf/document_store.h"
#include "shell/command_set.h"

namespace velloria {
namespace {

// `run(window, args, body)` answers one call, on the worker `lane` (none: on
// the main thread).
template <typename Run>
shell::Command command(std::string_view name, bool raw_body, std::string_view lane, Run run) {
  // The name, the raw_body flag and the lane are copied into owned strings, so the caller's
  // string_views need not outlive the command.
  shell::Command entry;
  entry.name = std::string(name);
  entry.raw_body = raw_body;
  entry.worker_lane = std::string(lane);
  // The handler is moved into this closure, so each Command owns its own copy. Only std::bad_alloc
  // is turned into a reply here.
  entry.run = [run = std::move(run)](shell::Call& call) {
    shell::Reply reply;
    try {
      // The window as the shell saw it: a token held for one window is
      // unknown to every other.
      reply = run(call.from.window_label, call.args, call.body);
    } catch (const std::bad_alloc&) {
      reply = shell::Reply::error("out of memory");
    }
    // The reply is sent through the call once `run` has returned or the out-of-memory error has
    // been caught.
    call.respond(std::move(reply));
  };
  return entry;
}

// open_document (reading only what `grants` allows), telling `opened` of each
// PDF it has handed to the page.
shell::Command open_command(std::shared_ptr<pdf::DocumentStore> store,
                            const shell::PathGrants& grants, DocumentOpened opened) {
  // The grants are captured by address, not copied, so they must outlive every command built from
  // them.
  const shell::PathGrants* held = &grants;
  // With the other whole-file reads and writes: a file saved and then opened
  // is read as it was written.
  return command(pdf::kOpenDocument, false, kFilesLane,
                 [store, held, opened = std::move(opened)](std::string_view w, std::string_view a,
                                                           std::string_view) {
                   // This handler is the only one given the `opened` callback; the others receive
                   // only the store.
                   return pdf::run_open_document(*store, *held, w, a, opened);
                 });
}

}  // namespace

shell::CommandSet document_commands(std::string_view window,
                                    std::shared_ptr<pdf::DocumentStore> store,
                                    const shell::PathGrants& grants, DocumentOpened opened,
                                    DocumentOpened saved) {
  // The same grants object serves both the open command's reads and the update write, both
  // captured by address.
  const shell::PathGrants* writable = &grants;
  // Each lambda holds its own copy of the shared_ptr, so the store lives until the last command
  // that captured it is destroyed.
  std::vector<shell::Command> commands{
      open_command(store, grants, std::move(opened)),
      command(pdf::kCloseDocument, false, "",
              [store](std::string_view w, std::string_view a, std::string_view) {
                // The lane is empty, so closing runs on the main thread rather than on a worker.
                return pdf::run_close_document(*store, w, a);
              }),
      command(pdf::kInspect, false, kDocumentsLane,
              [store](std::string_view w, std::string_view a, std::string_view b) {
                return pdf::run_inspect(*store, w, a, b);
              }),
      command(pdf::kFieldNames, false, kDocumentsLane,
              [store](std::string_view w, std::string_view a, std::string_view b) {
                return pdf::run_field_names(*store, w, a, b);
              }),
      command(pdf::kPrepare, false, kDocumentsLane,
              [store](std::string_view w, std::string_view a, std::string_view b) {
                return pdf::run_prepare(*store, w, a, b);
              }),
      command(pdf::kFinish, true, kDocumentsLane,
              [store](std::string_view w, std::string_view a, std::string_view b) {
                // Registered with raw_body set, like the update write; every other command here is
                // registered without it.
                return pdf::run_finish(*store, w, a, b);
              }),
      // With the other whole-file writes, as open_document's reads are.
      command(pdf::kWriteUpdate, true, kFilesLane,
              [store, writable, saved = std::move(saved)](std::string_view w, std::string_view a,
                                                          std::string_view b) {
                // The `saved` callback is moved into this lambda alone; no other command receives
                // it.
                return pdf::run_write_update(*store, *writable, w, a, b, saved);
              }),
      command(pdf::kEditRecord, false, kDocumentsLane,
              [store](std::string_view w, std::string_view a, std::string_view) {
                return pdf::run_edit_record(*store, w, a);
              }),
      command(pdf::kOpenRevision, false, kDocumentsLane,
              [store](std::string_view w, std::string_view a, std::string_view) {
                return pdf::run_open_revision(*store, w, a);
              }),
  };
  shell::CommandSet set;
  // Every command is registered under this one window label.
  for (shell::Command& entry : commands) set.add(std::move(entry), window);
  return set;
}

JournalDocuments journal_documents(std::shared_ptr<pdf::DocumentStore> store) {
  JournalDocuments documents;
  documents.find = [store](std::string_view window,
                           std::string_view token) -> std::optional<JournalSource> {
    // find_document gives null for an unknown token or for one held for another window, and that
    // becomes an empty optional.
    const std::shared_ptr<const pdf::HeldDocument> held = store->find_document(window, token);
    if (held == nullptr) return std::nullopt;
    // The journal receives the path, the byte count as a signed 64-bit value and the stored hash,
    // but not the bytes themselves.
    return JournalSource{held->path, static_cast<std::int64_t>(held->bytes.size()), held->sha256};
  };
  // `held` is passed by reference straight through to open_journal_document, together with the
  // source's path, size and hash.
  documents.open = [store](std::string_view window, const JournalSource& source, bool& held) {
    return pdf::open_journal_document(*store, window, source.path, source.size, source.sha256,
                                      held);
  };
  return documents;
}

}  // namespace velloria
