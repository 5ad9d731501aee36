#include "shell/call.h"

#include <nlohmann/json.hpp>

namespace shell {

Reply Reply::json(std::string json_text) {
  return Reply{true, "application/json", std::move(json_text)};
}

Reply Reply::binary(std::string bytes) {
  return Reply{true, "application/octet-stream", std::move(bytes)};
}

Reply Reply::error(std::string_view text) {
  // The error travels as a JSON string; bytes that are not UTF-8 (a system
  // message in another encoding) are replaced rather than failing the answer.
  std::string body = nlohmann::json(std::string(text))
                         .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return Reply{false, "application/json", std::move(body)};
}

std::string invalid_args(std::string_view name, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text += name;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

}  // namespace shell
