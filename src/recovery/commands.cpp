#include "recovery/commands.h"

#include <functional>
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

// The document path, which must be absolute: the page only ever has those.
std::string source_arg(std::string_view command, const json& args) {
  std::string path = text_arg(command, args, "source");
  if (path[0] != '/')
    throw Refused{
        shell::Reply::error(shell::invalid_args("source", command, "expected an absolute path"))};
  return path;
}

shell::Reply done(const std::optional<FileError>& failure) {
  return failure ? shell::Reply::error(failure->text) : shell::Reply::json("null");
}

json journal_json(const StoredJournal& journal) {
  return {{"source", journal.source.path},
          {"size", journal.source.size},
          {"sha256", journal.source.sha256},
          {"writtenAt", journal.written_ms},
          {"body", journal.body}};
}

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

using Run = std::function<shell::Reply(JournalStore&, std::string_view command, shell::Call&)>;

shell::Reply run_begin(JournalStore& store, std::string_view command, shell::Call& call) {
  const json args = parse_args(command, call.args);
  return done(store.begin(source_arg(command, args)));
}

shell::Reply run_write(JournalStore& store, std::string_view command, shell::Call& call) {
  const json args = parse_args(command, call.args);
  JournalSource source;
  source.path = source_arg(command, args);
  const auto size = args.find("size");
  if (size == args.end() || !size->is_number_integer() || size->get<std::int64_t>() < 0)
    return shell::Reply::error(shell::invalid_args("size", command, "expected a whole number"));
  source.size = size->get<std::int64_t>();
  source.sha256 = text_arg(command, args, "sha256");
  return done(store.write(source, call.body));
}

shell::Reply run_picture_write(JournalStore& store, std::string_view command, shell::Call& call) {
  const json args = parse_args(command, call.args);
  return done(
      store.write_picture(source_arg(command, args), text_arg(command, args, "key"), call.body));
}

shell::Reply run_picture_read(JournalStore& store, std::string_view command, shell::Call& call) {
  const json args = parse_args(command, call.args);
  auto bytes = store.read_picture(source_arg(command, args), text_arg(command, args, "key"));
  if (auto* failure = std::get_if<FileError>(&bytes)) return shell::Reply::error(failure->text);
  return shell::Reply::binary(std::move(std::get<std::string>(bytes)));
}

shell::Reply run_remove(JournalStore& store, std::string_view command, shell::Call& call) {
  const json args = parse_args(command, call.args);
  return done(store.remove(source_arg(command, args)));
}

shell::Reply run_set_aside(JournalStore& store, std::string_view command, shell::Call& call) {
  const json args = parse_args(command, call.args);
  auto renamed = store.set_aside(source_arg(command, args));
  if (auto* failure = std::get_if<FileError>(&renamed)) return shell::Reply::error(failure->text);
  return shell::Reply::json(dump({{"file", std::get<std::string>(renamed)}}));
}

shell::Reply run_release(JournalStore& store, std::string_view command, shell::Call& call) {
  const json args = parse_args(command, call.args);
  store.release(source_arg(command, args));
  return shell::Reply::json("null");
}

// What a page finds when it starts: whether it is a restart after its
// predecessor died (and how many in a row), the work that page was doing, and
// the journals of programs no longer running.
shell::Reply run_start(JournalStore& store, shell::PathGrants& grants, shell::Call& call) {
  // Each journal offered back: the document it names may be opened to put
  // the work back.
  const auto offer = [&grants](const StoredJournal& journal) {
    grants.allow_read(journal.source.path);
    return journal_json(journal);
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

// The page put the work back (or the user chose not to): the next crash starts
// the count afresh.
shell::Reply run_settled(JournalStore&, std::string_view, shell::Call& call) {
  shell::clear_page_crashes(call.from.window_label);
  return shell::Reply::json("null");
}

shell::Command command(JournalStore& store, std::string_view name, bool raw_body, Run run) {
  shell::Command entry;
  entry.name = std::string(name);
  entry.raw_body = raw_body;
  entry.run = [&store, run, name = std::string(name)](shell::Call& call) {
    shell::Reply reply;
    try {
      reply = run(store, name, call);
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
                                   shell::PathGrants& grants) {
  const auto start = [&grants](JournalStore& held, std::string_view, shell::Call& call) {
    return run_start(held, grants, call);
  };
  std::vector<shell::Command> commands{
      command(store, "journal_begin", false, run_begin),
      command(store, "journal_write", true, run_write),
      command(store, "journal_picture_write", true, run_picture_write),
      command(store, "journal_picture_read", false, run_picture_read),
      command(store, "journal_remove", false, run_remove),
      command(store, "journal_set_aside", false, run_set_aside),
      command(store, "journal_release", false, run_release),
      command(store, "journal_start", false, start),
      command(store, "journal_settled", false, run_settled),
  };
  shell::CommandSet set;
  for (shell::Command& entry : commands) set.add(std::move(entry), window);
  return set;
}

}  // namespace velloria
