// The scripts every page runs before its own, as the page build made them
// (page/shell/*.ts, built into <page dist>/.page-start/ and embedded by
// velloria-assetgen). bridge.h gives them ready to run.
#pragma once

#include <optional>
#include <string_view>

namespace shell {

// The text of the built script `file_name` ("bridge.js"), or nullopt.
std::optional<std::string_view> built_page_script(std::string_view file_name);

}  // namespace shell
