/*
 * Groups a feature's commands with their permission entries and wraps a plain reply function as a
 * command. add keeps the two vectors index-aligned by pushing one grant per command; append moves
 * another set's entries after these.
 */
#include "shell/command_set.h"

#include <iterator>
#include <new>
#include <string>
#include <utility>

namespace shell {

void CommandSet::add(Command command, std::string_view window) {
  permissions.push_back(grant(command.name, window));
  commands.push_back(std::move(command));
}

void CommandSet::append(CommandSet other) {
  commands.insert(commands.end(), std::make_move_iterator(other.commands.begin()),
                  std::make_move_iterator(other.commands.end()));
  permissions.insert(permissions.end(), std::make_move_iterator(other.permissions.begin()),
                     std::make_move_iterator(other.permissions.end()));
}

Command answered_command(std::string name, std::string_view lane,
                         std::function<Reply(std::string_view args)> run) {
  Command entry;
  entry.name = std::move(name);
  entry.worker_lane = std::string(lane);
  // Answered outside the guard, so the answer is given exactly once.
  entry.run = [run = std::move(run)](Call& call) {
    Reply reply;
    try {
      // Only bad_alloc is caught here; any other exception leaves run unanswered, for the shell to
      // answer with its text.
      reply = run(call.args);
    } catch (const std::bad_alloc&) {
      reply = Reply::error("out of memory");
    }
    call.respond(std::move(reply));
  };
  return entry;
}

}  // namespace shell
