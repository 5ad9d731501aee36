// What a file is, from its bytes alone: never from its name.
#include "files/content.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>

#include "files/file_test_support.h"

namespace {

using velloria::FileContent;
using velloria::testing::ScratchDir;

// One row of the table: `file_name` only decides where the bytes are written, while `content` is
// the answer expected from the path and from the raw bytes alike, so a wrong extension must never
// change it.
struct ContentCase {
  const char* name;
  std::string file_name;
  std::string bytes;
  FileContent content;
};

// gtest prints a failing parameter through this, so a failure shows the case label instead of the
// raw bytes.
std::ostream& operator<<(std::ostream& out, const ContentCase& c) { return out << c.name; }

// Built with an explicit length because the bytes contain NUL characters, which would otherwise
// end the literal early and shorten the signature.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kJpeg("\xff\xd8\xff\xe0\0\x10JFIF", 10);

class ContentOfBytesTest : public testing::TestWithParam<ContentCase> {};

TEST_P(ContentOfBytesTest, ComesFromTheBytesNotTheName) {
  const ContentCase& c = GetParam();
  ScratchDir dir;
  // ScratchDir's operator/ joins with a slash, so this is a fresh file inside a folder removed
  // after the test.
  const std::string path = dir / c.file_name;
  velloria::testing::put(path, c.bytes);
  // Both entry points share one expectation, so reading from a path must classify exactly as
  // classifying the same bytes in memory does.
  EXPECT_EQ(velloria::content_of_file(path), c.content);
  EXPECT_EQ(velloria::content_of_bytes(c.bytes), c.content);
}

// pdf_after_junk (600 junk bytes) and header_too_late (1100 junk bytes) together pin where the
// header search stops; the last lambda names each generated test after `name`, so labels must be
// unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(
    Files, ContentOfBytesTest,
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

// A directory, a named pipe and a path never created are all kOther rather than an error or a
// hang.
TEST(ContentOfFile, IsNothingForWhatIsNoReadableRegularFile) {
  ScratchDir dir;
  const std::string folder = dir / "folder.pdf";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string fifo = dir / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // must not wait for a writer
  EXPECT_EQ(velloria::content_of_file(folder), FileContent::kOther);
  EXPECT_EQ(velloria::content_of_file(fifo), FileContent::kOther);
  EXPECT_EQ(velloria::content_of_file(dir / "gone.pdf"), FileContent::kOther);
}

// Journals and held documents are named by this digest: journals written by an
// earlier start are found again only while it stays SHA-256 in lower-case hex.
TEST(Sha256, IsLowerCaseHex) {
  // A fixed input with its fixed expected digest: a change of algorithm, letter case or encoding
  // fails here.
  EXPECT_EQ(velloria::sha256_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
