// The application's artwork as the program and its packages carry it: the window icon
// embedded in the program and decoded as the window gets it, and the icon files the
// installers and the Windows build take.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_icon.h"
#include "shell/gtk/backend.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a file under VELLORIA_SOURCE_DIR in full; a missing file yields an empty vector, which the
// callers catch with their size checks.
Bytes read_source_file(const std::string& relative) {
  std::ifstream in(std::string(VELLORIA_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian 16-bit read, as ICO headers store their fields: bytes 06 00 give 6. b.at throws
// when past the end, so a short file fails the test instead of reading beyond it.
std::uint32_t le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at) | b.at(at + 1) << 8);
}

// Joins two little-endian halves: bytes 01 02 03 04 give 0x04030201.
std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Big-endian 32-bit read, as PNG chunks and icns entries store their sizes: bytes 00 00 00 20 give
// 32.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) << 24 |
         static_cast<std::uint32_t>(b.at(at + 1)) << 16 |
         static_cast<std::uint32_t>(b.at(at + 2)) << 8 | b.at(at + 3);
}

// Left with valid false and zeros when the bytes fail the signature or IHDR check.
struct PngHeader {
  bool valid = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;  // 6: red, green, blue, alpha
};

// Reads the signature and the IHDR chunk of the PNG stored at `at` in `b`.
PngHeader png_header(const Bytes& b, std::size_t at) {
  static const std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                         '\r', '\n', 0x1a, '\n'};
  PngHeader h;
  // 29 bytes cover the 8-byte signature, the 4-byte chunk length, the 4-byte chunk type and the 13
  // bytes of IHDR data. This check also guards the unchecked b[] reads below.
  if (b.size() < at + 29) return h;
  for (std::size_t k = 0; k < kSignature.size(); ++k) {
    if (b[at + k] != kSignature[k]) return h;
  }
  // Bytes 12 to 15 are the first chunk's type, and that chunk must be IHDR.
  if (std::string(b.begin() + static_cast<long>(at) + 12, b.begin() + static_cast<long>(at) + 16) !=
      "IHDR") {
    return h;
  }
  h.valid = true;
  // Within the IHDR data: width at 16, height at 20, bit depth at 24, colour type at 25.
  h.width = be32(b, at + 16);
  h.height = be32(b, at + 20);
  h.bit_depth = b[at + 24];
  h.colour_type = b[at + 25];
  return h;
}

// ---------------------------------------------------------------------------
// The window icon.

enum class Expect { kTransparent, kBlue, kWhite };

// One pixel of the decoded icon, with the colour it must show.
struct Probe {
  std::uint32_t x, y;
  Expect expect;
  const char* what;
};

// Lets gtest name a failing case by its description and coordinates.
void PrintTo(const Probe& p, std::ostream* os) {
  *os << p.what << " (" << p.x << ", " << p.y << ")";
}

// The icon as the window gets it: the embedded bytes through the backend's decoder.
shell::gtk::Owned<GdkPixbuf> decoded_window_icon() {
  // Uses EXPECT because an ASSERT cannot sit in a function that returns a value. Each caller still
  // asserts on the result before using it.
  std::string error;
  shell::gtk::Owned<GdkPixbuf> pixbuf =
      shell::gtk::decode_icon(shell::Icon{velloria_window_icon_png()}, error);
  EXPECT_TRUE(pixbuf) << error;
  return pixbuf;
}

// The embedded icon must match the artwork file byte for byte.
TEST(WindowIcon, IsTheArtworkFileAsItIs) {
  const Bytes file = read_source_file("icons/32x32.png");
  ASSERT_FALSE(file.empty()) << "icons/32x32.png is missing";
  const std::string_view embedded = velloria_window_icon_png();
  EXPECT_TRUE(Bytes(embedded.begin(), embedded.end()) == file);
}

// The window needs 8-bit RGBA, so the decoded icon must have 4 channels of 8 bits each.
TEST(WindowIcon, DecodesToThirtyTwoSquareWithAlpha) {
  const auto pixbuf = decoded_window_icon();
  ASSERT_TRUE(pixbuf);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), 32);
  EXPECT_EQ(gdk_pixbuf_get_n_channels(pixbuf.get()), 4);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
  EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(pixbuf.get()), 8);
}

struct BrokenIcon {
  const char* what;
  std::string bytes;
};

void PrintTo(const BrokenIcon& b, std::ostream* os) { *os << b.what; }

class WindowIconBroken : public testing::TestWithParam<BrokenIcon> {};

// rfind(..., 0) == 0 checks that the error begins with the phrase; any detail may follow it.
TEST_P(WindowIconBroken, IsRefusedWithAReason) {
  std::string error;
  const auto pixbuf = shell::gtk::decode_icon(shell::Icon{GetParam().bytes}, error);
  EXPECT_FALSE(pixbuf);
  EXPECT_EQ(error.rfind("the window icon is not a readable PNG picture", 0), 0u) << error;
}

// The picture cut off before its header is complete. (GdkPixbuf shows a
// picture cut off later partly drawn; the test above keeps the whole file.)
std::string cut_icon() { return std::string(velloria_window_icon_png().substr(0, 20)); }

// Twenty bytes stop inside IHDR, short of the 29 bytes a complete header needs.
INSTANTIATE_TEST_SUITE_P(Pictures, WindowIconBroken,
                         testing::Values(BrokenIcon{"nothing", ""},
                                         BrokenIcon{"text", "not a picture"},
                                         BrokenIcon{"cut in its header", cut_icon()}));

class WindowIconPixel : public testing::TestWithParam<Probe> {};

TEST_P(WindowIconPixel, ShowsTheArtwork) {
  const Probe& p = GetParam();
  const auto pixbuf = decoded_window_icon();
  ASSERT_TRUE(pixbuf);
  // The row offset uses the rowstride, not width × 4, since rows may be padded. For the left-eye
  // probe (12, 8) with a rowstride of 128, the offset is 8 × 128 + 48 = 1072.
  const guchar* px = gdk_pixbuf_read_pixels(pixbuf.get()) +
                     static_cast<std::size_t>(p.y) *
                         static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get())) +
                     p.x * 4;
  const std::array<int, 4> rgba = {px[0], px[1], px[2], px[3]};
  // A transparent probe checks only alpha, so its colour channels may hold anything.
  switch (p.expect) {
    case Expect::kTransparent:
      EXPECT_EQ(rgba[3], 0) << p.what;
      break;
    case Expect::kBlue:  // #2563eb, opaque
      EXPECT_EQ(rgba, (std::array<int, 4>{0x25, 0x63, 0xeb, 0xff})) << p.what;
      break;
    case Expect::kWhite:
      EXPECT_EQ(rgba, (std::array<int, 4>{0xff, 0xff, 0xff, 0xff})) << p.what;
      break;
  }
}

// Columns: x, y (rows counted from the top), expected colour, what the pixel belongs to.
INSTANTIATE_TEST_SUITE_P(
    Probes, WindowIconPixel,
    testing::Values(Probe{0, 0, Expect::kTransparent, "top-left corner, outside the rounding"},
                    Probe{31, 0, Expect::kTransparent, "top-right corner"},
                    Probe{0, 31, Expect::kTransparent, "bottom-left corner"},
                    Probe{31, 31, Expect::kTransparent, "bottom-right corner"},
                    Probe{4, 4, Expect::kBlue, "just inside the top-left rounding"},
                    Probe{27, 4, Expect::kBlue, "just inside the top-right rounding"},
                    Probe{4, 27, Expect::kBlue, "just inside the bottom-left rounding"},
                    Probe{27, 27, Expect::kBlue, "just inside the bottom-right rounding"},
                    Probe{12, 8, Expect::kBlue, "left eye"},
                    Probe{19, 8, Expect::kBlue, "right eye"},
                    Probe{15, 2, Expect::kWhite, "antenna ball"},
                    Probe{15, 10, Expect::kWhite, "head between the eyes"},
                    Probe{16, 15, Expect::kWhite, "body"},
                    Probe{7, 24, Expect::kWhite, "stem of the P"},
                    Probe{14, 23, Expect::kWhite, "stem of the D"},
                    Probe{21, 24, Expect::kWhite, "stem of the F"}));

// ---------------------------------------------------------------------------
// The icon files.

TEST(IconFiles, WindowsIconHoldsSixPngImagesInOrder) {
  // ICO header: reserved word, type (1 for icon) and image count.
  const Bytes ico = read_source_file("icons/icon.ico");
  ASSERT_GE(ico.size(), 6u) << "icons/icon.ico is missing or empty";
  EXPECT_EQ(le16(ico, 0), 0u);  // reserved
  EXPECT_EQ(le16(ico, 2), 1u);  // an icon, not a cursor
  ASSERT_EQ(le16(ico, 4), 6u);

  // Directory entries must appear in exactly this size order.
  const std::array<std::uint32_t, 6> kSizes = {32, 16, 24, 48, 64, 256};
  for (std::size_t k = 0; k < kSizes.size(); ++k) {
    SCOPED_TRACE("image " + std::to_string(k));
    // The directory starts after the 6-byte header, with 16 bytes per entry: image 5 sits at 86.
    const std::size_t entry = 6 + 16 * k;
    ASSERT_LE(entry + 16, ico.size());
    const std::uint32_t size = kSizes[k];
    // One byte holds the size, so 256 is stored as 0.
    EXPECT_EQ(ico[entry], size % 256) << "width byte (0 stands for 256)";
    EXPECT_EQ(ico[entry + 1], size % 256) << "height byte";
    EXPECT_EQ(le16(ico, entry + 4), 1u) << "colour planes";
    EXPECT_EQ(le16(ico, entry + 6), 32u) << "bits per pixel";
    const std::uint32_t length = le32(ico, entry + 8);
    const std::uint32_t offset = le32(ico, entry + 12);
    // Widened to 64 bits so that offset + length cannot wrap around and pass the check.
    ASSERT_LE(std::uint64_t{offset} + length, ico.size()) << "image runs past the file's end";

    const PngHeader png = png_header(ico, offset);
    ASSERT_TRUE(png.valid) << "image is not stored as PNG";
    EXPECT_EQ(png.width, size);
    EXPECT_EQ(png.height, size);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, 6);
  }
}

TEST(IconFiles, AppleIconHoldsPngEntriesOfTheirDeclaredSizes) {
  const Bytes icns = read_source_file("icons/icon.icns");
  ASSERT_GE(icns.size(), 8u) << "icons/icon.icns is missing or empty";
  // An icns file starts with the "icns" magic, and its big-endian length must equal the file size.
  EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
  EXPECT_EQ(be32(icns, 4), icns.size());

  // Entry types that hold a PNG, with their pixel size.
  const std::vector<std::pair<std::string, std::uint32_t>> kTypes = {
      {"icp4", 16}, {"icp5", 32}, {"icp6", 64}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
  // Entries follow the 8-byte header. Each has a 4-byte type and a big-endian length that counts
  // these 8 bytes too.
  std::size_t at = 8;
  std::size_t found = 0;
  while (at + 8 <= icns.size()) {
    const std::string type(icns.begin() + static_cast<long>(at),
                           icns.begin() + static_cast<long>(at) + 4);
    const std::uint32_t length = be32(icns, at + 4);
    // A length below 8 would stop the walk from advancing; a zero would loop forever.
    ASSERT_GE(length, 8u) << type;
    ASSERT_LE(at + length, icns.size()) << type << " runs past the file's end";
    // Entries of types not listed are stepped over unchecked; listed ones hold a PNG right after
    // their 8-byte entry header.
    for (const auto& [name, size] : kTypes) {
      if (name != type) continue;
      const PngHeader png = png_header(icns, at + 8);
      ASSERT_TRUE(png.valid) << type;
      EXPECT_EQ(png.width, size) << type;
      EXPECT_EQ(png.height, size) << type;
      ++found;
    }
    at += length;
  }
  // The walk must land exactly on the file's end, so the last entry's length is accounted for.
  EXPECT_EQ(at, icns.size());
  // Other listed sizes may be absent, but at least three PNG entries must be found.
  EXPECT_GE(found, 3u) << "expected at least the 128, 256 and 512 pixel entries";
}

struct PngFile {
  const char* path;
  std::uint32_t size;
};

void PrintTo(const PngFile& f, std::ostream* os) { *os << f.path; }

class IconPng : public testing::TestWithParam<PngFile> {};

// Each file must be 8-bit RGBA at the size its name states; the @2x file is 256 pixels.
TEST_P(IconPng, IsRgbaOfTheSizeItsNameSays) {
  const Bytes file = read_source_file(GetParam().path);
  const PngHeader png = png_header(file, 0);
  ASSERT_TRUE(png.valid) << GetParam().path;
  EXPECT_EQ(png.width, GetParam().size);
  EXPECT_EQ(png.height, GetParam().size);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, 6);
}

INSTANTIATE_TEST_SUITE_P(Files, IconPng,
                         testing::Values(PngFile{"icons/32x32.png", 32},
                                         PngFile{"icons/128x128.png", 128},
                                         PngFile{"icons/128x128@2x.png", 256}));

}  // namespace
