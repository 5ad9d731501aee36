/*
 * Keeps recovery journals for open documents in one folder, each named by the SHA-256 hex of the
 * document's path. Every journal has a JSON header line followed by the page's body, picture files
 * keyed by content hash beside it, and a ".lock" file under an exclusive non-blocking flock that
 * says which running process owns it. `begin` takes the lock and moves older files aside, `write`
 * and `write_picture` fill the journal, and `remove`, `set_aside` or `release` end it. At
 * start-up, `take_left_behind` claims journals no running process holds. Locks stay held as open
 * descriptors in `locks_` until unlocked or the store is destroyed.
 */
#include "recovery/journal_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "files/content.h"

namespace velloria {
namespace {

constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kPictureSuffix = ".picture";
constexpr std::string_view kLockSuffix = ".lock";
// `parse_journal_file` refuses any first line whose "format" is not exactly this text.
constexpr std::string_view kHeaderFormat = "velloria-journal-file";
// Owner read and write only: journals hold the user's unsaved work.
constexpr mode_t kPrivateFile = 0600;

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Exactly 64 lower-case hex digits; upper case is refused. Keys built from this can never contain
// "/" or "..", so names formed from them stay inside the folder.
bool is_hex_key(std::string_view key) {
  return key.size() == 64 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The names in `folder` that start with `prefix`.
std::vector<std::string> names_starting(const std::string& folder, std::string_view prefix) {
  // Gives an empty list when the folder cannot be opened. The match is on the prefix only, so
  // "<stem>.lock" and files already renamed aside also come back, and callers filter by suffix.
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, prefix.size()) == prefix) names.emplace_back(name);
  }
  ::closedir(dir);
  // Sorted so that renames and unlinks happen in a fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

// "20261216-143205": a suffix that sorts by time and reads as one.
std::string time_stamp() {
  // Local time to the second, so two calls in the same second give the same suffix.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

std::int64_t modified_ms(const struct stat& st) {
  // For example, tv_sec 2 and tv_nsec 345678901 give 2000 + 345 = 2345 ms.
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Renames every file of the journal at `base` (the journal and its pictures) by
// appending `suffix`; gives the journal's new name.
std::variant<std::string, FileError> rename_all(const std::string& folder, const std::string& base,
                                                const std::string& suffix) {
  // Requires `base` to be `folder` + "/" + stem. Only the journal and names ending ".picture"
  // move: the lock file keeps its name, and files renamed earlier no longer end in ".picture". The
  // first failed rename returns at once and earlier renames stay. The result is empty when there
  // was no journal.
  const std::string stem = base.substr(folder.size() + 1);
  std::string journal_name;
  for (const std::string& name : names_starting(folder, stem)) {
    const bool journal = name == stem + std::string(kJournalSuffix);
    if (!journal && !ends_with(name, kPictureSuffix)) continue;
    const std::string from = folder + "/" + name;
    const std::string to = from + suffix;
    if (::rename(from.c_str(), to.c_str()) != 0) return os_error(errno);
    if (journal) journal_name = name + suffix;
  }
  return journal_name;
}

}  // namespace

// An empty result makes `ensure_folder` refuse every write with its HOME message.
std::string default_state_folder(const char* xdg_state_home, const char* home) {
  // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/')
    return std::string(xdg_state_home) + "/velloria";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/velloria";
  return {};
}

std::string journal_header(const JournalSource& source) {
  nlohmann::json header = {{"format", kHeaderFormat},
                           {"path", source.path},
                           {"size", source.size},
                           {"sha256", source.sha256}};
  // One line ending in "\n", which `parse_journal_file` splits on. The replace handler stands in
  // for invalid UTF-8 in a path instead of throwing.
  return header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// `reason` is set only when nothing is returned. The body is taken as is, unchecked, and
// `written_ms` is left for the caller to fill.
std::optional<StoredJournal> parse_journal_file(std::string_view bytes, std::string& reason) {
  const auto newline = bytes.find('\n');
  if (newline == std::string_view::npos) {
    reason = "it is cut short.";
    return std::nullopt;
  }
  // With exceptions off, bad JSON yields a discarded value that is not an object, so it fails the
  // format check below.
  const nlohmann::json header = nlohmann::json::parse(bytes.substr(0, newline), nullptr, false);
  StoredJournal journal;
  const auto format = header.is_object() ? header.find("format") : header.end();
  if (format == header.end() || !format->is_string() ||
      format->get<std::string>() != kHeaderFormat) {
    reason = "it is not a recovery file.";
    return std::nullopt;
  }
  const auto path = header.find("path");
  const auto size = header.find("size");
  const auto sha = header.find("sha256");
  if (path == header.end() || !path->is_string() || path->get<std::string>().empty() ||
      size == header.end() || !size->is_number_integer() || size->get<std::int64_t>() < 0 ||
      sha == header.end() || !sha->is_string() || !is_hex_key(sha->get<std::string>())) {
    reason = "the document it belongs to is not named.";
    return std::nullopt;
  }
  journal.source = {path->get<std::string>(), size->get<std::int64_t>(), sha->get<std::string>()};
  journal.body = std::string(bytes.substr(newline + 1));
  return journal;
}

// Trailing slashes are dropped, except on "/" itself, so that `base_of` yields "folder/hash" and
// the "+ 1" in `rename_all` and `remove` skips exactly one slash.
JournalStore::JournalStore(std::string folder) : folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

JournalStore::~JournalStore() {
  for (const auto& [base, fd] : locks_) ::close(fd);
}

std::string JournalStore::base_of(const std::string& source_path) const {
  // The hash is of the path text, so the same file reached through a differently spelled path has
  // a separate journal.
  return folder_ + "/" + sha256_hex(source_path);
}

std::optional<FileError> JournalStore::ensure_folder() const {
  if (folder_.empty() || folder_[0] != '/')
    return FileError{"There is no folder to keep unsaved changes in (HOME is not set)."};
  if (auto error = make_private_folders(folder_)) return error;
  return std::nullopt;
}

// True when this store already holds the lock or has just taken it. False when another process
// holds it, since LOCK_NB does not wait. O_NOFOLLOW refuses a lock file that is a symlink.
std::variant<bool, FileError> JournalStore::lock(const std::string& base) {
  if (locks_.count(base) != 0) return true;
  const std::string path = base + std::string(kLockSuffix);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return os_error(errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) return false;
    return os_error(code);
  }
  locks_[base] = fd;
  return true;
}

void JournalStore::unlock(const std::string& base) {
  const auto found = locks_.find(base);
  if (found == locks_.end()) return;
  ::close(found->second);
  locks_.erase(found);
}

namespace {
const FileError kHeldElsewhere{
    "Another running Velloria is keeping the unsaved changes of this document."};
}

std::optional<FileError> JournalStore::begin(const std::string& source_path) {
  if (auto error = ensure_folder()) return error;
  const std::string base = base_of(source_path);
  auto locked = lock(base);
  if (auto* error = std::get_if<FileError>(&locked)) return *error;
  if (!std::get<bool>(locked)) return kHeldElsewhere;
  // A fresh journal starts empty: whatever was kept before is renamed ".replaced-<time>", not
  // deleted. The lock stays held for the writes that follow.
  auto renamed = rename_all(folder_, base, ".replaced-" + time_stamp());
  if (auto* error = std::get_if<FileError>(&renamed)) return *error;
  return std::nullopt;
}

// Rewrites the whole journal each time. `current_` changes only when the write succeeded, so
// `held(current())` in `journal_start` names the last journal written in full.
std::optional<FileError> JournalStore::write(const JournalSource& source, std::string_view body) {
  // What could not be read back is never written.
  if (!is_hex_key(source.sha256))
    return FileError{"The document's SHA-256 is not 64 lower-case hexadecimal digits."};
  if (auto error = ensure_folder()) return error;
  const std::string base = base_of(source.path);
  auto locked = lock(base);
  if (auto* error = std::get_if<FileError>(&locked)) return *error;
  if (!std::get<bool>(locked)) return kHeldElsewhere;
  const std::string path = base + std::string(kJournalSuffix);
  std::string bytes = journal_header(source);
  bytes.append(body);
  auto failure = write_file(path, bytes, kPrivateFile);
  if (!failure) current_ = source.path;
  return failure;
}

std::optional<FileError> JournalStore::write_picture(const std::string& source_path,
                                                     const std::string& key,
                                                     std::string_view bytes) {
  if (!is_hex_key(key)) return FileError{"A picture's key is not a SHA-256."};
  if (auto error = ensure_folder()) return error;
  const std::string base = base_of(source_path);
  auto locked = lock(base);
  if (auto* error = std::get_if<FileError>(&locked)) return *error;
  if (!std::get<bool>(locked)) return kHeldElsewhere;
  const std::string path = base + "." + key + std::string(kPictureSuffix);
  struct stat st {};
  // Pictures are named by content hash, so an existing regular file already holds these bytes.
  // lstat keeps a symlink from counting as one.
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return std::nullopt;
  return write_file(path, bytes, kPrivateFile);
}

std::variant<std::string, FileError> JournalStore::read_picture(const std::string& source_path,
                                                                const std::string& key) const {
  // Reads without taking the lock, so it also works for offered journals this process has not
  // locked.
  if (!is_hex_key(key)) return FileError{"A picture's key is not a SHA-256."};
  return read_file(base_of(source_path) + "." + key + std::string(kPictureSuffix));
}

std::optional<FileError> JournalStore::remove(const std::string& source_path) {
  const std::string base = base_of(source_path);
  if (current_ == source_path) current_.clear();
  struct stat st {};
  // A missing folder means there is nothing to delete, and no lock file is created.
  if (::stat(folder_.c_str(), &st) != 0) return std::nullopt;  // nothing was ever kept
  auto locked = lock(base);
  if (auto* error = std::get_if<FileError>(&locked)) return *error;
  if (!std::get<bool>(locked)) return kHeldElsewhere;
  const std::string stem = base.substr(folder_.size() + 1);
  std::optional<FileError> failure;
  for (const std::string& name : names_starting(folder_, stem)) {
    if (name != stem + std::string(kJournalSuffix) && !ends_with(name, kPictureSuffix)) continue;
    // A file already gone is not a failure; of the rest, only the first error is reported, and the
    // loop still tries every file.
    if (::unlink((folder_ + "/" + name).c_str()) != 0 && errno != ENOENT && !failure)
      failure = os_error(errno);
  }
  // The lock file goes last, while still held.
  ::unlink((base + std::string(kLockSuffix)).c_str());
  unlock(base);
  return failure;
}

std::variant<std::string, FileError> JournalStore::set_aside(const std::string& source_path) {
  const std::string base = base_of(source_path);
  auto renamed = rename_all(folder_, base, ".damaged-" + time_stamp());
  // On a failed rename the lock and `current_` are kept.
  if (auto* error = std::get_if<FileError>(&renamed)) return *error;
  unlock(base);
  if (current_ == source_path) current_.clear();
  return renamed;
}

void JournalStore::release(const std::string& source_path) {
  unlock(base_of(source_path));
  if (current_ == source_path) current_.clear();
}

std::optional<StoredJournal> JournalStore::held(const std::string& source_path) {
  const std::string base = base_of(source_path);
  // Only journals this store has locked; an unreadable or unparsable one gives nothing, and its
  // reason is dropped.
  if (locks_.count(base) == 0) return std::nullopt;
  const std::string path = base + std::string(kJournalSuffix);
  auto bytes = read_file(path);
  if (std::holds_alternative<FileError>(bytes)) return std::nullopt;
  std::string reason;
  auto journal = parse_journal_file(std::get<std::string>(bytes), reason);
  struct stat st {};
  if (journal && ::stat(path.c_str(), &st) == 0) journal->written_ms = modified_ms(st);
  return journal;
}

std::vector<StoredJournal> JournalStore::take_left_behind(std::vector<SetAside>& set_aside_out) {
  std::vector<StoredJournal> found;
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) return found;
  std::vector<std::string> stems;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Only "<64 characters>.journal" counts, so files already renamed aside or replaced are never
    // offered again.
    if (ends_with(name, kJournalSuffix) && name.size() == 64 + kJournalSuffix.size())
      stems.emplace_back(name.substr(0, 64));
  }
  ::closedir(dir);
  for (const std::string& stem : stems) {
    const std::string base = folder_ + "/" + stem;
    if (locks_.count(base) != 0) continue;  // this program's own
    auto locked = lock(base);
    // Skipped on an error, or when another running process holds it. The journals that are
    // returned stay locked by this store until removed, set aside or released.
    if (!std::holds_alternative<bool>(locked) || !std::get<bool>(locked)) continue;
    const std::string path = base + std::string(kJournalSuffix);
    auto bytes = read_file(path);
    std::string reason;
    std::optional<StoredJournal> journal;
    if (auto* text = std::get_if<std::string>(&bytes)) {
      journal = parse_journal_file(*text, reason);
    } else {
      reason = "it cannot be read: " + std::get<FileError>(bytes).text;
    }
    if (!journal) {
      // A damaged journal is renamed and unlocked; if that rename fails, it is left out of
      // `set_aside_out` and not reported.
      auto renamed = rename_all(folder_, base, ".damaged-" + time_stamp());
      unlock(base);
      if (auto* name = std::get_if<std::string>(&renamed))
        set_aside_out.push_back({*name, "The recovery file is damaged: " + reason});
      continue;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) journal->written_ms = modified_ms(st);
    found.push_back(std::move(*journal));
  }
  // Newest first by modification time; a journal whose stat failed keeps the `written_ms` that
  // parsing left it.
  std::sort(found.begin(), found.end(), [](const StoredJournal& a, const StoredJournal& b) {
    return a.written_ms > b.written_ms;
  });
  return found;
}

}  // namespace velloria
