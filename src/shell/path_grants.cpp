#include "shell/path_grants.h"

namespace shell {

namespace {

std::optional<std::string> refusal(const std::set<std::string>& granted, const std::string& path) {
  if (granted.count(path) != 0) return std::nullopt;
  return "Path not allowed: " + path;
}

}  // namespace

void PathGrants::allow_read(const std::string& path) { readable_.insert(path); }

void PathGrants::allow_write(const std::string& path) { writable_.insert(path); }

std::optional<std::string> PathGrants::check_read(const std::string& path) const {
  return refusal(readable_, path);
}

std::optional<std::string> PathGrants::check_write(const std::string& path) const {
  return refusal(writable_, path);
}

PathGrants& path_grants() {
  static PathGrants grants;
  return grants;
}

}  // namespace shell
