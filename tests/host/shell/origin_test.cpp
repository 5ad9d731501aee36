// The application's origin split into the scheme and host the shell registers.
#include "shell/origin.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// scheme and host are what split_origin must give for a valid origin: a port stays in the host,
// while any path, even a lone trailing slash, or an empty scheme or host is refused.
struct OriginCase {
  const char* origin;
  bool valid;
  const char* scheme;
  const char* host;
};

std::ostream& operator<<(std::ostream& out, const OriginCase& c) {
  return out << "\"" << c.origin << "\"";
}

class SplitOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(SplitOrigin, GivesSchemeAndHostOrRefuses) {
  const OriginCase& c = GetParam();
  // Both outputs start as "untouched" and are compared only when the origin is accepted, so a
  // refusal may leave them in any state.
  std::string scheme = "untouched";
  std::string host = "untouched";
  // ASSERT ends the case on a wrong verdict, before the outputs are compared.
  ASSERT_EQ(shell::split_origin(c.origin, scheme, host), c.valid);
  if (!c.valid) return;
  EXPECT_EQ(scheme, c.scheme);
  EXPECT_EQ(host, c.host);
}

// origin, valid, scheme, host
INSTANTIATE_TEST_SUITE_P(
    Origins, SplitOrigin,
    testing::Values(
        OriginCase{"velloria://localhost", true, "velloria", "localhost"},
        OriginCase{"http://localhost:8080", true, "http", "localhost:8080"},
        OriginCase{"a://b", true, "a", "b"}, OriginCase{"velloria://localhost/", false, "", ""},
        OriginCase{"velloria://a/b", false, "", ""}, OriginCase{"velloria://", false, "", ""},
        OriginCase{"://localhost", false, "", ""}, OriginCase{"velloria:/localhost", false, "", ""},
        OriginCase{"localhost", false, "", ""}, OriginCase{"", false, "", ""}));

}  // namespace
