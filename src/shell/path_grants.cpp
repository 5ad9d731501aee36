#include "shell/path_grants.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace shell {

namespace {

// As many links as the kernel follows on one path before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

void split_into(const std::string& path, std::deque<std::string>& parts, bool at_front) {
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) found.emplace_back(path, start, end - start);
    start = end + 1;
  }
  if (at_front) {
    parts.insert(parts.begin(), found.begin(), found.end());
  } else {
    parts.insert(parts.end(), found.begin(), found.end());
  }
}

std::string joined(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path;
}

}  // namespace

std::string current_directory() {
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.c_str();
}

std::optional<std::string> read_link(const std::string& path, off_t size_hint) {
  std::string link(static_cast<std::size_t>(size_hint > 0 ? size_hint : 255) + 1, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < link.size()) {
      link.resize(static_cast<std::size_t>(n));
      return link;
    }
    link.resize(link.size() * 2);
  }
}

std::string resolve_path(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  std::deque<std::string> pending;
  if (path[0] != '/') split_into(current_directory(), pending, false);
  split_into(path, pending, false);

  std::vector<std::string> resolved;  // a prefix free of links, "." and ".."
  // Past a name that is missing (or no folder, or unreadable) the kernel would
  // fail the whole path, so the rest is kept as written, ".." included: it
  // then matches only the same path granted as the same missing name.
  bool literal = false;
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    if (literal) {
      resolved.push_back(std::move(part));
      continue;
    }
    if (part == "..") {
      // The prefix has no links, so its parent is its last name taken away.
      if (!resolved.empty()) resolved.pop_back();
      continue;
    }
    resolved.push_back(std::move(part));
    const std::string here = joined(resolved);
    struct stat st {};
    if (::lstat(here.c_str(), &st) != 0) {
      literal = true;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      std::optional<std::string> target;
      if (++links <= kMaxLinks) target = read_link(here, st.st_size);
      if (!target || target->empty()) {
        literal = true;  // a loop or an unreadable link: the open fails too
        continue;
      }
      resolved.pop_back();
      if ((*target)[0] == '/') resolved.clear();
      split_into(*target, pending, true);
      continue;
    }
    if (!S_ISDIR(st.st_mode) && !pending.empty()) literal = true;
  }
  return joined(resolved);
}

void PathGrants::allow_read(const std::string& path) {
  std::string resolved = resolve_path(path);
  if (resolved.empty()) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  readable_.insert(std::move(resolved));
}

void PathGrants::allow_write(const std::string& path) {
  std::string resolved = resolve_path(path);
  if (resolved.empty()) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  writable_.insert(std::move(resolved));
}

std::optional<std::string> PathGrants::check(
    std::initializer_list<const std::set<std::string>*> granted, const std::string& path) const {
  const std::string resolved = resolve_path(path);
  if (!resolved.empty()) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto* set : granted) {
      if (set->count(resolved) != 0) return std::nullopt;
    }
  }
  return "Path not allowed: " + path;
}

std::optional<std::string> PathGrants::check_read(const std::string& path) const {
  return check({&readable_}, path);
}

std::optional<std::string> PathGrants::check_write(const std::string& path) const {
  return check({&writable_}, path);
}

std::optional<std::string> PathGrants::check_chosen(const std::string& path) const {
  return check({&readable_, &writable_}, path);
}

void PathGrants::clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  readable_.clear();
  writable_.clear();
}

}  // namespace shell
