/*
 * Scans a device folder's entries for one named "renderD…"; a missing or unreadable folder counts
 * as having none.
 */
#include "shell/graphics.h"

#include <dirent.h>

#include <cstring>

namespace shell {

bool has_render_node(const char* dri_dir) {
  DIR* dir = opendir(dri_dir);
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "renderD", 7) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace shell
