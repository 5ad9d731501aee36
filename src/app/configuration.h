// The application's build-time configuration: identity, its one window and the
// permission grants. Pure data, no platform code.
#pragma once

#include <string_view>

#include "shell/context.h"

namespace velloria {

// The origin the page is served from; the bridge answers calls only
// for pages showing it.
inline constexpr std::string_view kAppOrigin = "velloria://localhost";

shell::Identity application_identity();

// The main window `main`: "Velloria — PDF Editor", 1200 × 850, page "index.html".
shell::WindowDefinition main_window_definition();

// The grants of the host commands, the dialog facility and the URL opener,
// bound to `main` and the app origin.
shell::PermissionTable permission_grants();

}  // namespace velloria
