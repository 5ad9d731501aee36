// regional/: the user's regional settings the page cannot see for itself.
//
// The web view's own idea of the user's language follows LC_CTYPE (and its
// preferred languages), not LC_TIME, so a date mark in the user's format
// needs the variables as the C library reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/command_set.h"

namespace velloria {

// The variables that decide the time format, as the process was started with
// them; nullopt where one is unset.
struct TimeLocale {
  std::optional<std::string> lc_all;
  std::optional<std::string> lc_time;
  std::optional<std::string> lang;
};

// The process's own values.
TimeLocale time_locale_from_environment();

// regional_settings: {"LC_ALL": …, "LC_TIME": …, "LANG": …} (null where unset),
// granted to the windows matching `window`.
shell::CommandSet regional_commands(std::string_view window, TimeLocale locale);

}  // namespace velloria
