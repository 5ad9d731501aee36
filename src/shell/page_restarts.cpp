#include "shell/page_restarts.h"

#include <map>
#include <string>

namespace shell {
namespace {

// Touched on the main thread only.
std::map<std::string, int, std::less<>>& counts() {
  static std::map<std::string, int, std::less<>> by_window;
  return by_window;
}

}  // namespace

void note_page_crash(std::string_view window_label) { ++counts()[std::string(window_label)]; }

int page_crashes(std::string_view window_label) {
  const auto found = counts().find(window_label);
  return found == counts().end() ? 0 : found->second;
}

void clear_page_crashes(std::string_view window_label) {
  const auto found = counts().find(window_label);
  if (found != counts().end()) counts().erase(found);
}

}  // namespace shell
