// The window icon, decoded from the PNG picture the program carries.
#include "shell/gtk/backend.h"

namespace shell::gtk {

Owned<GdkPixbuf> decode_icon(const Icon& icon, std::string& error) {
  GError* raw = nullptr;
  Owned<GdkPixbufLoader> loader = adopt(gdk_pixbuf_loader_new_with_type("png", &raw));
  OwnedError failure(raw);
  raw = nullptr;
  if (loader) {
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(icon.png.data()),
                                icon.png.size(), &raw) != FALSE;
    failure.reset(raw);
    raw = nullptr;
    // Closed in any case: a loader left open complains when it goes.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw : nullptr) != FALSE;
    if (written) failure.reset(raw);
    if (written && closed) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get())) return retain(pixbuf);
    }
  }
  error = "the window icon is not a readable PNG picture";
  if (failure) error += std::string(": ") + failure->message;
  return nullptr;
}

}  // namespace shell::gtk
