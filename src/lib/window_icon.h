// The window icon: the application's artwork at 32 × 32 pixels, compiled in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velloria {

inline constexpr std::uint32_t kWindowIconWidth = 32;
inline constexpr std::uint32_t kWindowIconHeight = 32;
inline constexpr std::size_t kWindowIconByteCount = 4096;  // width × height × 4

// The icon's pixels: kWindowIconByteCount bytes, rows from top to bottom, four bytes a
// pixel in the order red, green, blue, alpha (not premultiplied). Static data, never freed.
const std::uint8_t* velloria_window_icon_rgba();

}  // namespace velloria
