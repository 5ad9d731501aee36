// How often a window's page died (its web process crashed or was killed) since
// the page last said it had settled. A page restarted after a crash asks, so it
// can put the user's work back, and stop trying when that itself crashes.
#pragma once

#include <string_view>

namespace shell {

void note_page_crash(std::string_view window_label);
int page_crashes(std::string_view window_label);
void clear_page_crashes(std::string_view window_label);

}  // namespace shell
