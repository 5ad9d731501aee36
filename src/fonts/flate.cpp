/*
 * Compresses bytes into the zlib format in one compress2 call at the default level, and returns an
 * empty string when zlib fails.
 */
#include "fonts/flate.h"

#include <zlib.h>

namespace fonts {

std::string flate_compress(std::string_view bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                               reinterpret_cast<const Bytef*>(bytes.data()),
                               static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION);
  if (status != Z_OK) return {};
  // compressBound sized the buffer for the worst case, and compress2 wrote the real compressed
  // length back into size.
  out.resize(size);
  return out;
}

}  // namespace fonts
