// Files handed to the program from its command line or another start: how a
// hand-over waits for the page.
#include "arrivals/hand_over.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace {

using velloria::HandOverDesk;
using Paths = std::vector<std::string>;

nlohmann::json parse(const std::string& text) { return nlohmann::json::parse(text); }

TEST(HandOverDesk, WaitsForThePageThenSendsEvents) {
  shell::PathGrants grants;
  std::vector<std::string> sent;
  HandOverDesk desk([&sent](const std::string& detail) { sent.push_back(detail); }, grants);

  EXPECT_EQ(desk.take(), "null");  // nothing waiting: the page is ready all the same
  desk.offer({"/a.pdf", "/b.pdf", "/c.pdf"});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(parse(sent[0]), parse(R"({"path":"/a.pdf","others":["/b.pdf","/c.pdf"]})"));
  desk.offer({});
  EXPECT_EQ(sent.size(), 1u);
}

TEST(HandOverDesk, LastOfferedBeforeThePageIsReadyWinsAndIsTakenOnce) {
  shell::PathGrants grants;
  std::vector<std::string> sent;
  HandOverDesk desk([&sent](const std::string& detail) { sent.push_back(detail); }, grants);

  desk.offer({"/first.pdf"});
  desk.offer({"/second.pdf"});
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(parse(desk.take()), parse(R"({"path":"/second.pdf","others":[]})"));
  EXPECT_EQ(desk.take(), "null");
  EXPECT_TRUE(sent.empty());
}

// A page that died cannot hear an event, and its successor is still loading:
// a file handed over meanwhile waits until the new page asks.
TEST(HandOverDesk, WaitsAgainOnceThePageIsGone) {
  shell::PathGrants grants;
  std::vector<std::string> sent;
  HandOverDesk desk([&sent](const std::string& detail) { sent.push_back(detail); }, grants);

  EXPECT_EQ(desk.take(), "null");
  desk.page_gone();
  desk.offer({"/during-reload.pdf"});
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(parse(desk.take()), parse(R"({"path":"/during-reload.pdf","others":[]})"));
  desk.offer({"/later.pdf"});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(parse(sent[0]), parse(R"({"path":"/later.pdf","others":[]})"));
}

TEST(HandOverDesk, PathThatIsNoUtf8StillReachesThePageAsText) {
  shell::PathGrants grants;
  HandOverDesk desk([](const std::string&) {}, grants);
  desk.offer({"/tmp/\xFF.pdf"});
  const nlohmann::json detail = parse(desk.take());
  EXPECT_EQ(detail["path"], "/tmp/\xEF\xBF\xBD.pdf");
}

}  // namespace
