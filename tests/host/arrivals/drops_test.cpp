// What a dropped file is, from its bytes alone, and what a drop of several
// files asks for.
#include "arrivals/drops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "files/file_test_support.h"

namespace {

using velloria::FileContent;
using velloria::testing::ScratchDir;

struct ContentCase {
  const char* name;
  std::string file_name;
  std::string bytes;
  FileContent content;
};

std::ostream& operator<<(std::ostream& out, const ContentCase& c) { return out << c.name; }

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kJpeg("\xff\xd8\xff\xe0\0\x10JFIF", 10);

class DroppedContentTest : public testing::TestWithParam<ContentCase> {};

TEST_P(DroppedContentTest, ComesFromTheBytesNotTheName) {
  const ContentCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir / c.file_name;
  velloria::testing::put(path, c.bytes);
  EXPECT_EQ(velloria::content_of_file(path), c.content);
  EXPECT_EQ(velloria::content_of_bytes(c.bytes), c.content);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DroppedContentTest,
    testing::Values(
        ContentCase{"pdf", "form.pdf", "%PDF-1.7\n%\xe2\xe3\n1 0 obj", FileContent::kPdf},
        ContentCase{"pdf_without_extension", "scan", "%PDF-1.4\n", FileContent::kPdf},
        // Readers accept junk before the header within the first kilobyte.
        ContentCase{"pdf_after_junk", "mail.pdf", std::string(600, 'x') + "%PDF-1.5\n",
                    FileContent::kPdf},
        ContentCase{"header_too_late", "late.pdf", std::string(1100, 'x') + "%PDF-1.5\n",
                    FileContent::kOther},
        ContentCase{"png", "picture.png", kPng, FileContent::kPng},
        ContentCase{"png_named_pdf", "sneaky.pdf", kPng, FileContent::kPng},
        ContentCase{"jpeg", "photo.jpg", kJpeg, FileContent::kJpeg},
        ContentCase{"jpeg_named_txt", "photo.txt", kJpeg, FileContent::kJpeg},
        ContentCase{"png_signature_cut_short", "cut.png", kPng.substr(0, 6), FileContent::kOther},
        ContentCase{"gif", "anim.gif", "GIF89a\x01\0\x01\0", FileContent::kOther},
        ContentCase{"text_named_png", "notes.png", "just words\n", FileContent::kOther},
        ContentCase{"empty", "empty.pdf", "", FileContent::kOther}),
    [](const testing::TestParamInfo<ContentCase>& c) { return std::string(c.param.name); });

TEST(DroppedContent, IsNothingForWhatIsNoReadableRegularFile) {
  ScratchDir dir;
  const std::string folder = dir / "folder.pdf";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string fifo = dir / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // must not wait for a writer
  EXPECT_EQ(velloria::content_of_file(folder), FileContent::kOther);
  EXPECT_EQ(velloria::content_of_file(fifo), FileContent::kOther);
  EXPECT_EQ(velloria::content_of_file(dir / "gone.pdf"), FileContent::kOther);
}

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
  ScratchDir dir;
  velloria::testing::put(dir / "a.pdf", "%PDF-1.7\n");
  velloria::testing::put(dir / "b.pdf", "%PDF-1.3\n");
  velloria::testing::put(dir / "p.png", kPng);
  velloria::testing::put(dir / "j.jpg", kJpeg);
  velloria::testing::put(dir / "t.txt", "hello\n");
  const auto in_dir = [&dir](const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(dir / name);
    return paths;
  };
  const velloria::DropDecision decision = velloria::decide_drop(in_dir(c.dropped));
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
  const nlohmann::json detail = nlohmann::json::parse(
      velloria::picture_drop_json({"/home/ana/a b.png", "/tmp/ü.jpg"}, 120.5, 300));
  EXPECT_EQ(
      detail,
      nlohmann::json({{"paths", {"/home/ana/a b.png", "/tmp/ü.jpg"}}, {"x", 120.5}, {"y", 300}}));
}

}  // namespace
