// What a drop of several files asks for: what the dropped files are comes
// from their bytes (files/content_test.cpp).
#include "arrivals/drops.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "files/file_test_support.h"

namespace {

using velloria::testing::ScratchDir;

// The length is given because both texts contain NUL bytes, which would end the plain C-string
// constructor early.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kJpeg("\xff\xd8\xff\xe0\0\x10JFIF", 10);

// The dropped names are files inside the scratch directory. The documents and pictures lists are
// the expected results, in the order the decision must list them.
struct DropCase {
  const char* name;
  std::vector<std::string> dropped;  // file names in `dir`
  std::vector<std::string> documents;
  std::vector<std::string> pictures;
};

std::ostream& operator<<(std::ostream& out, const DropCase& c) { return out << c.name; }

class DropDecisionTest : public testing::TestWithParam<DropCase> {};

TEST_P(DropDecisionTest, OpensPdfsOrPlacesPicturesOrDoesNothing) {
  const DropCase& c = GetParam();
  // A fresh scratch directory for each case, filled with the same five files. gone.png is never
  // written, so the missing row drops a path that does not exist.
  ScratchDir dir;
  velloria::testing::put(dir / "a.pdf", "%PDF-1.7\n");
  velloria::testing::put(dir / "b.pdf", "%PDF-1.3\n");
  velloria::testing::put(dir / "p.png", kPng);
  velloria::testing::put(dir / "j.jpg", kJpeg);
  velloria::testing::put(dir / "t.txt", "hello\n");
  // Turns bare names into full paths under the scratch directory, keeping their order, so expected
  // and actual lists compare path by path.
  const auto in_dir = [&dir](const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(dir / name);
    return paths;
  };
  const velloria::DropDecision decision = velloria::decide_drop(in_dir(c.dropped));
  // Both lists are checked in every row. A drop that contains any PDF yields only its PDFs, in
  // drop order, and no pictures. Without a PDF, the pictures come back in drop order. Other files
  // and missing ones are left out.
  EXPECT_EQ(decision.documents, in_dir(c.documents));
  EXPECT_EQ(decision.pictures, in_dir(c.pictures));
}

INSTANTIATE_TEST_SUITE_P(
    Drops, DropDecisionTest,
    testing::Values(DropCase{"one_pdf", {"a.pdf"}, {"a.pdf"}, {}},
                    DropCase{
                        "pdfs_in_drop_order", {"t.txt", "b.pdf", "a.pdf"}, {"b.pdf", "a.pdf"}, {}},
                    // The document is replaced, so pictures with it have nowhere to go.
                    DropCase{"pdf_and_picture", {"p.png", "a.pdf"}, {"a.pdf"}, {}},
                    DropCase{"pictures", {"p.png", "t.txt", "j.jpg"}, {}, {"p.png", "j.jpg"}},
                    DropCase{"text_only", {"t.txt"}, {}, {}},
                    DropCase{"missing", {"gone.png"}, {}, {}}, DropCase{"nothing", {}, {}, {}}),
    [](const testing::TestParamInfo<DropCase>& c) { return std::string(c.param.name); });

TEST(PictureDrop, DetailCarriesThePathsAndThePoint) {
  // Parsing the text back and comparing it as JSON ignores key order and spacing. Paths with
  // spaces and non-ASCII characters must still come through unchanged.
  const nlohmann::json detail = nlohmann::json::parse(
      velloria::picture_drop_json({"/home/ana/a b.png", "/tmp/ü.jpg"}, 120.5, 300));
  EXPECT_EQ(
      detail,
      nlohmann::json({{"paths", {"/home/ana/a b.png", "/tmp/ü.jpg"}}, {"x", 120.5}, {"y", 300}}));
}

}  // namespace
