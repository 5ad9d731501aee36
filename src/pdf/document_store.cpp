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
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

}  // namespace

std::string DocumentStore::hold(std::string_view window, HeldDocument document) {
  for (;;) {
    std::string token = random_token();
    // try_emplace leaves `document` alone when the token is taken already.
    if (held_.try_emplace({std::string(window), token}, std::move(document)).second) return token;
  }
}

const std::string* DocumentStore::find(std::string_view window, std::string_view token) const {
  const HeldDocument* document = find_document(window, token);
  return document == nullptr ? nullptr : &document->bytes;
}

const HeldDocument* DocumentStore::find_document(std::string_view window,
                                                 std::string_view token) const {
  auto it = held_.find(std::pair{std::string(window), std::string(token)});
  return it == held_.end() ? nullptr : &it->second;
}

bool DocumentStore::release(std::string_view window, std::string_view token) {
  return held_.erase(std::pair{std::string(window), std::string(token)}) > 0;
}

void DocumentStore::release_window(std::string_view window) {
  for (auto it = held_.begin(); it != held_.end();) {
    it = it->first.first == window ? held_.erase(it) : std::next(it);
  }
}

}  // namespace velloria::pdf
