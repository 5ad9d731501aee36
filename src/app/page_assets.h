// The built page, embedded compressed in the executable. The table itself is
// generated at build time by velloria-assetgen from the page's dist folder.
#pragma once

#include "shell/assets.h"

// The page's files, keyed by their path under the app's origin ("/index.html").
// The table and everything it points to live for the whole process.
const shell::AssetTable& velloria_page_assets();
