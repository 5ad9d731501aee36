// zlib compression for font programs, as a PDF FlateDecode stream holds them.
#pragma once

#include <string>
#include <string_view>

namespace fonts {

// `bytes` in the zlib format (RFC 1950). An empty result means zlib could not
// compress them (out of memory).
std::string flate_compress(std::string_view bytes);

}  // namespace fonts
