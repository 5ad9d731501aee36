// What reading one bridge call's body costs the host in memory: a body of N MB
// (write_file's JSON for a document of about N/4 MB) held in memory, as WebKit
// holds it, and read whole by the host's reader from a stream that tells its
// length (seekable) or, with --unseekable, from one that does not (a pipe, as
// WebKit's own body stream cannot seek either); --told passes the body's
// length as the page tells it in Velloria-Length. Run under `/usr/bin/time -v`:
// its "Maximum resident set size" less the N MB the body itself takes is what
// the reading added.
//   body_bench [--unseekable] [--told] [megabytes, default 200]
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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
  bool unseekable = false;
  bool told = false;
  for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; --argc, ++argv) {
    if (std::strcmp(argv[1], "--unseekable") == 0) {
      unseekable = true;
    } else if (std::strcmp(argv[1], "--told") == 0) {
      told = true;
    } else {
      std::fprintf(stderr, "body_bench: unknown option %s\n", argv[1]);
      return 2;
    }
  }
  const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::size_t size = mb << 20;
  // Written through, so every page of the body is resident as WebKit's is.
  auto* held = static_cast<char*>(g_malloc(size));
  for (std::size_t i = 0; i < size; ++i) held[i] = static_cast<char>('0' + i % 10);
  GBytes* bytes = g_bytes_new_take(held, size);
  GInputStream* stream = nullptr;
  std::thread writer;
  if (unseekable) {
    int ends[2];
    if (pipe(ends) != 0) return 1;
    stream = g_unix_input_stream_new(ends[0], TRUE);
    writer = std::thread([held, size, fd = ends[1]] {
      for (std::size_t at = 0; at < size;) {
        const ssize_t n = write(fd, held + at, size - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      close(fd);
    });
  } else {
    stream = g_memory_input_stream_new_from_bytes(bytes);
  }
  const double before = peak_mb();

  std::string body;
  std::string error;
  if (!shell::gtk::read_request_body(stream, told ? size : 0, body, error)) {
    std::fprintf(stderr, "body_bench: %s\n", error.c_str());
    return 1;
  }
  const double after = peak_mb();
  if (writer.joinable()) writer.join();
  std::printf(
      "body of %zu MB from a stream that %s, length %s: %zu bytes read, buffer of %zu bytes\n", mb,
      unseekable ? "cannot seek" : "can seek", told ? "told" : "not told", body.size(),
      body.capacity());
  std::printf("peak resident: %.0f MB with the body held, %.0f MB after reading it (+%.0f MB)\n",
              before, after, after - before);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  return 0;
}
