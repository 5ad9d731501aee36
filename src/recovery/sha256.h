// SHA-256, for naming files by what they stand for without showing it.
#pragma once

#include <string>
#include <string_view>

namespace velloria {

// The SHA-256 of `bytes` as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace velloria
