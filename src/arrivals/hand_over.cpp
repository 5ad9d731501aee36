#include "arrivals/hand_over.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace velloria {

std::string hand_over_json(const HandOver& hand_over) {
  const nlohmann::json detail = {{"path", hand_over.path}, {"others", hand_over.others}};
  // A path that is no UTF-8 still reaches the page, its odd bytes replaced; the
  // host then reports it missing, which is what the user sees for it.
  return detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void HandOverDesk::offer(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // Granted before the page hears of them, so its first read is allowed.
  for (const std::string& path : paths) grants_.allow_read(path);
  HandOver hand_over{paths.front(), {paths.begin() + 1, paths.end()}};
  if (page_ready_) {
    emit_(hand_over_json(hand_over));
  } else {
    waiting_ = std::move(hand_over);
  }
}

std::string HandOverDesk::take() {
  page_ready_ = true;
  if (!waiting_) return "null";
  std::string json = hand_over_json(*waiting_);
  waiting_.reset();
  return json;
}

shell::Command take_hand_over_command(HandOverDesk& desk) {
  shell::Command command;
  command.name = "take_hand_over";
  command.run = [&desk](shell::Call& call) { call.respond(shell::Reply::json(desk.take())); };
  return command;
}

}  // namespace velloria
