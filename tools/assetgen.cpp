// velloria-assetgen DIST OUTDIR
//
// Compresses every file of the built page (DIST) with Brotli and writes the
// sources that embed them in the executable:
//   OUTDIR/assets/<n>.br     one compressed blob per file
//   OUTDIR/page_assets.S     the blobs, pulled in with .incbin
//   OUTDIR/page_assets.cpp   the asset table over them (velloria_page_assets())
//   OUTDIR/page_start_scripts.cpp
//                            the scripts in DIST/.page-start/, which every page
//                            runs before its own: kept as plain text for the
//                            host to hand to the web view, and never served
//
// velloria-assetgen --embed NAME FILE OUTDIR
//
// Embeds one file as it is (a picture that is compressed already):
//   OUTDIR/NAME.S            the file, pulled in with .incbin
//   OUTDIR/NAME.cpp          std::string_view NAME(), its bytes
//
// Files are only rewritten when their content changes, so an unchanged page
// does not relink the program.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The built page's folder of page-start scripts (see page/vite.config.ts).
const fs::path kPageStartDir = ".page-start";

struct Entry {
  std::string url_path;  // "/assets/index-x.js"
  fs::path source;
  std::size_t original_size = 0;
  std::size_t compressed_size = 0;
  std::uint64_t hash = 0;  // of the original bytes
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `content` unless the file already holds exactly it.
void write_if_changed(const fs::path& path, const std::string& content) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == content) return;
  }
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, path);
}

std::uint64_t fnv1a(const std::string& data) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : data) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool is_text(const std::string& path) {
  for (const char* ext : {".html", ".js", ".mjs", ".css", ".json", ".svg", ".txt", ".map"}) {
    const std::string e(ext);
    if (path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0)
      return true;
  }
  return false;
}

std::string compress(const std::string& data, bool text) {
  std::size_t out_size = BrotliEncoderMaxCompressedSize(data.size());
  if (out_size == 0) out_size = data.size() + 1024;
  std::string out(out_size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS,
                             text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(out_size);
  return out;
}

// A C++ string literal holding `bytes` exactly: anything but plain letters,
// digits and a few safe punctuation marks becomes a three-digit octal escape,
// so no file name can end the literal, start a trigraph or a line splice.
std::string cpp_literal(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '.' || c == '-' || c == '_' || c == '@' || c == '+') {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

// A string for the assembler's .incbin: backslashes and quotes escaped,
// control bytes as octal.
std::string asm_literal(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool is_page_start_script(const fs::path& rel) {
  return !rel.empty() && *rel.begin() == kPageStartDir;
}

std::vector<Entry> collect(const fs::path& dist) {
  std::vector<Entry> entries;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    const fs::path rel = item.path().lexically_relative(dist);
    if (rel == ".build-stamp" || is_page_start_script(rel)) continue;
    Entry e;
    e.url_path = "/" + rel.generic_string();
    e.source = item.path();
    entries.push_back(std::move(e));
  }
  // Byte order, so the table and the generated files are the same on every run.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.url_path < b.url_path; });
  return entries;
}

std::string symbol(std::size_t i) { return "velloria_page_asset_" + std::to_string(i); }

std::string assembly(const std::vector<Entry>& entries, const fs::path& blobs) {
  std::ostringstream s;
  s << "/* Generated by velloria-assetgen: the page's files, Brotli-compressed. */\n";
  s << "\t.section .rodata.velloria_page_assets,\"a\",%progbits\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string name = symbol(i);
    s << "\t.balign 16\n";
    s << "\t.globl " << name << "\n\t.hidden " << name << "\n";
    s << "\t.type " << name << ", %object\n";
    // The blob's identity, so the assembler re-runs whenever a blob changes
    // (.incbin files are not tracked as dependencies).
    s << "/* " << entries[i].compressed_size << " bytes, source " << std::hex << entries[i].hash
      << std::dec << " */\n";
    s << name << ":\n";
    s << "\t.incbin " << asm_literal((blobs / (std::to_string(i) + ".br")).string()) << "\n";
    s << "\t.size " << name << ", . - " << name << "\n";
    s << "\t.globl " << name << "_size\n\t.hidden " << name << "_size\n";
    s << "\t.set " << name << "_size, . - " << name << "\n";
  }
  s << "\t.section .note.GNU-stack,\"\",%progbits\n";
  return s.str();
}

std::string table_source(const std::vector<Entry>& entries) {
  std::ostringstream s;
  s << "// Generated by velloria-assetgen: the page's files, Brotli-compressed.\n";
  s << "#include \"app/page_assets.h\"\n\n";
  if (!entries.empty()) {
    s << "extern \"C\" {\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
      s << "extern const unsigned char " << symbol(i) << "[];\n";
    s << "}\n\n";
  }
  s << "namespace {\n";
  if (entries.empty()) {
    s << "constexpr const shell::Asset* kAssets = nullptr;\n";
  } else {
    s << "const shell::Asset kAssets[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      s << "    {std::string_view(" << cpp_literal(e.url_path) << ", " << e.url_path.size() << "), "
        << symbol(i) << ", " << e.compressed_size << ", " << e.original_size << "},\n";
    }
    s << "};\n";
  }
  s << "}  // namespace\n\n";
  s << "const shell::AssetTable& velloria_page_assets() {\n";
  s << "  static const shell::AssetTable table{kAssets, " << entries.size() << "};\n";
  s << "  return table;\n}\n";
  return s.str();
}

bool is_identifier(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The sources that embed `file` unchanged as `std::string_view name()`.
void embed_file(const std::string& name, const fs::path& file, const fs::path& out) {
  if (!is_identifier(name)) throw std::runtime_error("not a C++ name: " + name);
  const std::string data = read_file(file);
  const std::string symbol = name + "_data";
  std::ostringstream s;
  s << "/* Generated by velloria-assetgen from " << file.filename().string() << ". */\n";
  s << "\t.section .rodata." << symbol << ",\"a\",%progbits\n";
  s << "\t.balign 16\n\t.globl " << symbol << "\n\t.hidden " << symbol << "\n";
  s << "\t.type " << symbol << ", %object\n";
  // The file's identity, so the assembler re-runs whenever the file changes.
  s << "/* " << data.size() << " bytes, source " << std::hex << fnv1a(data) << std::dec << " */\n";
  s << symbol << ":\n\t.incbin " << asm_literal(fs::absolute(file).string()) << "\n";
  s << "\t.size " << symbol << ", . - " << symbol << "\n";
  s << "\t.section .note.GNU-stack,\"\",%progbits\n";

  std::ostringstream c;
  c << "// Generated by velloria-assetgen from " << file.filename().string() << ".\n";
  c << "#include <string_view>\n\n";
  c << "extern \"C\" const char " << symbol << "[];\n\n";
  c << "std::string_view " << name << "() { return {" << symbol << ", " << data.size() << "}; }\n";

  fs::create_directories(out);
  write_if_changed(out / (name + ".S"), s.str());
  write_if_changed(out / (name + ".cpp"), c.str());
}

// The page-start scripts by file name, in byte order: the source defining
// shell::built_page_script().
std::string page_start_source(const fs::path& dist) {
  std::vector<std::pair<std::string, std::string>> scripts;
  std::error_code ec;
  if (fs::is_directory(dist / kPageStartDir, ec)) {
    for (const auto& item : fs::directory_iterator(dist / kPageStartDir)) {
      if (item.is_regular_file())
        scripts.emplace_back(item.path().filename().string(), read_file(item.path()));
    }
  }
  std::sort(scripts.begin(), scripts.end());
  std::ostringstream s;
  s << "// Generated by velloria-assetgen: the scripts every page runs before its own.\n";
  s << "#include \"shell/page_scripts.h\"\n\n";
  s << "namespace shell {\n\n";
  s << "std::optional<std::string_view> built_page_script(std::string_view file_name) {\n";
  for (const auto& [name, text] : scripts) {
    s << "  if (file_name == std::string_view(" << cpp_literal(name) << ", " << name.size()
      << "))\n";
    s << "    return std::string_view(" << cpp_literal(text) << ", " << text.size() << ");\n";
  }
  s << "  return std::nullopt;\n}\n\n}  // namespace shell\n";
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--embed") {
    try {
      embed_file(argv[2], argv[3], fs::absolute(argv[4]));
    } catch (const std::exception& ex) {
      std::cerr << "velloria-assetgen: " << ex.what() << "\n";
      return 1;
    }
    return 0;
  }
  if (argc != 3) {
    std::cerr << "usage: velloria-assetgen DIST OUTDIR\n"
                 "       velloria-assetgen --embed NAME FILE OUTDIR\n";
    return 2;
  }
  try {
    const fs::path dist = fs::absolute(argv[1]);
    const fs::path out = fs::absolute(argv[2]);
    if (!fs::is_regular_file(dist / "index.html"))
      throw std::runtime_error("no index.html in " + dist.string() + " (build the page first)");
    const fs::path blobs = out / "assets";
    fs::create_directories(blobs);

    std::vector<Entry> entries = collect(dist);
    std::size_t total_in = 0, total_out = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      Entry& e = entries[i];
      const std::string data = read_file(e.source);
      e.original_size = data.size();
      e.hash = fnv1a(data);
      // Quality 11 is slow; a blob made from the same bytes is reused.
      const fs::path blob = blobs / (std::to_string(i) + ".br");
      const fs::path key_file = blobs / (std::to_string(i) + ".key");
      std::ostringstream key;
      key << e.url_path << "\n" << e.original_size << "\n" << e.hash << "\n";
      std::error_code ec;
      if (fs::exists(key_file, ec) && fs::exists(blob, ec) && read_file(key_file) == key.str()) {
        e.compressed_size = static_cast<std::size_t>(fs::file_size(blob));
      } else {
        const std::string packed = compress(data, is_text(e.url_path));
        e.compressed_size = packed.size();
        write_if_changed(blob, packed);
        write_if_changed(key_file, key.str());
      }
      total_in += e.original_size;
      total_out += e.compressed_size;
    }
    // Blobs left over from a larger earlier page.
    for (std::size_t i = entries.size();; ++i) {
      std::error_code ec;
      fs::remove(blobs / (std::to_string(i) + ".key"), ec);
      if (!fs::remove(blobs / (std::to_string(i) + ".br"), ec)) break;
    }
    write_if_changed(out / "page_assets.S", assembly(entries, blobs));
    write_if_changed(out / "page_assets.cpp", table_source(entries));
    write_if_changed(out / "page_start_scripts.cpp", page_start_source(dist));
    std::cout << "velloria-assetgen: " << entries.size() << " files, " << total_in << " -> "
              << total_out << " bytes\n";
  } catch (const std::exception& ex) {
    std::cerr << "velloria-assetgen: " << ex.what() << "\n";
    return 1;
  }
  return 0;
}
