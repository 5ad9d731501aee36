#include "app/document_commands.h"

#include <memory>
#include <new>
#include <string>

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

}  // namespace

std::vector<shell::Command> document_commands() {
  auto store = std::make_shared<pdf::DocumentStore>();
  return {
      command(store, pdf::kOpenDocument, false,
              [](pdf::DocumentStore& s, std::string_view w, std::string_view a, std::string_view) {
                return pdf::run_open_document(s, w, a);
              }),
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
