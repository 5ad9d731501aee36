#include "files/content.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace velloria {

namespace {

// PDF readers look for the header within the first kilobyte: a file with a few
// bytes of junk before it is still a PDF.
constexpr std::size_t kHeaderWindow = 1024;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

FileContent content_of_bytes(std::string_view head) {
  if (starts_with(head, "\x89PNG\r\n\x1a\n")) return FileContent::kPng;
  if (starts_with(head, "\xff\xd8\xff")) return FileContent::kJpeg;
  if (head.substr(0, kHeaderWindow).find("%PDF-") != std::string_view::npos)
    return FileContent::kPdf;
  return FileContent::kOther;
}

FileContent content_of_file(const std::string& path) {
  // O_NONBLOCK: a dropped FIFO or device must not hang the window.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return FileContent::kOther;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return FileContent::kOther;
  }
  std::string head(kHeaderWindow, '\0');
  std::size_t filled = 0;
  while (filled < head.size()) {
    const ssize_t got = ::read(fd, head.data() + filled, head.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  head.resize(filled);
  return content_of_bytes(head);
}

std::string sha256_hex(std::string_view bytes) {
  const std::unique_ptr<gchar, decltype(&g_free)> digest(
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                  bytes.size()),
      g_free);
  return digest.get();
}

}  // namespace velloria
