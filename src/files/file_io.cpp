#include "files/file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "shell/path_grants.h"

namespace velloria {
namespace {

// An open file descriptor, closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports the result: 0 or an errno value.
  int close_now() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// strerror_r comes in two flavours; both end up as a message here.
[[maybe_unused]] const char* message_of(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* message_of(const char* result, const char*) { return result; }

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// Reading a folder gives the system's own "Is a directory"; anything else that
// is not a regular file is refused before it can block or have side effects.
std::optional<FileError> refuse_unless_regular(const std::string& path, mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return os_error(EISDIR);
  return FileError{"Not a regular file: " + path + " is " + kind_of(mode)};
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links on the last component of `path` to the file they
// finally name, which need not exist yet.
std::optional<FileError> resolve_links(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    if (hops == 40) return os_error(ELOOP);
    const auto link = shell::read_link(target, st.st_size);
    if (!link) return os_error(errno);
    target = !link->empty() && (*link)[0] == '/' ? *link : folder_of(target) + *link;
  }
}

std::optional<FileError> write_all(int fd, std::string_view bytes) {
  constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t chunk = std::min(bytes.size() - done, kMaxChunk);
    const ssize_t n = ::write(fd, bytes.data() + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) return FileError{"failed to write whole buffer"};
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::uint64_t random_bits() {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
  static std::uint64_t counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(::getpid()) ^
         (++counter * 0x9E3779B97F4A7C15ull);
}

// A new, empty temporary file in `folder`, removed again unless kept. Its
// name is short, so it fits wherever the destination's name fits.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { discard(); }

  // Returns 0 or the errno value of the failed creation.
  int create(const std::string& folder, mode_t mode) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = folder + ".velloria-";
      std::uint64_t bits = random_bits();
      for (int i = 0; i < 6; ++i, bits /= 36) name.push_back(kAlphabet[bits % 36]);
      // The kernel takes away the umask, as for any new file.
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd >= 0) {
        fd_.reset(fd);
        path_ = std::move(name);
        return 0;
      }
      if (errno != EEXIST && errno != EINTR) return errno;
    }
    return EEXIST;
  }

  Fd& fd() { return fd_; }
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }
  // Removes the file now.
  void discard() {
    fd_.reset();
    if (!path_.empty() && !kept_) ::unlink(path_.c_str());
    path_.clear();
  }

 private:
  Fd fd_;
  std::string path_;
  bool kept_ = false;
};

// The existing file's owner and permission bits go over to its replacement.
// Only what the process may set is set; the rest is left as created.
void carry_over_attributes(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
  }
  // After fchown, which clears the set-user-ID and set-group-ID bits.
  [[maybe_unused]] const int ignored = ::fchmod(fd, old.st_mode & 07777);
}

// The fallback for a folder that takes no new files: the destination itself is
// truncated and rewritten, as a plain write would.
std::optional<FileError> write_in_place(Fd& fd, std::string_view bytes) {
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  if (::ftruncate(fd.get(), 0) != 0) return os_error(errno);
  if (auto error = write_all(fd.get(), bytes)) return error;
  if (::fsync(fd.get()) != 0) return os_error(errno);
  if (const int code = fd.close_now()) return os_error(code);
  return std::nullopt;
}

void sync_folder(const std::string& folder) {
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

}  // namespace

std::string os_error_text(int code) {
  char buffer[256] = {};
  const char* message = message_of(::strerror_r(code, buffer, sizeof buffer), buffer);
  std::string text = message ? message : "Unknown error " + std::to_string(code);
  while (!text.empty() && std::strchr(" \t\r\n\v\f", text.back()) != nullptr) text.pop_back();
  return text + " (os error " + std::to_string(code) + ")";
}

FileError os_error(int code) { return FileError{os_error_text(code)}; }

std::variant<std::string, FileError> read_file(const std::string& path) {
  // Named pipes and devices are turned away before they are opened; the
  // non-blocking open and the check on the opened file cover a swap between.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (auto refusal = refuse_unless_regular(path, st.st_mode)) return *refusal;
  }
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return os_error(errno);
  if (::fstat(fd.get(), &st) != 0) return os_error(errno);
  if (auto refusal = refuse_unless_regular(path, st.st_mode)) return *refusal;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

  std::string buffer;
  try {
    buffer.resize(static_cast<std::size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    return FileError{"out of memory"};
  } catch (const std::length_error&) {
    return FileError{"out of memory"};
  }
  std::size_t filled = 0;
  for (;;) {
    if (filled == buffer.size()) {
      // The file may have grown since fstat: read on in small steps.
      char more[64 * 1024];
      const ssize_t n = ::read(fd.get(), more, sizeof more);
      if (n < 0) {
        if (errno == EINTR) continue;
        return os_error(errno);
      }
      if (n == 0) break;
      try {
        buffer.append(more, static_cast<std::size_t>(n));
      } catch (const std::bad_alloc&) {
        return FileError{"out of memory"};
      } catch (const std::length_error&) {
        return FileError{"out of memory"};
      }
      filled = buffer.size();
      continue;
    }
    const ssize_t n = ::read(fd.get(), buffer.data() + filled, buffer.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  buffer.resize(filled);  // shorter than reported: the file shrank meanwhile
  return buffer;
}

std::optional<FileError> write_file(const std::string& path, std::string_view bytes,
                                    std::optional<mode_t> mode) {
  std::string target;
  if (auto error = resolve_links(path, target)) return error;

  // What is there now: nothing, a regular file we may write, or an error.
  struct stat old {};
  bool exists = false;
  if (::stat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return os_error(EISDIR);
    if (!S_ISREG(old.st_mode)) {
      return FileError{"Not a regular file: " + path + " is " + kind_of(old.st_mode)};
    }
  }
  // Opening for writing without truncating changes nothing; it asks the system
  // whether a plain write would be allowed, and keeps the fallback at hand.
  Fd existing(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (existing) {
    if (::fstat(existing.get(), &old) != 0) return os_error(errno);
    if (!S_ISREG(old.st_mode)) {
      return FileError{"Not a regular file: " + path + " is " + kind_of(old.st_mode)};
    }
    exists = true;
  } else if (errno != ENOENT) {
    return os_error(errno);
  }

  const std::string folder = folder_of(target);
  const std::string name = target.substr(folder.size());
  if (name.empty() || name == "." || name == "..") return os_error(exists ? EISDIR : ENOENT);

  TempFile temp;
  if (const int code = temp.create(folder, mode.value_or(0666))) {
    const bool folder_closed = code == EACCES || code == EPERM || code == EROFS;
    if (exists && folder_closed) return write_in_place(existing, bytes);
    return os_error(code);
  }
  if (exists) carry_over_attributes(temp.fd().get(), old);
  if (mode && ::fchmod(temp.fd().get(), *mode) != 0) return os_error(errno);
  if (auto error = write_all(temp.fd().get(), bytes)) return error;
  if (::fsync(temp.fd().get()) != 0) return os_error(errno);
  if (const int code = temp.fd().close_now()) return os_error(code);
  if (::rename(temp.path().c_str(), target.c_str()) != 0) {
    const int code = errno;
    // A file we may write but not replace, such as another user's file in a
    // sticky folder like /tmp, is written in place as a plain write would.
    if (exists && (code == EPERM || code == EACCES)) {
      temp.discard();
      return write_in_place(existing, bytes);
    }
    return os_error(code);
  }
  temp.keep();
  sync_folder(folder);
  return std::nullopt;
}

namespace {

// Makes one folder 0700; an existing folder is left as it is.
std::optional<FileError> make_private_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return std::nullopt;
  if (errno != EEXIST) return os_error(errno);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return os_error(errno);
  if (!S_ISDIR(st.st_mode)) return os_error(ENOTDIR);
  return std::nullopt;
}

}  // namespace

std::optional<FileError> make_private_folders(const std::string& path) {
  if (path.empty() || path[0] != '/') return os_error(ENOENT);
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0) continue;
    if (auto error = make_private_folder(part)) return error;
  }
  if (auto error = make_private_folder(path)) return error;
  // Ours alone, whatever made it before.
  if (::chmod(path.c_str(), 0700) != 0) return os_error(errno);
  return std::nullopt;
}

}  // namespace velloria
