// The files the page may touch: only those the user chose or the host handed
// over in this run. A page running code it should not (a crafted document)
// then reaches nothing the user did not pick.
//
// A grant is for one file, named by where it really is: grant and check both
// resolve the path first (relative to the current folder, "." and "..", every
// symbolic link on the way, the last one included, to the file it finally
// names). A name that does not exist yet, such as a save target, resolves
// through its folder. So a link into a granted file reaches it, a link out of
// one does not, and a folder's grant covers that folder only, none of the
// files in it.
//
// A link changed after its grant is resolved again at the check: it then
// names another file, which is refused unless that file was granted itself.
// The grant stays with the file the user chose, not with the name. Between
// the check and the open the link could still change; only a process already
// running as the user can do that (the page's own process sees no user files),
// and it could change the chosen file itself as well.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace shell {

class PathGrants {
 public:
  // The page may read `path` (an open dialog's answer, a file from the command
  // line, a drop, a journal being restored).
  void allow_read(const std::string& path);
  // The page may write `path` (a save dialog's answer). Writing is not
  // reading: a file granted for one is not granted for the other.
  void allow_write(const std::string& path);

  // Nothing when the page may read (write) `path`; otherwise the refusal
  // "Path not allowed: <path>", with the path as the page gave it.
  std::optional<std::string> check_read(const std::string& path) const;
  std::optional<std::string> check_write(const std::string& path) const;
  // Nothing when the page may read or write `path`: for showing a chosen file
  // (in the file manager), which touches neither.
  std::optional<std::string> check_chosen(const std::string& path) const;

  // Forgets every grant (a test's fresh start).
  void clear();

 private:
  // Allowed when the resolved path is in any of `granted`.
  std::optional<std::string> check(std::initializer_list<const std::set<std::string>*> granted,
                                   const std::string& path) const;

  mutable std::mutex mutex_;
  std::set<std::string> readable_;
  std::set<std::string> writable_;
};

// The process's working folder; "/" when it cannot be named.
std::string current_directory();

// The target a symbolic link holds (`size_hint`: its lstat size), or nothing
// when it cannot be read (errno says why).
std::optional<std::string> read_link(const std::string& path, off_t size_hint);

// Where `path` really is: an absolute path without ".", ".." or symbolic
// links, for a file that need not exist. Empty for an empty path or one with
// a NUL byte, which name no file.
std::string resolve_path(const std::string& path);

}  // namespace shell
