// Owned GLib/GObject handles: each owner releases exactly once, on every path.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace shell::gtk {

struct ObjectUnref {
  void operator()(gpointer object) const noexcept {
    if (object) g_object_unref(object);
  }
};

struct Free {
  void operator()(gpointer memory) const noexcept { g_free(memory); }
};

struct ErrorFree {
  void operator()(GError* error) const noexcept {
    if (error) g_error_free(error);
  }
};

struct BytesUnref {
  void operator()(GBytes* bytes) const noexcept {
    if (bytes) g_bytes_unref(bytes);
  }
};

// A GObject reference we own (one g_object_unref when it goes).
template <typename T>
using Owned = std::unique_ptr<T, ObjectUnref>;

// Takes a reference we were given (transfer full).
template <typename T>
Owned<T> adopt(T* object) {
  return Owned<T>(object);
}

// Adds a reference of our own to a borrowed object.
template <typename T>
Owned<T> retain(T* object) {
  return Owned<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// A shared reference for callbacks that may be copied (std::function).
template <typename T>
std::shared_ptr<T> share(T* object) {
  return std::shared_ptr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr,
                            ObjectUnref{});
}

using OwnedString = std::unique_ptr<char, Free>;
using OwnedError = std::unique_ptr<GError, ErrorFree>;
using OwnedBytes = std::unique_ptr<GBytes, BytesUnref>;

}  // namespace shell::gtk
