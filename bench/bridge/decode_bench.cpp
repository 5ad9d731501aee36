// How fast write_file's argument object becomes bytes, and what it costs in
// memory: a document of N MB sent as the page sends it (a JSON list of numbers,
// about four times the document's size), decoded by the host's decoder and,
// for comparison, by nlohmann::json's SAX parser into the same kind of byte
// buffer, and parsed into a JSON value tree by nlohmann::json.
//   decode_bench [megabytes...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "shell/args.h"

namespace {

// Processor time of this thread: the machine may be shared, and wall-clock
// time would measure the neighbours.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Resident memory now, from /proc/self/statm.
double rss_mb() {
  long pages_total = 0;
  long pages_resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(pages_resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1 << 20);
}

// Builds the argument object for a document of `mb` megabytes of random bytes.
std::string make_json(int mb, std::string& bytes) {
  const std::size_t n = static_cast<std::size_t>(mb) << 20;
  std::string json = R"({"path":"/tmp/bench.pdf","contents":[)";
  json.reserve(n * 4 + 64);
  std::mt19937_64 random(1);
  bytes.assign(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<char>(random());
    if (i) json.push_back(',');
    json += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return json + "]}";
}

// Runs one measurement in a child process, so that its peak memory is its own:
// prints seconds and how much resident memory the decoded result holds.
template <typename F>
void measure(int mb, F decode) {
  std::fflush(stdout);
  if (fork() == 0) {
    std::string bytes;
    const std::string json = make_json(mb, bytes);
    const double before = rss_mb();
    double seconds = 0;
    double held = 0;
    const double start = cpu_seconds();
    const bool ok = decode(json, bytes, [&] {
      seconds = cpu_seconds() - start;
      held = rss_mb();
    });
    std::printf(ok ? " %9.3f %9.0f %9.1f |" : " failed |", seconds, mb / seconds, held - before);
    std::fflush(stdout);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  wait(&status);
}

// write_file's arguments through nlohmann::json's SAX interface: `path` into a
// string, `contents` straight into a byte buffer, everything else skipped.
class ArgsSax final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::string path;
  velloria::ByteBuffer contents;

  explicit ArgsSax(std::size_t text_size) { contents.reserve(text_size / 2 + 1); }

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return !in_contents() && scalar(); }
  bool number_float(number_float_t, const string_t&) override { return !in_contents() && scalar(); }
  bool number_unsigned(number_unsigned_t value) override {
    if (!in_contents()) return scalar();
    if (value > 255) return false;
    contents.data()[contents.size()] = static_cast<char>(value);
    contents.set_size(contents.size() + 1);
    return true;
  }
  bool string(string_t& value) override {
    if (depth_ == 1 && key_ == "path") path = std::move(value);
    return !in_contents();
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t& value) override {
    if (depth_ == 1) key_ = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (depth_ == 1 && key_ == "contents") contents.clear();
    return !in_contents() && open();
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool in_contents() const { return depth_ == 2 && key_ == "contents"; }
  bool scalar() { return !in_contents(); }
  bool open() {
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    if (depth_ == 1) key_.clear();
    return true;
  }

  int depth_ = 0;
  std::string key_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1, 10, 50};
  std::printf("write_file's argument decoding (processor seconds; memory the result holds)\n");
  std::printf("%7s %8s | %9s %9s %9s | %9s %9s %9s | %9s %9s %9s |\n", "doc MB", "JSON MB",
              "decode s", "doc MB/s", "held MB", "SAX s", "doc MB/s", "held MB", "tree s",
              "doc MB/s", "held MB");
  for (const int mb : sizes) {
    std::printf("%7d %8.1f |", mb, mb * 3.57);  // random bytes: 3.57 characters each
    measure(mb, [](const std::string& json, const std::string& bytes, auto done) {
      velloria::WriteFileArgs args;
      const bool ok = !velloria::decode_write_file_args(json, args);
      done();
      return ok && args.contents.view() == bytes;
    });
    measure(mb, [](const std::string& json, const std::string& bytes, auto done) {
      ArgsSax sax(json.size());
      const bool ok = nlohmann::json::sax_parse(json, &sax);
      done();
      return ok && sax.path == "/tmp/bench.pdf" && sax.contents.view() == bytes;
    });
    // The value tree of a general JSON parser, for comparison, where it fits.
    if (mb <= 10) {
      measure(mb, [](const std::string& json, const std::string& bytes, auto done) {
        const auto tree = nlohmann::json::parse(json);
        done();
        return tree["contents"].size() == bytes.size();
      });
    } else {
      std::printf(" %9s %9s %9s |", "-", "-", "-");
    }
    std::printf("\n");
  }

  // The host's whole share of a write_file call: decoding, then writing with
  // the temporary file, flush to disk and rename (wall-clock time).
  std::printf("\nwrite_file in the host: decode + write + fsync + rename (wall-clock seconds)\n");
  char folder[] = "/tmp/velloria-decode-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string target = std::string(folder) + "/out.pdf";
  for (const int mb : sizes) {
    std::string bytes;
    const std::string json = make_json(mb, bytes);
    const auto start = std::chrono::steady_clock::now();
    velloria::WriteFileArgs args;
    const bool decoded = !velloria::decode_write_file_args(json, args);
    const auto decoded_at = std::chrono::steady_clock::now();
    const bool written = decoded && !velloria::write_file(target, args.contents.view());
    const auto end = std::chrono::steady_clock::now();
    const auto secs = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    std::printf("%7d MB: %s decode %.3f s, write %.3f s, total %.3f s (%.0f MB/s of document)\n",
                mb, written ? "ok" : "FAILED", secs(start, decoded_at), secs(decoded_at, end),
                secs(start, end), mb / secs(start, end));
  }
  std::remove(target.c_str());
  rmdir(folder);
  return 0;
}
