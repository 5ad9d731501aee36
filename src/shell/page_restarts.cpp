/*
 * Counts page crashes per window label in one process-wide map behind one mutex, so noting,
 * reading and clearing may come from different threads.
 */
#include "shell/page_restarts.h"

#include <map>
#include <mutex>
#include <string>

namespace shell {
namespace {

// Noted on the main thread, read by the journal's worker.
std::mutex& counts_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, int, std::less<>>& counts() {
  static std::map<std::string, int, std::less<>> by_window;
  return by_window;
}

}  // namespace

void note_page_crash(std::string_view window_label) {
  const std::lock_guard lock(counts_mutex());
  // operator[] inserts a missing label at zero, so the first crash yields 1.
  ++counts()[std::string(window_label)];
}

int page_crashes(std::string_view window_label) {
  const std::lock_guard lock(counts_mutex());
  // std::less<> lets find take the string_view without building a string; an unknown label reads
  // as 0.
  const auto found = counts().find(window_label);
  return found == counts().end() ? 0 : found->second;
}

void clear_page_crashes(std::string_view window_label) {
  const std::lock_guard lock(counts_mutex());
  const auto found = counts().find(window_label);
  if (found != counts().end()) counts().erase(found);
}

}  // namespace shell
