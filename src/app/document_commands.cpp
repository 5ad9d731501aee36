#include "app/document_commands.h"

#include <memory>
#include <new>
#include <string>

#include "lib/args.h"
#include "lib/drops.h"
#include "pdf/commands.h"
#include "pdf/document_store.h"

namespace velloria {
namespace {

using Run = shell::Reply (*)(pdf::DocumentStore&, std::string_view window, std::string_view args,
                             std::string_view body);

shell::Command command(std::shared_ptr<pdf::DocumentStore> store, std::string_view name,
                       bool raw_body, Run run) {
  shell::Command entry;
  entry.name = std::string(name);
  entry.raw_body = raw_body;
  entry.run = [store = std::move(store), run](shell::Call& call) {
    shell::Reply reply;
    try {
      // The window as the shell saw it: a token held for one window is
      // unknown to every other.
      reply = run(*store, call.from.window_label, call.args, call.body);
    } catch (const std::bad_alloc&) {
      reply = shell::Reply::error("out of memory");
    }
    call.respond(std::move(reply));
  };
  return entry;
}

// The length of the token open_document puts before the file's bytes.
constexpr std::size_t kTokenLength = 32;

// open_document, telling `opened` of each PDF it has handed to the page.
shell::Command open_command(std::shared_ptr<pdf::DocumentStore> store, DocumentOpened opened) {
  shell::Command entry = command(std::move(store), pdf::kOpenDocument, false,
                                 [](pdf::DocumentStore& s, std::string_view w, std::string_view a,
                                    std::string_view) { return pdf::run_open_document(s, w, a); });
  if (!opened) return entry;
  entry.run = [run = std::move(entry.run), opened = std::move(opened)](shell::Call& call) {
    ReadFileArgs args;
    if (decode_read_file_args(call.args, args)) {
      run(call);
      return;
    }
    shell::Responder respond = std::move(call.respond);
    call.respond = [respond, opened, path = std::move(args.path)](shell::Reply reply) {
      // Only a file that is a PDF counts as an opened document: the page
      // refuses anything else.
      if (reply.ok && reply.body.size() > kTokenLength &&
          content_of_bytes(std::string_view(reply.body).substr(kTokenLength)) == FileContent::kPdf)
        opened(path);
      respond(std::move(reply));
    };
    run(call);
  };
  return entry;
}

}  // namespace

std::vector<shell::Command> document_commands(DocumentOpened opened) {
  auto store = std::make_shared<pdf::DocumentStore>();
  return {
      open_command(store, std::move(opened)),
      command(store, pdf::kCloseDocument, false,
              [](pdf::DocumentStore& s, std::string_view w, std::string_view a, std::string_view) {
                return pdf::run_close_document(s, w, a);
              }),
      command(store, pdf::kInspect, false,
              [](pdf::DocumentStore& s, std::string_view w, std::string_view a,
                 std::string_view b) { return pdf::run_inspect(s, w, a, b); }),
      command(store, pdf::kPrepare, false,
              [](pdf::DocumentStore& s, std::string_view w, std::string_view a,
                 std::string_view b) { return pdf::run_prepare(s, w, a, b); }),
      command(store, pdf::kFinish, true,
              [](pdf::DocumentStore& s, std::string_view w, std::string_view a,
                 std::string_view b) { return pdf::run_finish(s, w, a, b); }),
  };
}

}  // namespace velloria
