// A bridge call's body read whole: into one buffer of its size when the stream
// or the page tells its length (a document being saved may be hundreds of
// megabytes, and a buffer grown at the end would need the old and the new one
// at once).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "shell/bridge.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/handles.h"

namespace {

using shell::gtk::adopt;
using shell::gtk::Owned;

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

// `bytes` from a stream that can seek, as WebKit hands a request body over.
Owned<GInputStream> seekable(const std::string& bytes) {
  GBytes* held = g_bytes_new(bytes.data(), bytes.size());
  Owned<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(held));
  g_bytes_unref(held);
  return stream;
}

// `bytes` from a stream that cannot tell its length: deflated, then inflated
// as it is read.
Owned<GInputStream> unseekable(const std::string& bytes) {
  Owned<GZlibCompressor> compressor = adopt(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_RAW, 1));
  Owned<GOutputStream> sink = adopt(g_memory_output_stream_new_resizable());
  Owned<GOutputStream> deflate =
      adopt(g_converter_output_stream_new(sink.get(), G_CONVERTER(compressor.get())));
  gsize written = 0;
  EXPECT_TRUE(g_output_stream_write_all(deflate.get(), bytes.data(), bytes.size(), &written,
                                        nullptr, nullptr));
  EXPECT_TRUE(g_output_stream_close(deflate.get(), nullptr, nullptr));
  GBytes* deflated = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(sink.get()));
  Owned<GInputStream> source = adopt(g_memory_input_stream_new_from_bytes(deflated));
  g_bytes_unref(deflated);
  Owned<GZlibDecompressor> inflater = adopt(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_RAW));
  Owned<GInputStream> stream =
      adopt(g_converter_input_stream_new(source.get(), G_CONVERTER(inflater.get())));
  EXPECT_FALSE(G_IS_SEEKABLE(stream.get()));
  return stream;
}

struct BodyCase {
  const char* name;
  std::size_t size;
};

class RequestBody : public testing::TestWithParam<BodyCase> {};

TEST_P(RequestBody, OfKnownLengthFillsOneBufferOfItsSize) {
  const std::string bytes = pattern(GetParam().size);
  Owned<GInputStream> stream = seekable(bytes);
  std::string body;
  std::string error;
  ASSERT_TRUE(shell::gtk::read_request_body(stream.get(), 0, body, error)) << error;
  EXPECT_EQ(body.size(), bytes.size());
  EXPECT_TRUE(body == bytes);
  // Nothing grown beyond the body (a string holds at least 15 bytes in place).
  EXPECT_LE(body.capacity(), std::max<std::size_t>(bytes.size(), 15));
}

TEST_P(RequestBody, OfUnknownLengthIsReadWhole) {
  const std::string bytes = pattern(GetParam().size);
  Owned<GInputStream> stream = unseekable(bytes);
  std::string body = "left from before";
  std::string error;
  ASSERT_TRUE(shell::gtk::read_request_body(stream.get(), 0, body, error)) << error;
  EXPECT_EQ(body.size(), bytes.size());
  EXPECT_TRUE(body == bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RequestBody,
    testing::Values(BodyCase{"empty", 0}, BodyCase{"one_byte", 1},
                    BodyCase{"one_chunk", std::size_t{1} << 20},
                    BodyCase{"several_chunks_and_a_bit", (std::size_t{3} << 20) + 5}),
    [](const testing::TestParamInfo<BodyCase>& named) { return std::string(named.param.name); });

TEST(RequestBody, AStreamThatFailsGivesItsReason) {
  Owned<GInputStream> stream = seekable("abc");
  ASSERT_TRUE(g_input_stream_close(stream.get(), nullptr, nullptr));
  std::string body;
  std::string error;
  EXPECT_FALSE(shell::gtk::read_request_body(stream.get(), 0, body, error));
  EXPECT_FALSE(error.empty());
}

// The page's word on the length, as the Velloria-Length header carries it,
// over a stream that cannot tell it (as WebKit's cannot).
struct ToldCase {
  const char* name;
  const char* header;     // nullptr: absent
  std::size_t size;       // of the body actually sent
  std::size_t most_room;  // the largest the buffer may have grown to
};

constexpr std::size_t kBody = (std::size_t{3} << 20) + 5;
// What growing as the bytes come may take: never near what an absurd word says.
constexpr std::size_t kGrown = 2 * kBody + 8192;

class ToldLength : public testing::TestWithParam<ToldCase> {};

TEST_P(ToldLength, FillsWhatWasReservedAndReadsTheBodyWhole) {
  const ToldCase& row = GetParam();
  const std::string bytes = pattern(row.size);
  Owned<GInputStream> stream = unseekable(bytes);
  std::string body;
  std::string error;
  ASSERT_TRUE(
      shell::gtk::read_request_body(stream.get(), shell::length_hint(row.header), body, error))
      << error;
  EXPECT_EQ(body.size(), bytes.size());
  EXPECT_TRUE(body == bytes);
  EXPECT_LE(body.capacity(), row.most_room);
}

INSTANTIATE_TEST_SUITE_P(
    Words, ToldLength,
    testing::Values(
        // A body that keeps to what was told never grows its buffer.
        ToldCase{"exact", "3145733", kBody, kBody}, ToldCase{"exact_small", "5000", 5000, 5000},
        ToldCase{"body_shorter", "4194304", std::size_t{1} << 20, std::size_t{4} << 20},
        ToldCase{"body_empty", "1000", 0, 1000}, ToldCase{"body_longer", "1000", kBody, kGrown},
        ToldCase{"told_nothing", "0", kBody, kGrown}, ToldCase{"absent", nullptr, kBody, kGrown},
        ToldCase{"not_a_number", "lots", kBody, kGrown},
        ToldCase{"signed", "+3145733", kBody, kGrown},
        ToldCase{"padded", " 3145733", kBody, kGrown},
        ToldCase{"hexadecimal", "0x300005", kBody, kGrown},
        ToldCase{"exponent", "3e6", kBody, kGrown}, ToldCase{"empty", "", kBody, kGrown},
        ToldCase{"above_any_body", "4294967297", kBody, kGrown},
        ToldCase{"overflowing", "18446744073709551621", kBody, kGrown}),
    [](const testing::TestParamInfo<ToldCase>& named) { return std::string(named.param.name); });

TEST(LengthHint, TakesOnlyAPlainDecimalNumberUpToTheLargestBody) {
  struct Row {
    const char* header;
    std::size_t told;
  };
  for (const Row& row :
       {Row{"0", 0}, Row{"42", 42}, Row{"007", 7}, Row{"4294967296", shell::kLargestLengthHint},
        Row{"4294967297", 0}, Row{"42 ", 0}, Row{"-1", 0}, Row{"4.2", 0}, Row{nullptr, 0}}) {
    EXPECT_EQ(shell::length_hint(row.header), row.told) << (row.header ? row.header : "absent");
  }
}

}  // namespace
