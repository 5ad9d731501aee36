// The font commands' cost per script: the first `font_faces` and the
// `font_face` of every face it lists, in a fresh process (nothing cached but
// fontconfig's own cache files), then the same `font_faces` again.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fonts/commands.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock milliseconds since `start`, kept as a double so that sub-millisecond runs of the
// cached query still show.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Script {
  const char* name;
  const char* text;
};

// Times one script in the current process: the first font_faces for Helvetica with the script's
// text, then font_face for each id it lists, then 200 more font_faces calls, whose median and
// slowest times are printed.
void measure(const Script& script) {
  auto& catalog = fonts::system_catalog();
  const std::string args = nlohmann::json{{"family", "Helvetica"}, {"text", script.text}}.dump();
  const auto start = Clock::now();
  const auto first = velloria::font_faces(catalog, args);
  const double faces_ms = ms_since(start);
  const auto answer = nlohmann::json::parse(first.body);
  std::size_t bytes = 0;
  // first_ms counts from the same start, so it covers the faces query plus every face's bytes.
  for (const auto& face : answer["faces"]) {
    bytes += velloria::font_face(catalog, nlohmann::json{{"id", face["id"]}}.dump()).body.size();
  }
  const double first_ms = ms_since(start);

  std::vector<double> repeated;
  for (int i = 0; i < 200; ++i) {
    const auto again = Clock::now();
    velloria::font_faces(catalog, args);
    repeated.push_back(ms_since(again));
  }
  // Sorting makes the middle element the median and the last one the maximum; with 200 samples the
  // median is index 100.
  std::sort(repeated.begin(), repeated.end());
  std::printf("%-12s %6zu %9.1f %11.1f %10.1f %10.3f %10.3f\n", script.name, answer["faces"].size(),
              static_cast<double>(bytes) / 1e6, faces_ms, first_ms, repeated[repeated.size() / 2],
              repeated.back());
}

}  // namespace

int main() {
  const Script scripts[] = {
      {"latin", "Łukasz Żółć, Tiếng Việt"},
      {"greek", "Καλημέρα κόσμε"},
      {"cyrillic", "Съешь же ещё"},
      {"arabic", "Name: محمد 123"},
      {"hebrew", "שלום עולם"},
      {"devanagari", "क्षत्रिय हिन्दी"},
      {"thai", "ภาษาไทย"},
      {"chinese", "我能吞下玻璃而不伤身体"},
      {"japanese", "日本語のテキスト"},
      {"korean", "한국어 텍스트"},
      {"symbols", "✓ ✗ ☐ → ₹"},
  };
  std::printf("%-12s %6s %9s %11s %10s %10s %10s\n", "script", "faces", "MB", "faces ms",
              "+bytes ms", "again p50", "again max");
  for (const auto& script : scripts) {
    // A fresh process per script, so each first request is a first.
    std::fflush(stdout);
    // Only the child calls measure and so system_catalog; the parent never loads the catalog, so
    // no script inherits a warm one.
    const pid_t child = ::fork();
    if (child == 0) {
      measure(script);
      std::fflush(stdout);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that crashed or exited nonzero stops the run with status 1, and no later scripts are
    // measured.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}
