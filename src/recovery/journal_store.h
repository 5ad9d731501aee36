// The recovery journals on disk: one per source document, in the user's state
// folder, so that unsaved items outlive a crash of the page or of the program.
//
// The page writes what a journal holds (its items, sealed when the document
// has a password); the store only keeps the bytes safe. Each journal file
// starts with one line naming its document (path, size, SHA-256), so the
// program can offer it back, and see whether the document changed, before it
// can read a sealed body. Files are named by the SHA-256 of the document's
// path: the folder does not list what the user worked on.
//
// A journal is locked (flock on a lock file beside it) by the program that
// writes it, from its first write until it is removed or let go, so a second
// running program neither writes it nor offers it back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "files/file_io.h"

namespace velloria {

// The document a journal belongs to, as it was when it was opened.
struct JournalSource {
  std::string path;
  std::int64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
};

// A journal as read back.
struct StoredJournal {
  JournalSource source;
  std::int64_t written_ms = 0;  // when it was last written, ms since 1970 (UTC)
  std::string body;             // as the page wrote it
};

// A journal file that could not be read, renamed aside.
struct SetAside {
  std::string file;    // the name it now has in the state folder
  std::string reason;  // plain words
};

// $XDG_STATE_HOME/velloria when that is an absolute path, else
// $HOME/.local/state/velloria; "" when neither can be found.
std::string default_state_folder(const char* xdg_state_home, const char* home);

class JournalStore {
 public:
  explicit JournalStore(std::string folder);
  ~JournalStore();
  JournalStore(const JournalStore&) = delete;
  JournalStore& operator=(const JournalStore&) = delete;

  const std::string& folder() const { return folder_; }

  // Starts a new journal for `source_path`: takes its lock, and renames any
  // journal (and pictures) an earlier session left for the same path aside
  // ("<name>.replaced-<time>"), so nothing it held is lost or mixed in.
  std::optional<FileError> begin(const std::string& source_path);

  // Replaces the journal of `source.path` with `body` (temporary file, fsync,
  // rename). Creates the state folder (0700) on the way; the file is 0600.
  // Refused while another program holds the journal.
  std::optional<FileError> write(const JournalSource& source, std::string_view body);

  // Keeps a picture of the journal under its key, once: a picture already kept
  // is not written again.
  std::optional<FileError> write_picture(const std::string& source_path, const std::string& key,
                                         std::string_view bytes);
  std::variant<std::string, FileError> read_picture(const std::string& source_path,
                                                    const std::string& key) const;

  // Removes the journal and its pictures and lets go of its lock. Nothing to
  // remove is no error; a journal another program holds is left alone.
  std::optional<FileError> remove(const std::string& source_path);

  // Renames the journal aside ("<name>.damaged-<time>"), keeping its bytes for
  // whoever wants to look, and lets go of it. Gives the new name.
  std::variant<std::string, FileError> set_aside(const std::string& source_path);

  // Lets go of the journal's lock, leaving its files: the next start offers it.
  void release(const std::string& source_path);

  // The path of the document whose journal this store wrote last, while it is
  // still kept: the work of a page that died.
  const std::string& current() const { return current_; }

  // The journal of `source_path` if this store holds it.
  std::optional<StoredJournal> held(const std::string& source_path);

  // Journals left by programs no longer running (their lock free), newest
  // first; this store takes their locks. Files that cannot be read are renamed
  // aside and listed in `set_aside`.
  std::vector<StoredJournal> take_left_behind(std::vector<SetAside>& set_aside);

 private:
  std::string base_of(const std::string& source_path) const;
  std::optional<FileError> ensure_folder() const;
  // Takes the lock of the journal at `base` (kept open until let go); false
  // when another program holds it.
  std::variant<bool, FileError> lock(const std::string& base);
  void unlock(const std::string& base);

  std::string folder_;
  std::map<std::string, int> locks_;  // base path -> the lock file's descriptor
  std::string current_;
};

// The first line of a journal file for `source`, with its newline.
std::string journal_header(const JournalSource& source);

// Reads a journal file's header and body; nullopt with `reason` when it is not one.
std::optional<StoredJournal> parse_journal_file(std::string_view bytes, std::string& reason);

}  // namespace velloria
