// The content policy the page is served with, read as a browser reads it: no
// way for script from anywhere but the page's own files, no remote source in
// any directive, and a header value a response can carry. And the request
// filter's rules, as WebKit's content blocker reads them.
#include "shell/content_policy.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace shell;

using Directives = std::map<std::string, std::set<std::string>>;

Directives parse(const std::string& header) {
  Directives directives;
  std::stringstream all(header);
  std::string item;
  while (std::getline(all, item, ';')) {
    std::stringstream words(item);
    std::string name, source;
    if (!(words >> name)) continue;
    EXPECT_EQ(directives.count(name), 0u) << name << " appears twice (browsers keep the first)";
    auto& sources = directives[name];
    while (words >> source) sources.insert(source);
  }
  return directives;
}

// What a directive falls back to when the policy does not name it.
const std::set<std::string>& effective(const Directives& policy, const std::string& name) {
  const auto own = policy.find(name);
  if (own != policy.end()) return own->second;
  return policy.at("default-src");
}

TEST(ContentPolicy, IsOneHeaderLineOfDirectives) {
  const std::string& header = content_security_policy();
  ASSERT_FALSE(header.empty());
  for (const char c : header) {
    EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int(static_cast<unsigned char>(c));
  }
  EXPECT_EQ(header.find('#'), std::string::npos) << header;
  EXPECT_EQ(header.find(";;"), std::string::npos) << header;
}

TEST(ContentPolicy, AllowsNothingOutsideThePageItself) {
  const Directives policy = parse(content_security_policy());
  ASSERT_EQ(policy.count("default-src"), 1u);
  EXPECT_EQ(policy.at("default-src"), std::set<std::string>{"'none'"});
  const std::set<std::string> local{"'self'", "'none'", "blob:", "data:", "'wasm-unsafe-eval'"};
  for (const auto& [name, sources] : policy) {
    for (const std::string& source : sources) {
      EXPECT_TRUE(local.count(source)) << name << " allows " << source;
    }
  }
}

// Each kind of load and what it may come from at most; script above all.
TEST(ContentPolicy, EachKindOfLoadComesOnlyFromWhereThePageNeedsIt) {
  const Directives policy = parse(content_security_policy());
  const std::vector<std::pair<std::string, std::set<std::string>>> limits{
      {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
      {"worker-src", {"'self'"}},
      {"style-src", {"'self'"}},
      {"connect-src", {"'self'"}},
      {"img-src", {"'self'", "blob:", "data:"}},
      {"font-src", {"'self'", "data:"}},
      {"object-src", {"'none'"}},
      {"frame-src", {"'none'"}},
      {"child-src", {"'none'"}},
      {"base-uri", {"'none'"}},
      {"form-action", {"'none'"}},
  };
  for (const auto& [name, allowed] : limits) {
    for (const std::string& source : effective(policy, name)) {
      EXPECT_TRUE(allowed.count(source)) << name << " allows " << source;
    }
  }
  // The page's own script and pdf.js's worker must still load.
  EXPECT_TRUE(effective(policy, "script-src").count("'self'"));
  EXPECT_TRUE(effective(policy, "worker-src").count("'self'"));
  EXPECT_TRUE(effective(policy, "connect-src").count("'self'"));
}

TEST(ContentPolicy, HeaderKeepsDirectivesAndDropsNotesAndBlankLines) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", ""},
      {"# only a note\n\n", ""},
      {"default-src 'none'\n", "default-src 'none'"},
      {"a 'self'\r\n# why b\n  b data:  \n\n\tc\n", "a 'self'; b data:; c"},
      {"a x\nb y", "a x; b y"},
  };
  for (const auto& [source, header] : cases) {
    EXPECT_EQ(content_policy_header(source), header) << source;
  }
}

// The filter in the order WebKit applies it: the last matching rule decides.
bool filter_blocks(const nlohmann::json& rules, const std::string& url) {
  bool blocked = false;
  for (const auto& rule : rules) {
    const std::regex filter(rule["trigger"]["url-filter"].get<std::string>(),
                            std::regex::ECMAScript | std::regex::icase);
    if (!std::regex_search(url, filter)) continue;
    const std::string action = rule["action"]["type"];
    if (action == "block") blocked = true;
    if (action == "ignore-previous-rules") blocked = false;
  }
  return blocked;
}

TEST(RequestFilter, LetsOnlyTheAppsOwnLoadsThrough) {
  const nlohmann::json rules = nlohmann::json::parse(request_filter_rules("velloria"));
  ASSERT_TRUE(rules.is_array());
  for (const auto& rule : rules) {
    ASSERT_TRUE(rule["trigger"]["url-filter"].is_string()) << rule;
    ASSERT_TRUE(rule["action"]["type"].is_string()) << rule;
  }
  const std::vector<std::pair<std::string, bool>> cases{
      {"velloria://localhost/index.html", false},
      {"velloria://localhost/pdfjs/wasm/openjpeg.wasm", false},
      {"blob:velloria://localhost/0b5c9c9e-1f0a-4c3e-9d51-3f1b0b8f2b7a", false},
      {"data:image/png;base64,iVBORw0KGgo=", false},
      {"https://example.org/", true},
      {"http://127.0.0.1:8080/velloria://localhost/", true},
      {"ws://127.0.0.1:9/", true},
      {"file:///etc/passwd", true},
      {"blob:https://example.org/0b5c9c9e", true},
      {"velloriax://localhost/", true},
      {"about:blank", true},
  };
  for (const auto& [url, blocked] : cases) {
    EXPECT_EQ(filter_blocks(rules, url), blocked) << url;
  }
}

}  // namespace
