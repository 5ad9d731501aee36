// Fixtures for the pdf library's tests: small PDFs written here, protected or
// damaged by the qpdf command-line tool, and the independent checks (qpdf's
// CLI, pdf-lib through Node) their results go through.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pdf_test {

// A PDF file made of `objects` (object i + 1 is objects[i]) with a correct
// cross-reference table; the trailer names object 1 as /Root.
std::string build_pdf(const std::vector<std::string>& objects, std::string_view trailer_extra = "");

// "<< /Length n >>\nstream\n…\nendstream" for `data`.
std::string stream(std::string_view dictionary_extra, std::string_view data);

// An ordinary document of `pages` Letter pages, each saying "Page k".
std::string sample_pdf(int pages);

// A folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(std::string_view name) const;
  std::string write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;

 private:
  std::string dir_;
};

struct Run {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs a program (looked up on PATH) with `args`, no shell in between.
Run run(const std::vector<std::string>& args);

// The qpdf CLI on `input`, writing `output` (both paths): qpdf <args> in out.
// Fails the calling test unless qpdf exits 0 or 3 (warnings).
std::string qpdf_transform(const TempDir& dir, std::string_view bytes,
                           const std::vector<std::string>& args);

// The lines of `qpdf --show-encryption` for the file, opened with `password`.
std::vector<std::string> show_encryption(const std::string& file, std::string_view password);

// `qpdf --check` of the file: its exit code (0 clean, 2 errors, 3 warnings).
int qpdf_check(const std::string& file, std::string_view password);

// pdf-lib's view of bytes: loads them, draws on every page and saves as the
// page does. `pages` is -1 and `error` pdf-lib's message when that fails.
struct PdfLibResult {
  int pages = -1;
  std::string error;
  std::string saved;
};
bool node_available();
PdfLibResult pdf_lib_roundtrip(const TempDir& dir, std::string_view bytes);

}  // namespace pdf_test
