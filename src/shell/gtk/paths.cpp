/*
 * Converts paths between the page's UTF-8 text and the file system's encoding; each direction
 * fills its output only on success, else writes a reason to `error` and returns false.
 */
#include "shell/gtk/backend.h"
#include "shell/gtk/handles.h"

namespace shell::gtk {

bool filename_from_utf8(std::string_view text, std::string& filename, std::string& error) {
  // A NUL would cut the converted name short, so it is refused first.
  if (text.find('\0') != std::string_view::npos) {
    error = "The path contains a NUL character";
    return false;
  }
  GError* raw = nullptr;
  gsize written = 0;
  OwnedString converted(
      g_filename_from_utf8(text.data(), static_cast<gssize>(text.size()), nullptr, &written, &raw));
  OwnedError failure(raw);
  if (!converted) {
    error = "The path \"" + std::string(text) +
            "\" cannot be written in the file system's encoding: " +
            (failure ? failure->message : "conversion failed");
    return false;
  }
  // Copied by the `written` count, not up to the first NUL.
  filename.assign(converted.get(), written);
  return true;
}

bool filename_to_utf8(const char* filename, std::string& text, std::string& error) {
  GError* raw = nullptr;
  gsize written = 0;
  OwnedString converted(g_filename_to_utf8(filename, -1, nullptr, &written, &raw));
  OwnedError failure(raw);
  if (!converted) {
    // The message shows a display name, since the raw bytes may not be valid UTF-8.
    OwnedString shown(g_filename_display_name(filename));
    error = "The file name \"" + std::string(shown.get()) +
            "\" cannot be converted to UTF-8 text: " +
            (failure ? failure->message : "conversion failed");
    return false;
  }
  text.assign(converted.get(), written);
  return true;
}

}  // namespace shell::gtk
