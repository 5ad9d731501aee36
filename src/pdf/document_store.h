// The bytes of the documents the host handed to a page, kept under a token
// until the document closes, so qpdf only ever reads what the host itself read
// (from a dialog, the command line, a drop or the recovery journal), never
// bytes a page made up.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace velloria::pdf {

// Safe to use from several threads at once (qpdf's steps run on a worker).
class DocumentStore {
 public:
  // Keeps `bytes` for the window labelled `window` and returns a new token:
  // 32 hexadecimal digits from the system's random source.
  std::string hold(std::string_view window, std::string bytes);

  // The bytes held under `token` for `window`; null for an unknown token or
  // one held for another window. They stay readable for as long as the
  // pointer is kept, even once the document is released meanwhile.
  std::shared_ptr<const std::string> find(std::string_view window, std::string_view token) const;

  // Forgets the document; false when there was nothing to forget.
  bool release(std::string_view window, std::string_view token);

  // Forgets every document of a window that closed.
  void release_window(std::string_view window);

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<const std::string>, std::less<>>
      held_;
};

}  // namespace velloria::pdf
