/*
 * Reads the three locale variables that decide time formatting from the process environment and
 * serves them to the page as one JSON object through the regional_settings command. The text is
 * built once, when the command set is made, and every call answers with that same text.
 */
#include "regional/commands.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace velloria {
namespace {

// Only an unset variable gives nullopt; a variable set to empty stays "", so the page can tell the
// two apart.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

nlohmann::json value_or_null(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

TimeLocale time_locale_from_environment() {
  return {variable("LC_ALL"), variable("LC_TIME"), variable("LANG")};
}

shell::CommandSet regional_commands(std::string_view window, TimeLocale locale) {
  // Read once at start: what the process was started with does not change.
  const nlohmann::json answer = {{"LC_ALL", value_or_null(locale.lc_all)},
                                 {"LC_TIME", value_or_null(locale.lc_time)},
                                 {"LANG", value_or_null(locale.lang)}};
  // The replace handler swaps invalid UTF-8 in a variable's value for U+FFFD instead of letting
  // dump throw.
  const std::string text = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  shell::CommandSet set;
  set.add(shell::answered_command("regional_settings", "",
                                  [text](std::string_view) { return shell::Reply::json(text); }),
          window);
  return set;
}

}  // namespace velloria
