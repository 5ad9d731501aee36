// The bytes of the documents the host handed to a page, kept under a token
// until the document closes, so qpdf only ever reads what the host itself read
// (from a dialog, the command line, a drop or the recovery journal), never
// bytes a page made up. The path and hash kept with them are what a recovery
// journal names its document by: the page can only name a document it was given.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace velloria::pdf {

// A document as the host read it.
struct HeldDocument {
  std::string path;
  std::string bytes;
  std::string sha256;  // of `bytes`, 64 lower-case hex digits
};

// Safe to use from several threads at once (qpdf's steps and the journal run
// on workers). What a finder gives stays readable for as long as it is kept,
// even once the document is released meanwhile.
class DocumentStore {
 public:
  // Keeps `document` for the window labelled `window` and returns a new token:
  // 32 hexadecimal digits from the system's random source.
  std::string hold(std::string_view window, HeldDocument document);

  // The bytes held under `token` for `window`; null for an unknown token or
  // one held for another window.
  std::shared_ptr<const std::string> find(std::string_view window, std::string_view token) const;
  // The same, with the path it was read from and its hash.
  std::shared_ptr<const HeldDocument> find_document(std::string_view window,
                                                    std::string_view token) const;

  // Forgets the document; false when there was nothing to forget.
  bool release(std::string_view window, std::string_view token);

  // Forgets every document of a window that closed.
  void release_window(std::string_view window);

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<const HeldDocument>, std::less<>>
      held_;
};

}  // namespace velloria::pdf
