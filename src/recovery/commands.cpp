#include "recovery/commands.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "shell/page_restarts.h"
#include "shell/path_grants.h"

namespace velloria {
namespace {

using nlohmann::json;

struct Refused {
  shell::Reply reply;
};

json parse_args(std::string_view command, std::string_view text) {
  json args = json::parse(text, nullptr, false);
  if (!args.is_object())
    throw Refused{shell::Reply::error(
        shell::invalid_args("args", command, "expected an object of arguments"))};
  return args;
}

std::string text_arg(std::string_view command, const json& args, const char* name) {
  const auto found = args.find(name);
  if (found == args.end() || !found->is_string() || found->get<std::string>().empty())
    throw Refused{
        shell::Reply::error(shell::invalid_args(name, command, "expected a non-empty string"))};
  return found->get<std::string>();
}

struct Journals {
  JournalStore& store;
  JournalDocuments documents;
  shell::PathGrants& grants;  // a restored journal's document is granted here
  // What journal_start last offered each window, by number.
  std::map<std::string, std::map<std::int64_t, JournalSource>, std::less<>> offered;
  std::int64_t last_offer = 0;
};

// The document of the token in `args`: one the host read for this window.
JournalSource document_arg(Journals& journals, std::string_view command, const json& args,
                           const shell::Call& call) {
  const std::string token = text_arg(command, args, "token");
  auto source = journals.documents.find(call.from.window_label, token);
  if (!source) throw Refused{shell::Reply::error("this document is no longer open")};
  return std::move(*source);
}

// The journal named in `args`: by its open document's token, or by the number
// journal_start offered it to this window under.
JournalSource journal_arg(Journals& journals, std::string_view command, const json& args,
                          const shell::Call& call) {
  const auto offer = args.find("offer");
  if (offer == args.end()) return document_arg(journals, command, args, call);
  if (!offer->is_number_integer())
    throw Refused{shell::Reply::error(shell::invalid_args("offer", command, "expected a number"))};
  const auto window = journals.offered.find(call.from.window_label);
  if (window != journals.offered.end()) {
    const auto found = window->second.find(offer->get<std::int64_t>());
    if (found != window->second.end()) return found->second;
  }
  throw Refused{shell::Reply::error("this recovery file was not offered")};
}

shell::Reply done(const std::optional<FileError>& failure) {
  return failure ? shell::Reply::error(failure->text) : shell::Reply::json("null");
}

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

using Run = shell::Reply (*)(Journals&, std::string_view command, shell::Call&);

// Answers the document's path, size and SHA-256, which the page writes into
// the journal's body.
shell::Reply run_begin(Journals& journals, std::string_view command, shell::Call& call) {
  const JournalSource source =
      document_arg(journals, command, parse_args(command, call.args), call);
  if (auto failure = journals.store.begin(source.path)) return shell::Reply::error(failure->text);
  return shell::Reply::json(
      dump({{"path", source.path}, {"size", source.size}, {"sha256", source.sha256}}));
}

shell::Reply run_write(Journals& journals, std::string_view command, shell::Call& call) {
  const JournalSource source =
      document_arg(journals, command, parse_args(command, call.args), call);
  return done(journals.store.write(source, call.body));
}

shell::Reply run_picture_write(Journals& journals, std::string_view command, shell::Call& call) {
  const json args = parse_args(command, call.args);
  const JournalSource source = document_arg(journals, command, args, call);
  return done(journals.store.write_picture(source.path, text_arg(command, args, "key"), call.body));
}

shell::Reply run_picture_read(Journals& journals, std::string_view command, shell::Call& call) {
  const json args = parse_args(command, call.args);
  const JournalSource source = journal_arg(journals, command, args, call);
  auto bytes = journals.store.read_picture(source.path, text_arg(command, args, "key"));
  if (auto* failure = std::get_if<FileError>(&bytes)) return shell::Reply::error(failure->text);
  return shell::Reply::binary(std::move(std::get<std::string>(bytes)));
}

shell::Reply run_remove(Journals& journals, std::string_view command, shell::Call& call) {
  const JournalSource source = journal_arg(journals, command, parse_args(command, call.args), call);
  return done(journals.store.remove(source.path));
}

shell::Reply run_set_aside(Journals& journals, std::string_view command, shell::Call& call) {
  const JournalSource source = journal_arg(journals, command, parse_args(command, call.args), call);
  auto renamed = journals.store.set_aside(source.path);
  if (auto* failure = std::get_if<FileError>(&renamed)) return shell::Reply::error(failure->text);
  return shell::Reply::json(dump({{"file", std::get<std::string>(renamed)}}));
}

shell::Reply run_release(Journals& journals, std::string_view command, shell::Call& call) {
  const JournalSource source = journal_arg(journals, command, parse_args(command, call.args), call);
  journals.store.release(source.path);
  return shell::Reply::json("null");
}

// What a page finds when it starts: whether it is a restart after its
// predecessor died (and how many in a row), the work that page was doing, and
// the journals of programs no longer running, each under a number that names
// it in later calls. Offering a journal grants nothing: its document is read
// only through journal_restore.
shell::Reply run_start(Journals& journals, std::string_view, shell::Call& call) {
  JournalStore& store = journals.store;
  auto& offered = journals.offered[call.from.window_label];
  offered.clear();
  const auto offer = [&](const StoredJournal& journal) {
    const std::int64_t number = ++journals.last_offer;
    offered[number] = journal.source;
    return json{{"offer", number},
                {"source", journal.source.path},
                {"size", journal.source.size},
                {"sha256", journal.source.sha256},
                {"writtenAt", journal.written_ms},
                {"body", journal.body}};
  };
  json answer = json::object();
  answer["crashes"] = shell::page_crashes(call.from.window_label);
  answer["current"] = nullptr;
  if (!store.current().empty()) {
    if (auto journal = store.held(store.current())) answer["current"] = offer(*journal);
  }
  std::vector<SetAside> set_aside;
  json left = json::array();
  for (const StoredJournal& journal : store.take_left_behind(set_aside))
    left.push_back(offer(journal));
  answer["left"] = std::move(left);
  json aside = json::array();
  for (const SetAside& file : set_aside)
    aside.push_back({{"file", file.file}, {"reason", file.reason}});
  answer["setAside"] = std::move(aside);
  answer["folder"] = store.folder();
  return shell::Reply::json(dump(answer));
}

// The user chose to put the work of an offered journal back: its document,
// if it is still the file the work was done on, is the page's to read from
// now on, and is read for it at once (answered as open_document answers).
shell::Reply run_restore(Journals& journals, std::string_view command, shell::Call& call) {
  const json args = parse_args(command, call.args);
  if (args.find("offer") == args.end())
    return shell::Reply::error(shell::invalid_args("offer", command, "missing required key offer"));
  const JournalSource source = journal_arg(journals, command, args, call);
  bool held = false;
  shell::Reply reply = journals.documents.open(call.from.window_label, source, held);
  if (held) journals.grants.allow_read(source.path);
  return reply;
}

// The page put the work back (or the user chose not to): the next crash starts
// the count afresh.
shell::Reply run_settled(Journals&, std::string_view, shell::Call& call) {
  shell::clear_page_crashes(call.from.window_label);
  return shell::Reply::json("null");
}

shell::Command command(const std::shared_ptr<Journals>& journals, std::string_view name,
                       bool raw_body, Run run) {
  shell::Command entry;
  entry.name = std::string(name);
  entry.raw_body = raw_body;
  // All on one lane: the journals are only ever used by one thread at a
  // time, and a journal's writes land in the order the page made them.
  entry.worker_lane = std::string(kJournalLane);
  entry.run = [journals, run, name = std::string(name)](shell::Call& call) {
    shell::Reply reply;
    try {
      reply = run(*journals, name, call);
    } catch (const Refused& refused) {
      reply = refused.reply;
    } catch (const std::bad_alloc&) {
      reply = shell::Reply::error("out of memory");
    }
    call.respond(std::move(reply));
  };
  return entry;
}

}  // namespace

shell::CommandSet journal_commands(std::string_view window, JournalStore& store,
                                   JournalDocuments documents, shell::PathGrants& grants) {
  auto journals = std::make_shared<Journals>(Journals{store, std::move(documents), grants, {}, 0});
  std::vector<shell::Command> commands{
      command(journals, "journal_begin", false, run_begin),
      command(journals, "journal_write", true, run_write),
      command(journals, "journal_picture_write", true, run_picture_write),
      command(journals, "journal_picture_read", false, run_picture_read),
      command(journals, "journal_remove", false, run_remove),
      command(journals, "journal_set_aside", false, run_set_aside),
      command(journals, "journal_release", false, run_release),
      command(journals, "journal_start", false, run_start),
      command(journals, "journal_restore", false, run_restore),
      command(journals, "journal_settled", false, run_settled),
  };
  shell::CommandSet set;
  for (shell::Command& entry : commands) set.add(std::move(entry), window);
  return set;
}

}  // namespace velloria
