// The files the page may touch: only those the user chose or the host handed
// over in this run. A page running code it should not (a crafted document)
// then reaches nothing the user did not pick.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace shell {

class PathGrants {
 public:
  // The page may read `path` (an open dialog's answer, a file from the command
  // line, a drop, a journal being restored).
  void allow_read(const std::string& path);
  // The page may write `path` (a save dialog's answer).
  void allow_write(const std::string& path);

  // Nothing when the page may read (write) `path`; otherwise the refusal
  // "Path not allowed: <path>".
  std::optional<std::string> check_read(const std::string& path) const;
  std::optional<std::string> check_write(const std::string& path) const;

 private:
  std::set<std::string> readable_;
  std::set<std::string> writable_;
};

// The program's one set of grants, kept for the whole run.
PathGrants& path_grants();

}  // namespace shell
