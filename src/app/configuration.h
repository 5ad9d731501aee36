// The application's build-time configuration: identity, its one window and the
// permission table around the features' grants. Pure data, no platform code.
#pragma once

#include <string_view>
#include <vector>

#include "shell/context.h"

namespace velloria {

// The origin the page is served from; the bridge answers calls only
// for pages showing it.
inline constexpr std::string_view kAppOrigin = "velloria://localhost";

// The label of the program's one window, to which every grant is bound.
inline constexpr std::string_view kMainWindow = "main";

shell::Identity application_identity();

// The main window `main`: "Velloria — PDF Editor", 1200 × 850, page "index.html".
shell::WindowDefinition main_window_definition();

// The table for the app origin: `command_grants` (the features' entries),
// then the grants of the dialog facility and the URL opener bound to `main`.
shell::PermissionTable permission_table(std::vector<shell::Permission> command_grants);

// The table of the program as composed: every feature's entries, read off the
// command tables start_application registers (application.cpp).
shell::PermissionTable permission_grants();

}  // namespace velloria
