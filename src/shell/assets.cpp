#include "shell/assets.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace shell {

const Asset* AssetTable::find(std::string_view path) const {
  for (std::size_t i = 0; i < count; ++i) {
    if (entries[i].path == path) return &entries[i];
  }
  return nullptr;
}

const Asset* resolve_request(const AssetTable& table, std::string_view path) {
  if (const Asset* own = table.find(path)) return own;
  return table.find(kEntryDocumentPath);
}

std::string_view content_type_for(std::string_view path) {
  // The extension is whatever follows the last dot of the last path segment.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string_view ext = name.substr(dot + 1);

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes{{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"ico", "image/x-icon"},
      {"txt", "text/plain"},
      // pdf.js's resources: character maps, font programs, colour profiles.
      {"bcmap", "application/octet-stream"},
      {"pfb", "application/octet-stream"},
      {"ttf", "application/octet-stream"},
      {"icc", "application/octet-stream"},
      {"woff2", "font/woff2"},
  }};
  for (const auto& [known, type] : kTypes) {
    if (ext == known) return type;
  }
  return "application/octet-stream";
}

std::optional<std::string> decompress(const Asset& asset) {
  std::string out(asset.original_size, '\0');
  std::size_t decoded = out.size();
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      asset.size, asset.data, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  // A stream that wants more room than the recorded size is as corrupt as one
  // that fails to decode.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.original_size)
    return std::nullopt;
  return out;
}

}  // namespace shell
