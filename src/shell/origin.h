// The application's origin, "scheme://host", as the shell registers it.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// Splits "scheme://host" into its parts; false when `origin` is not of that
// form (no scheme, no host, or a path after the host).
bool split_origin(std::string_view origin, std::string& scheme, std::string& host);

}  // namespace shell
