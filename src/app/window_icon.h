// The window icon: icons/32x32.png, embedded in the program at build time by
// velloria-assetgen. Static data, never freed.
#pragma once

#include <string_view>

std::string_view velloria_window_icon_png();
