// The user's kept signatures and initials: one small JSON file each in the
// user's data folder, so a signature drawn once is there the next time.
//
// The page says what a signature is (its strokes, its typed name and style,
// or its cleaned picture); the store only checks the outline of a file, keeps
// it private and counts. Files are named by an id the store makes, so nothing
// the page sends ever becomes part of a path.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "files/file_io.h"

namespace velloria {

// How many of each kind (signature, initials) are kept at most.
inline constexpr std::size_t kMaxKeptPerKind = 10;
// Longest name, in bytes of UTF-8.
inline constexpr std::size_t kMaxSignatureName = 200;
// Largest file kept or read back: a cleaned picture is a few hundred KB.
inline constexpr std::size_t kMaxSignatureFile = 4u << 20;

// $XDG_DATA_HOME/velloria/signatures when that is an absolute path, else
// $HOME/.local/share/velloria/signatures; "" when neither can be found.
std::string default_signature_folder(const char* xdg_data_home, const char* home);

struct KeptSignature {
  std::string id;    // 32 lower-case hex digits
  std::string kind;  // "signature" or "initials"
  std::string name;
  std::string way;  // "draw", "type" or "picture"
  std::int64_t created_ms = 0;
  nlohmann::json data;  // as the page gave it: always an object
};

struct SignatureList {
  std::vector<KeptSignature> kept;  // oldest first
  // Files in the folder that are not kept signatures (damaged, foreign).
  std::size_t skipped = 0;
  std::string first_skip_reason;  // plain words, "" when none skipped
};

class SignatureStore {
 public:
  explicit SignatureStore(std::string folder) : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }

  // Every kept signature that can be read. A missing folder is an empty list.
  SignatureList list() const;

  // Keeps a new signature; gives its id. Refused (with the reason in plain
  // words) when `kind` already has kMaxKeptPerKind, or the folder cannot be
  // made or written.
  std::variant<std::string, FileError> keep(const std::string& kind, const std::string& name,
                                            const std::string& way, const nlohmann::json& data);
  std::optional<FileError> rename(const std::string& id, const std::string& name);
  std::optional<FileError> remove(const std::string& id);

 private:
  std::string path_of(const std::string& id) const;
  std::variant<KeptSignature, FileError> read(const std::string& id) const;
  std::optional<FileError> write(const KeptSignature& signature) const;

  std::string folder_;
};

// Whether `id` is one the store makes (32 lower-case hex digits).
bool is_signature_id(std::string_view id);

// A kept signature's file as the store writes it, and read back; nullopt with
// `reason` when the bytes are not one.
std::string signature_file(const KeptSignature& signature);
std::optional<KeptSignature> parse_signature_file(std::string_view bytes, std::string& reason);

}  // namespace velloria
