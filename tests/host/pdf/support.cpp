/*
 * Builds small PDF files byte by byte, keeps scratch files in a private temporary folder, and runs
 * outside programs (qpdf, Node) to check or change them. stream and build_pdf put raw objects
 * together into a file whose cross-reference offsets are counted from the bytes already written,
 * and sample_pdf feeds them a fixed layout of objects. A TempDir holds the inputs that
 * qpdf_transform and pdf_lib_roundtrip write and the outputs they read back. Those two,
 * show_encryption, qpdf_check and node_available all go through run, which collects the child's
 * stdout and stderr separately and then waits for it to end.
 */
#include "support.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Declared so that run can hand this process's own environment, PATH included, to each child.
extern char** environ;

namespace pdf_test {
namespace fs = std::filesystem;

// /Length counts only the bytes of data, not the newlines placed around them: data "abc" gives "<<
// /Length 3 >>\nstream\nabc\nendstream". dictionary_extra goes inside the same dictionary, after
// /Length.
std::string stream(std::string_view dictionary_extra, std::string_view data) {
  std::string out = "<< /Length " + std::to_string(data.size());
  if (!dictionary_extra.empty()) out += " " + std::string(dictionary_extra);
  out += " >>\nstream\n";
  out += data;
  out += "\nendstream";
  return out;
}

std::string build_pdf(const std::vector<std::string>& objects, std::string_view trailer_extra) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Each offset is taken before its object is appended, so it is the byte position of that
    // object's "n 0 obj" line. Objects are numbered from 1 in vector order.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // The subsection starts at object 0, the head of the free list, so its count is one more than
  // the number of objects: two objects give "0 3".
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char line[21];
    // Each entry must be exactly 20 bytes (ten-digit offset, five-digit generation, "n", two
    // spaces and a newline); the buffer's 21st byte holds snprintf's NUL. Offset 15 gives
    // "0000000015 00000 n \n".
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  // /Root is always object 1, so objects[0] must be the catalog.
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R";
  if (!trailer_extra.empty()) out += " " + std::string(trailer_extra);
  out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Page k becomes object 4 + 2k and its content object 5 + 2k. With pages = 2, the pages are 4 and
// 6, the contents are 5 and 7, and /Kids is [4 0 R 6 0 R ]. The first three slots stay empty until
// the loop has collected every page number.
std::string sample_pdf(int pages) {
  // 1 catalog, 2 page tree, 3 font, then a page and its content per page.
  std::vector<std::string> objects(3);
  std::string kids;
  for (int k = 0; k < pages; ++k) {
    const int page = 4 + 2 * k;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
        "<< /F1 3 0 R >> >> /Contents " +
        std::to_string(page + 1) + " 0 R >>");
    objects.push_back(
        stream("", "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(k + 1) + ") Tj ET"));
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  return build_pdf(objects);
}

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer; the folder it
  // creates is private to the user. On failure this throws.
  std::string pattern = (fs::temp_directory_path() / "velloria-pdf-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
  fs::remove_all(dir_, ignored);
}

std::string TempDir::path(std::string_view name) const { return dir_ + "/" + std::string(name); }

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
  const std::string file = path(name);
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

// A missing file yields an empty string, because streaming an unopened buffer inserts nothing.
std::string TempDir::read(std::string_view name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

Run run(const std::vector<std::string>& args) {
  int out_pipe[2];
  int err_pipe[2];
  // Two pipes are used so stdout and stderr come back apart.
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  std::vector<char*> argv;
  // posix_spawnp takes non-const char pointers, but the strings stay owned by args, which must
  // outlive the call.
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp looks argv[0] up on PATH. It returns an error number instead of setting errno,
  // and returns zero on success.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent closes its own copies of the write ends. Otherwise read would never see end of
  // file, and the loop below would not finish after the child exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Run result;
  // When the program cannot start, exit_code keeps its default of -1 and err names the program.
  if (spawned != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    result.err = "could not start " + args[0];
    return result;
  }
  // Both pipes are polled together so that neither one fills up and stalls the child while the
  // other is being drained.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    // A failed poll, such as one interrupted by a signal, is simply retried.
    if (::poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts too, so that the final read returning zero still happens. Closed entries
      // carry fd -1 and are skipped here; poll also ignores them.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      // A read of zero (end of file) or a negative read both close that stream and lower the
      // count.
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal reports -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string qpdf_transform(const TempDir& dir, std::string_view bytes,
                           const std::vector<std::string>& args) {
  // The file names in dir are fixed, so each call overwrites the previous input and output. If
  // qpdf wrote nothing, read returns an empty string.
  const std::string in = dir.write("transform-in.pdf", bytes);
  const std::string out = dir.path("transform-out.pdf");
  std::vector<std::string> command{"qpdf"};
  command.insert(command.end(), args.begin(), args.end());
  command.push_back(in);
  command.push_back(out);
  const Run done = run(command);
  // qpdf exits with 3 when it only warns, so that code passes too.
  EXPECT_TRUE(done.exit_code == 0 || done.exit_code == 3) << done.err;
  return dir.read("transform-out.pdf");
}

std::vector<std::string> show_encryption(const std::string& file, std::string_view password) {
  const Run done = run({"qpdf", "--show-encryption", "--password=" + std::string(password), file});
  std::vector<std::string> lines;
  // On a nonzero exit, "exit N: " and stderr are appended, so the failure shows among the lines a
  // test compares.
  std::istringstream in(
      done.out +
      (done.exit_code == 0 ? "" : "exit " + std::to_string(done.exit_code) + ": " + done.err));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int qpdf_check(const std::string& file, std::string_view password) {
  return run({"qpdf", "--check", "--password=" + std::string(password), file}).exit_code;
}

bool node_available() {
  // The function-local static probes Node once per test process, and its first use initializes it
  // safely across threads.
  static const bool available = run({"node", "--version"}).exit_code == 0;
  return available;
}

PdfLibResult pdf_lib_roundtrip(const TempDir& dir, std::string_view bytes) {
  const std::string in = dir.write("pdf-lib-in.pdf", bytes);
  const std::string out = dir.path("pdf-lib-out.pdf");
  const Run done =
      run({"node", VELLORIA_SOURCE_DIR "/tests/host/pdf/pdf_lib_roundtrip.cjs", in, out});
  PdfLibResult result;
  if (done.exit_code != 0) {
    // An empty stderr is replaced by the exit code, so error is never empty when the run fails.
    result.error = done.err.empty() ? "node exited " + std::to_string(done.exit_code) : done.err;
    return result;
  }
  // atoi takes the leading integer of stdout as the page count.
  result.pages = std::atoi(done.out.c_str());
  result.saved = dir.read("pdf-lib-out.pdf");
  return result;
}

}  // namespace pdf_test
