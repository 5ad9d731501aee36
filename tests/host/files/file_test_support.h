// Small helpers for the file command tests: a scratch folder, whole-file
// reads and writes, calls to the host's commands, and running a piece of a test
// in a child process (with a resource limit or as an unprivileged user).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "files/commands.h"
#include "shell/bridge.h"
#include "shell/call.h"
#include "shell/path_grants.h"

namespace velloria::testing {

// A fresh folder under the test temp folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = ::testing::TempDir() + "velloria-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    // Folders a test made read-only must be opened again to be emptied.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A JSON string literal for `text` (paths in tests are plain UTF-8).
inline std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// The page's wire form of a byte sequence: a JSON list of numbers.
inline std::string json_bytes(const std::string& bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.push_back(',');
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out + "]";
}

// What a call from the main window to the host's commands did.
struct Outcome {
  int answers = 0;
  shell::Reply reply;
};

// Routes a JSON call as the bridge does, through the program's own permission
// table, to the host's commands over `grants`.
inline Outcome dispatch(const std::string& command, const std::string& args,
                        const shell::PathGrants& grants) {
  Outcome outcome;
  shell::Call call;
  call.command = command;
  call.args = args;
  call.from = {"main", std::string(kAppOrigin)};
  call.respond = [&outcome](shell::Reply reply) {
    ++outcome.answers;
    outcome.reply = std::move(reply);
  };
  shell::route_call({}, file_commands("main", grants).commands, permission_grants(), call);
  return outcome;
}

// The JSON string the page receives for an error text.
inline std::string json_error(const std::string& text) { return json_string(text); }

// Runs `body` in a forked child and returns the text it reports, or nullopt
// when the child did not finish normally. `prepare` runs first in the child
// (set a limit, drop privileges) and returns false to give up.
inline std::optional<std::string> in_child(const std::function<bool()>& prepare,
                                           const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const std::string text = prepare() ? "ok:" + body() : "skip:";
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(pipe_fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// A prepare step for in_child: become an ordinary user when running as root,
// so that file permissions apply. Gives up when that is not possible.
inline bool drop_privileges() {
  if (::geteuid() != 0) return true;
  constexpr gid_t kNobodyGroup = 65534;
  constexpr uid_t kNobody = 65534;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyGroup) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace velloria::testing
