// The embedded page: every built file is in the table, decompresses to exactly
// the built bytes, is served with its content type, and stays compressed.
#include "shell/assets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/page_assets.h"
#include "shell/page_scripts.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDist = VELLORIA_PAGE_DIST;

std::string read_dist_file(const std::string& asset_path) {
  std::ifstream in(kDist / fs::path(asset_path.substr(1)), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// What a web view needs for each kind of file the page is built into.
std::string expected_type(const std::string& path) {
  if (ends_with(path, ".html")) return "text/html";
  if (ends_with(path, ".js") || ends_with(path, ".mjs")) return "text/javascript";
  if (ends_with(path, ".css")) return "text/css";
  if (ends_with(path, ".wasm")) return "application/wasm";
  return "application/octet-stream";
}

// The page's own text files; pdf.js's resources under /pdfjs/ are exempt from
// the compression figure (mostly dense binaries, and carried as shipped).
bool is_page_text(const std::string& path) {
  if (path.rfind("/pdfjs/", 0) == 0) return false;
  return ends_with(path, ".html") || ends_with(path, ".js") || ends_with(path, ".mjs") ||
         ends_with(path, ".css");
}

// Every "/assets/<name>.<js|mjs|css|wasm>" written in `text`.
std::vector<std::string> asset_references(const std::string& text) {
  std::vector<std::string> found;
  const std::string prefix = "/assets/";
  for (std::size_t at = text.find(prefix); at != std::string::npos;
       at = text.find(prefix, at + 1)) {
    std::size_t end = at + prefix.size();
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '.' || text[end] == '_' || text[end] == '-'))
      ++end;
    const std::string name = text.substr(at, end - at);
    if (ends_with(name, ".js") || ends_with(name, ".mjs") || ends_with(name, ".css") ||
        ends_with(name, ".wasm"))
      found.push_back(name);
  }
  return found;
}

TEST(PageAssets, TableHoldsExactlyTheBuiltFiles) {
  std::set<std::string> built;
  for (const auto& item : fs::recursive_directory_iterator(kDist)) {
    if (!item.is_regular_file()) continue;
    const std::string rel = item.path().lexically_relative(kDist).generic_string();
    // The page-start scripts are embedded as text for the host, not served.
    if (rel != ".build-stamp" && rel.rfind(".page-start/", 0) != 0) built.insert("/" + rel);
  }
  std::set<std::string> embedded;
  const shell::AssetTable& table = velloria_page_assets();
  for (std::size_t i = 0; i < table.count; ++i) embedded.insert(std::string(table.entries[i].path));
  EXPECT_EQ(embedded, built);
  EXPECT_EQ(embedded.size(), table.count) << "a path is listed twice";
  EXPECT_TRUE(embedded.count("/index.html"));
}

TEST(PageAssets, EveryPageStartScriptIsEmbeddedAsBuiltAndNotServed) {
  int scripts = 0;
  for (const auto& item : fs::directory_iterator(kDist / ".page-start")) {
    const std::string name = item.path().filename().string();
    SCOPED_TRACE(name);
    ++scripts;
    const std::optional<std::string_view> text = shell::built_page_script(name);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(*text == read_dist_file("/.page-start/" + name)) << "differs from the built file";
    EXPECT_EQ(velloria_page_assets().find("/.page-start/" + name), nullptr);
  }
  EXPECT_EQ(scripts, 3) << "the bridge, the dialog and the opener scripts";
  EXPECT_FALSE(shell::built_page_script("missing.js").has_value());
}

TEST(PageAssets, EveryAssetDecompressesToTheBuiltFileWithItsContentType) {
  const shell::AssetTable& table = velloria_page_assets();
  ASSERT_GT(table.count, 0u);
  for (std::size_t i = 0; i < table.count; ++i) {
    const shell::Asset& asset = table.entries[i];
    const std::string path(asset.path);
    SCOPED_TRACE(path);
    const std::optional<std::string> bytes = shell::decompress(asset);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), asset.original_size);
    EXPECT_TRUE(*bytes == read_dist_file(path)) << "differs from the built file";
    EXPECT_EQ(shell::content_type_for(path), expected_type(path));
    EXPECT_EQ(table.find(path), &asset);
  }
}

TEST(PageAssets, TextAssetsStayCompressedUnderAThirdOfTheirSize) {
  // The figure holds for the page's real bulk: its entry document, style
  // sheet, script and pdf.js's worker. The picture workers are a few KB of
  // minified script (0.5 and 6 KB), which shrink to about half at best.
  constexpr std::size_t kSmallText = 4096;
  const auto own_small_worker = [](std::string_view path) {
    const std::string_view dir = "/assets/";
    const std::string_view ext = ".js";
    return path.substr(0, dir.size()) == dir && path.find("Worker-") != std::string_view::npos &&
           path.size() > ext.size() && path.substr(path.size() - ext.size()) == ext;
  };
  const shell::AssetTable& table = velloria_page_assets();
  int checked = 0;
  for (std::size_t i = 0; i < table.count; ++i) {
    const shell::Asset& asset = table.entries[i];
    if (!is_page_text(std::string(asset.path))) continue;
    // Small ones still shrink: they are stored compressed too.
    EXPECT_LT(asset.size, asset.original_size) << asset.path;
    if (asset.original_size < kSmallText || own_small_worker(asset.path)) continue;
    ++checked;
    EXPECT_LT(asset.size * 3, asset.original_size) << asset.path;
  }
  // The entry document, the style sheet, the script and pdf.js's worker.
  EXPECT_GE(checked, 4);
}

TEST(PageAssets, EveryAssetTheEntryDocumentAndScriptsNameIsEmbedded) {
  // The entry document, script, style sheet and worker refer to each other by
  // the names the page build gave them; each name must resolve to itself, not
  // to the entry document served for unknown paths.
  const shell::AssetTable& table = velloria_page_assets();
  int references = 0;
  for (std::size_t i = 0; i < table.count; ++i) {
    const std::string path(table.entries[i].path);
    if (!ends_with(path, ".html") && !(ends_with(path, ".js") && path.rfind("/assets/", 0) == 0))
      continue;
    const std::string text = *shell::decompress(table.entries[i]);
    for (const std::string& name : asset_references(text)) {
      ++references;
      EXPECT_NE(table.find(name), nullptr) << path << " names " << name;
    }
  }
  EXPECT_GE(references, 2) << "the entry document names its script and style sheet";
}

TEST(PageAssets, PdfJsResourcesAreCarried) {
  const shell::AssetTable& table = velloria_page_assets();
  for (const char* folder :
       {"/pdfjs/cmaps/", "/pdfjs/standard_fonts/", "/pdfjs/wasm/", "/pdfjs/iccs/"}) {
    bool found = false;
    for (std::size_t i = 0; i < table.count && !found; ++i)
      found = table.entries[i].path.rfind(folder, 0) == 0;
    EXPECT_TRUE(found) << folder;
  }
}

struct TypeCase {
  const char* path;
  const char* type;
};

std::ostream& operator<<(std::ostream& out, const TypeCase& c) { return out << c.path; }

class ContentType : public testing::TestWithParam<TypeCase> {};

TEST_P(ContentType, FollowsTheExtension) {
  EXPECT_EQ(shell::content_type_for(GetParam().path), GetParam().type);
}

// path, content type
INSTANTIATE_TEST_SUITE_P(
    Paths, ContentType,
    testing::Values(TypeCase{"/index.html", "text/html"},
                    TypeCase{"/assets/index-Ab_1.js", "text/javascript"},
                    TypeCase{"/assets/pdf.worker.min-X.mjs", "text/javascript"},
                    TypeCase{"/assets/index-Q.css", "text/css"},
                    TypeCase{"/pdfjs/wasm/openjpeg.wasm", "application/wasm"},
                    TypeCase{"/pdfjs/cmaps/UniJIS-UTF16-H.bcmap", "application/octet-stream"},
                    TypeCase{"/pdfjs/standard_fonts/FoxitSans.pfb", "application/octet-stream"},
                    TypeCase{"/pdfjs/standard_fonts/LiberationSans-Bold.ttf",
                             "application/octet-stream"},
                    TypeCase{"/pdfjs/iccs/CGATS001Compat-v2-micro.icc", "application/octet-stream"},
                    TypeCase{"/LICENSE", "application/octet-stream"},
                    // the dot of a folder is no extension
                    TypeCase{"/v1.js/readme", "application/octet-stream"},
                    TypeCase{"/archive.html.br", "application/octet-stream"}));

TEST(AssetLookup, UnknownPathsFindNothingAndAreAnsweredWithTheEntryDocument) {
  const shell::AssetTable& table = velloria_page_assets();
  const shell::Asset* entry = table.find("/index.html");
  ASSERT_NE(entry, nullptr);
  // path asked for; none of them is in the table
  for (const char* path : {"/", "", "/missing.js", "index.html", "/INDEX.HTML", "/index.html/",
                           "/assets/", "/../index.html", "/__bridge"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(table.find(path), nullptr);
    EXPECT_EQ(shell::resolve_request(table, path), entry);
  }
}

TEST(AssetLookup, AnEmptyTableResolvesNothing) {
  const shell::AssetTable empty;
  EXPECT_EQ(empty.find("/index.html"), nullptr);
  EXPECT_EQ(shell::resolve_request(empty, "/x"), nullptr);
}

TEST(AssetDecompression, CorruptOrMislabelledBytesAreRefused) {
  const shell::Asset& real = *velloria_page_assets().find("/index.html");
  ASSERT_GT(real.original_size, 1u);
  const unsigned char garbage[] = {0xff, 0xfe, 0x00, 0x13, 0x37, 0x42};
  // the same stream, told to expect a size it does not have
  const shell::Asset too_small{real.path, real.data, real.size, real.original_size - 1};
  const shell::Asset too_large{real.path, real.data, real.size, real.original_size + 1};
  const shell::Asset truncated{real.path, real.data, real.size / 2, real.original_size};
  const shell::Asset noise{"/x", garbage, sizeof garbage, 100};
  for (const shell::Asset* asset : {&too_small, &too_large, &truncated, &noise})
    EXPECT_FALSE(shell::decompress(*asset).has_value());
}

}  // namespace

namespace {

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the generator on a page whose file names could break the generated
// sources if written into them unescaped.
TEST(AssetGenerator, WritesAnyFileNameAsAnExactEscapedLiteral) {
  const fs::path root =
      fs::temp_directory_path() / ("velloria-assetgen-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path dist = root / "dist";
  const fs::path out = root / "out \"dir\"";
  fs::create_directories(dist / "we\"ird\\dir");
  std::ofstream(dist / "index.html") << "<!doctype html>";
  std::ofstream(dist / "we\"ird\\dir" / "x y?\?=.js") << "export {};";
  std::ofstream(dist / "\xC3\xBC.css") << "p{}";
  std::ofstream(dist / ".build-stamp") << "1";
  fs::create_directories(dist / ".page-start");
  const std::string script("(\"a\\\\b\"?\?=\xC3\xBC\n/*)\"*/\0end", 23);
  std::ofstream(dist / ".page-start" / "s.js", std::ios::binary)
      .write(script.data(), static_cast<std::streamsize>(script.size()));

  const std::string command = std::string("'") + VELLORIA_ASSETGEN + "' '" + dist.string() + "' '" +
                              out.string() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string table = read_text(out / "page_assets.cpp");
  const std::string assembly = read_text(out / "page_assets.S");

  // path as a C++ literal with its exact length; quotes, backslashes, blanks,
  // trigraph marks and non-ASCII bytes all escaped
  EXPECT_NE(table.find(R"(std::string_view("/we\042ird\134dir/x\040y\077\077\075.js", 21))"),
            std::string::npos);
  EXPECT_NE(table.find(R"(std::string_view("/\303\274.css", 7))"), std::string::npos);
  EXPECT_EQ(table.find("build-stamp"), std::string::npos);
  // page-start scripts: exact literals in their own source, not in the table
  EXPECT_EQ(table.find("page-start"), std::string::npos);
  const std::string scripts = read_text(out / "page_start_scripts.cpp");
  EXPECT_NE(scripts.find(R"(std::string_view("s.js", 4))"), std::string::npos);
  EXPECT_NE(
      scripts.find(
          R"(std::string_view("\050\042a\134\134b\042\077\077\075\303\274\012/\052\051\042\052/\000end", 23))"),
      std::string::npos);
  // the blobs' folder, whatever its name, as an assembler string
  EXPECT_NE(assembly.find(".incbin \"" + root.string() + "/out \\\"dir\\\"/assets/0.br\""),
            std::string::npos);
  EXPECT_NE(assembly.find(".balign 16"), std::string::npos);
  EXPECT_NE(assembly.find("velloria_page_asset_2_size"), std::string::npos);
  fs::remove_all(root);
}

}  // namespace
