/*
 * Keeps each signature as one private JSON file, named by its 32-hex-digit id, in a folder the
 * host chooses, with a format tag and version inside. Every operation goes to the disk: keep lists
 * the folder to enforce the per-kind limit before writing, rename reads the file, changes the name
 * and writes it whole again, and list reads every file, skipping and counting those it cannot
 * accept. Ids come from getrandom, with the clock as the fallback.
 */
#include "signatures/store.h"

#include <dirent.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace velloria {
namespace {

using nlohmann::json;

// Written into every file and required on reading; a file of any other version is refused.
constexpr std::string_view kFormat = "velloria-signature";
constexpr int kVersion = 1;
constexpr std::string_view kSuffix = ".json";
// Owner read and write only.
constexpr mode_t kPrivateFile = 0600;

bool is_kind(std::string_view kind) { return kind == "signature" || kind == "initials"; }
bool is_way(std::string_view way) { return way == "draw" || way == "type" || way == "picture"; }

std::string new_id() {
  unsigned char bytes[16] = {};
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    // getrandom may fill fewer bytes than asked, so the loop goes on from filled; EINTR just
    // retries.
    const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No randomness at all: the clock still tells two keeps apart.
      const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
      // Fills only the bytes still missing, taking the clock value's eight low bytes in turn.
      for (std::size_t i = filled; i < sizeof bytes; ++i)
        bytes[i] = static_cast<unsigned char>(now >> ((i % 8) * 8));
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  std::string id;
  char pair[3] = {};
  for (unsigned char byte : bytes) {
    // Each byte gives two lowercase hex digits, so the id is 32 characters, the form
    // is_signature_id accepts.
    std::snprintf(pair, sizeof pair, "%02x", byte);
    id += pair;
  }
  return id;
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Plural words for keep's limit message; any kind but initials reads as signatures.
const char* kind_words(std::string_view kind) {
  return kind == "initials" ? "sets of initials" : "signatures";
}

}  // namespace

std::string default_signature_folder(const char* xdg_data_home, const char* home) {
  // A relative XDG_DATA_HOME is to be ignored, as the base directory rules say.
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/')
    return std::string(xdg_data_home) + "/velloria/signatures";
  if (home != nullptr && home[0] == '/')
    return std::string(home) + "/.local/share/velloria/signatures";
  // With neither variable usable the folder is empty, which write refuses and list shows as
  // nothing kept.
  return {};
}

bool is_signature_id(std::string_view id) {
  // Uppercase hex is refused, so an id matches only its own lowercase file name.
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string signature_file(const KeptSignature& signature) {
  const json file = {{"format", kFormat},
                     {"version", kVersion},
                     {"id", signature.id},
                     {"kind", signature.kind},
                     {"name", signature.name},
                     {"way", signature.way},
                     {"createdAt", signature.created_ms},
                     {"data", signature.data}};
  // Ends with a newline; invalid UTF-8 in a string is replaced, not thrown.
  return file.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<KeptSignature> parse_signature_file(std::string_view bytes, std::string& reason) {
  // A parse error gives a discarded value, which is not an object, so it takes the first refusal.
  const json file = json::parse(bytes, nullptr, false);
  if (!file.is_object()) {
    reason = "it is not a kept signature (damaged or of another program)";
    return std::nullopt;
  }
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const auto found = file.find(key);
    if (found == file.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  // A missing or non-string format compares as nullopt, unequal to kFormat.
  if (text("format") != kFormat) {
    reason = "it is not a kept signature (damaged or of another program)";
    return std::nullopt;
  }
  const auto version = file.find("version");
  // Only an integer equal to kVersion passes; a float such as 1.0 does not.
  if (version == file.end() || !version->is_number_integer() || version->get<int>() != kVersion) {
    reason = "it was kept by a newer version of the program";
    return std::nullopt;
  }
  KeptSignature signature;
  const auto id = text("id");
  const auto kind = text("kind");
  const auto name = text("name");
  const auto way = text("way");
  const auto created = file.find("createdAt");
  const auto data = file.find("data");
  // Every field is checked before any is copied, so a failure returns nothing half filled; the
  // name may be any string, even empty.
  if (!id || !is_signature_id(*id) || !kind || !is_kind(*kind) || !name || !way || !is_way(*way) ||
      created == file.end() || !created->is_number_integer() || data == file.end() ||
      !data->is_object()) {
    reason = "part of it is missing or damaged";
    return std::nullopt;
  }
  signature.id = *id;
  signature.kind = *kind;
  signature.name = *name;
  signature.way = *way;
  signature.created_ms = created->get<std::int64_t>();
  signature.data = *data;
  return signature;
}

std::string SignatureStore::path_of(const std::string& id) const {
  return folder_ + "/" + id + std::string(kSuffix);
}

SignatureList SignatureStore::list() const {
  SignatureList result;
  // No folder, or one that cannot be opened, lists as nothing, without counting a skip.
  if (folder_.empty()) return result;
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) return result;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Hidden names are the safe write's temporary files (and "." / "..").
    if (!name.empty() && name[0] != '.') names.push_back(name);
  }
  ::closedir(dir);
  // Sorting the names fixes which unacceptable file's reason is reported first.
  std::sort(names.begin(), names.end());
  const auto skip = [&](const std::string& reason) {
    // skipped counts every skip; only the first reason is kept.
    if (result.skipped++ == 0) result.first_skip_reason = reason;
  };
  for (const std::string& name : names) {
    const std::string path = folder_ + "/" + name;
    struct stat st {};
    // stat follows links; folders are passed over without counting as skipped.
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxSignatureFile) {
      skip("it is not a kept signature (damaged or of another program)");
      continue;
    }
    // A name is ours only when it is 37 bytes: 32 lowercase hex digits, then ".json".
    const bool ours = name.size() == 32 + kSuffix.size() &&
                      name.compare(32, kSuffix.size(), kSuffix) == 0 &&
                      is_signature_id(std::string_view(name).substr(0, 32));
    if (!ours) {
      skip("it is not a kept signature (damaged or of another program)");
      continue;
    }
    auto bytes = read_file(path);
    if (auto* failure = std::get_if<FileError>(&bytes)) {
      skip(failure->text);
      continue;
    }
    std::string reason;
    auto signature = parse_signature_file(std::get<std::string>(bytes), reason);
    // A file renamed by hand is not the signature its name says.
    if (signature && signature->id != name.substr(0, 32)) {
      signature.reset();
      reason = "its name does not match what it holds";
    }
    if (!signature) {
      skip(reason);
      continue;
    }
    result.kept.push_back(std::move(*signature));
  }
  // stable_sort keeps name order among equal createdAt values, so the result does not depend on
  // readdir's order.
  std::stable_sort(
      result.kept.begin(), result.kept.end(),
      [](const KeptSignature& a, const KeptSignature& b) { return a.created_ms < b.created_ms; });
  return result;
}

std::optional<FileError> SignatureStore::write(const KeptSignature& signature) const {
  const std::string bytes = signature_file(signature);
  // The size limit is checked on the encoded file, before any folder is made.
  if (bytes.size() > kMaxSignatureFile) return FileError{"it is too large to keep"};
  if (folder_.empty() || folder_[0] != '/')
    return FileError{"there is no folder to keep it in (HOME is not set)"};
  // Store errors are prefixed with the folder, so the message names where writing failed.
  if (auto error = make_private_folders(folder_)) return FileError{folder_ + ": " + error->text};
  if (auto error = write_file(path_of(signature.id), bytes, kPrivateFile))
    return FileError{folder_ + ": " + error->text};
  return std::nullopt;
}

std::variant<KeptSignature, FileError> SignatureStore::read(const std::string& id) const {
  // A malformed id and a missing file give the same answer as a signature already deleted.
  if (!is_signature_id(id)) return FileError{"This signature is no longer kept."};
  auto bytes = read_file(path_of(id));
  if (std::holds_alternative<FileError>(bytes))
    return FileError{"This signature is no longer kept."};
  std::string reason;
  auto signature = parse_signature_file(std::get<std::string>(bytes), reason);
  // The id inside must equal the one asked for, as in list.
  if (!signature || signature->id != id)
    return FileError{"This kept signature cannot be read: " + reason + "."};
  return std::move(*signature);
}

std::variant<std::string, FileError> SignatureStore::keep(const std::string& kind,
                                                          const std::string& name,
                                                          const std::string& way,
                                                          const nlohmann::json& data) {
  // The limit counts only files list accepts; skipped files take up no places.
  const SignatureList held = list();
  const auto same_kind = std::count_if(held.kept.begin(), held.kept.end(),
                                       [&](const KeptSignature& s) { return s.kind == kind; });
  if (static_cast<std::size_t>(same_kind) >= kMaxKeptPerKind)
    return FileError{"there are " + std::to_string(kMaxKeptPerKind) + " kept " + kind_words(kind) +
                     " already; delete one to keep another"};
  // createdAt is wall-clock milliseconds since the epoch, the key list sorts by.
  KeptSignature signature{new_id(), kind, name, way, now_ms(), data};
  if (auto error = write(signature)) return *error;
  return signature.id;
}

std::optional<FileError> SignatureStore::rename(const std::string& id, const std::string& name) {
  auto found = read(id);
  if (auto* failure = std::get_if<FileError>(&found)) return *failure;
  // The whole file is written back with the new name; id, kind, way, data and createdAt stay as
  // read.
  KeptSignature signature = std::get<KeptSignature>(std::move(found));
  signature.name = name;
  return write(signature);
}

std::optional<FileError> SignatureStore::remove(const std::string& id) {
  if (!is_signature_id(id)) return FileError{"This signature is no longer kept."};
  // Only the file of this id is removed; files that list skips are never touched.
  if (::unlink(path_of(id).c_str()) != 0) {
    if (errno == ENOENT) return std::nullopt;  // gone already: what was asked
    return os_error(errno);
  }
  return std::nullopt;
}

}  // namespace velloria
