// Telling whether the machine has a graphics processor to draw with.
#include "shell/graphics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "files/file_test_support.h"

namespace {

struct RenderNodeCase {
  const char* name;
  std::vector<std::string> entries;  // files made in the folder
  bool expected;
};

class RenderNodeTest : public ::testing::TestWithParam<RenderNodeCase> {};

// Each entry becomes an empty file, so only the names in the folder decide: card0 and by-path
// alone do not count, any renderD name does.
TEST_P(RenderNodeTest, FindsOnlyRenderNodes) {
  velloria::testing::ScratchDir dir;
  // The unnamed ofstream creates the file and closes it at the end of the statement.
  for (const std::string& entry : GetParam().entries) std::ofstream(dir.path() + "/" + entry);
  EXPECT_EQ(shell::has_render_node(dir.path().c_str()), GetParam().expected);
}

// The case name becomes the suffix of the generated test's name.
INSTANTIATE_TEST_SUITE_P(
    Folders, RenderNodeTest,
    ::testing::Values(RenderNodeCase{"Empty", {}, false},
                      RenderNodeCase{"DisplayCardOnly", {"card0", "by-path"}, false},
                      RenderNodeCase{"RenderNode", {"card0", "renderD128"}, true},
                      RenderNodeCase{"SecondRenderNode", {"renderD129"}, true}),
    [](const ::testing::TestParamInfo<RenderNodeCase>& param) { return param.param.name; });

// A missing folder gives false rather than an error.
TEST(RenderNode, MissingFolderMeansNone) {
  EXPECT_FALSE(shell::has_render_node("/nonexistent/velloria/dri"));
}

}  // namespace
