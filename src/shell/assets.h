// The page's files, embedded Brotli-compressed in the executable.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct Asset {
  std::string_view path;      // begins with "/"
  const unsigned char* data;  // Brotli-compressed bytes
  std::size_t size;           // compressed size
  std::size_t original_size;  // size once decompressed
};

struct AssetTable {
  const Asset* entries = nullptr;
  std::size_t count = 0;

  // Borrowed pointer into the table, or nullptr.
  const Asset* find(std::string_view path) const;
};

// The path of the entry document, served for every path the table lacks.
inline constexpr std::string_view kEntryDocumentPath = "/index.html";

// The asset that answers a request for `path`: its own entry, or the entry
// document when the table has no such path ("/" included); nullptr only if the
// table lacks the entry document too. Borrowed.
const Asset* resolve_request(const AssetTable& table, std::string_view path);

// Content type served for a path, by its extension (".mjs" and ".js" are
// "text/javascript").
std::string_view content_type_for(std::string_view path);

// Decompresses one asset; nullopt if the stored bytes are corrupt.
std::optional<std::string> decompress(const Asset& asset);

}  // namespace shell
