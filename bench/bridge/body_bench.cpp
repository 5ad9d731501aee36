// What reading one bridge call's body costs the host in memory: a body of N MB
// (write_file's JSON for a document of about N/4 MB) handed over as WebKit
// hands it (a stream over bytes it already holds), read whole by the host's
// reader. Run under `/usr/bin/time -v`: its "Maximum resident set size" less
// the N MB the body itself takes is what the reading added.
//   body_bench [megabytes, default 200]
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/gtk/backend.h"

namespace {

// Peak resident memory so far, from /proc/self/status (VmHWM), in MB.
double peak_mb() {
  double kb = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtod(line + 6, nullptr);
    }
    std::fclose(status);
  }
  return kb / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::size_t size = mb << 20;
  // Written through, so every page of the body is resident as WebKit's is.
  auto* held = static_cast<char*>(g_malloc(size));
  for (std::size_t i = 0; i < size; ++i) held[i] = static_cast<char>('0' + i % 10);
  GBytes* bytes = g_bytes_new_take(held, size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  const double before = peak_mb();

  std::string body;
  std::string error;
  if (!shell::gtk::read_request_body(stream, body, error)) {
    std::fprintf(stderr, "body_bench: %s\n", error.c_str());
    return 1;
  }
  const double after = peak_mb();
  std::printf("body of %zu MB read: %zu bytes, buffer of %zu bytes\n", mb, body.size(),
              body.capacity());
  std::printf("peak resident: %.0f MB with the body held, %.0f MB after reading it (+%.0f MB)\n",
              before, after, after - before);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  return 0;
}
