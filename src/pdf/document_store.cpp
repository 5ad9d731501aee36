/*
 * Keeps the documents the host read in a mutex-guarded map, keyed by the pair of window label and
 * token. Documents are handed out as shared pointers, so a reader keeps the bytes alive even after
 * the entry is released. Tokens are 16 bytes from getrandom, written as 32 lower-case hex digits;
 * hold draws again when a token collides, and release_window drops every entry of one window.
 */
#include "pdf/document_store.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace velloria::pdf {
namespace {

std::string random_token() {
  unsigned char bits[16];
  std::size_t got = 0;
  while (got < sizeof bits) {
    // getrandom can return fewer bytes than asked for, so the loop keeps filling until all 16 are
    // in. EINTR retries, and any other error throws.
    const ssize_t n = ::getrandom(bits + got, sizeof bits - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A guessable token would let a page name documents it was never given.
      throw std::runtime_error("no random source for a document token");
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bits) {
    // Each byte becomes two digits, high nibble first: 0xA7 gives "a" then "7".
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

}  // namespace

std::string DocumentStore::hold(std::string_view window, HeldDocument document) {
  auto shared = std::make_shared<const HeldDocument>(std::move(document));
  // The token is drawn outside the lock. try_emplace never overwrites an existing entry, so a
  // collision simply loops and draws again.
  for (;;) {
    std::string token = random_token();
    const std::lock_guard lock(mutex_);
    if (held_.try_emplace({std::string(window), token}, shared).second) return token;
  }
}

std::shared_ptr<const std::string> DocumentStore::find(std::string_view window,
                                                       std::string_view token) const {
  std::shared_ptr<const HeldDocument> document = find_document(window, token);
  if (document == nullptr) return nullptr;
  const std::string* bytes = &document->bytes;
  // The aliasing constructor makes the result share ownership of the whole HeldDocument while
  // pointing at its bytes.
  return std::shared_ptr<const std::string>(std::move(document), bytes);
}

std::shared_ptr<const HeldDocument> DocumentStore::find_document(std::string_view window,
                                                                 std::string_view token) const {
  const std::lock_guard lock(mutex_);
  auto it = held_.find(std::pair{std::string(window), std::string(token)});
  return it == held_.end() ? nullptr : it->second;
}

bool DocumentStore::release(std::string_view window, std::string_view token) {
  const std::lock_guard lock(mutex_);
  return held_.erase(std::pair{std::string(window), std::string(token)}) > 0;
}

void DocumentStore::release_window(std::string_view window) {
  const std::lock_guard lock(mutex_);
  for (auto it = held_.begin(); it != held_.end();) {
    // erase returns the next iterator, so entries of other windows are stepped over and matching
    // ones are removed without invalidating the loop.
    it = it->first.first == window ? held_.erase(it) : std::next(it);
  }
}

}  // namespace velloria::pdf
