/*
 * Splits at the first "://" and fills the outputs only on success.
 */
#include "shell/origin.h"

namespace shell {

bool split_origin(std::string_view origin, std::string& scheme, std::string& host) {
  const std::size_t sep = origin.find("://");
  if (sep == std::string_view::npos || sep == 0 || sep + 3 >= origin.size()) return false;
  if (origin.find('/', sep + 3) != std::string_view::npos) return false;
  scheme = std::string(origin.substr(0, sep));
  host = std::string(origin.substr(sep + 3));
  return true;
}

}  // namespace shell
