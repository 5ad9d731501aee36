// read_file and write_file against a real file system: regular files, the odd
// kinds of file a path can name, unusual paths, and writes that go wrong.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "file_test_support.h"
#include "files/file_io.h"

namespace velloria {
namespace {

using testing::entries;
using testing::in_child;
using testing::put;
using testing::ScratchDir;
using testing::slurp;

// Each expected error is the system message followed by "(os error N)" with the errno value; tests
// compare whole strings.
const std::string kNotFound = "No such file or directory (os error 2)";
const std::string kIsDir = "Is a directory (os error 21)";
const std::string kNotDir = "Not a directory (os error 20)";
const std::string kDenied = "Permission denied (os error 13)";
const std::string kTooLong = "File name too long (os error 36)";
// 304 characters, longer than the 255-character name that longest_name_still_fits shows is
// accepted.
const std::string kLongName = std::string(300, 'n') + ".pdf";

// Flattens the result variant into one string, "error: " and the text or "bytes: " and the
// contents, so one EXPECT_EQ covers both the kind of outcome and its content.
std::string read_result(const std::string& path) {
  auto result = read_file(path);
  if (auto* error = std::get_if<FileError>(&result)) return "error: " + error->text;
  return "bytes: " + std::get<std::string>(result);
}

std::string write_result(const std::string& path, const std::string& bytes) {
  const auto error = write_file(path, bytes);
  // An empty result from write_file means success and becomes "ok".
  return error ? "error: " + error->text : "ok";
}

// lstat, so a link reports its own mode; masking with 07777 keeps permission, setuid, setgid and
// sticky bits and drops the file-type bits. The lstat result is ignored: on failure `st` stays
// zeroed and the mode reads as 0.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Checks the exact format the expected texts above rely on.
TEST(OsErrorText, IsTheSystemMessageAndTheCode) {
  EXPECT_EQ(os_error_text(ENOENT), kNotFound);
  EXPECT_EQ(os_error_text(EISDIR), kIsDir);
}

// Each case prepares a folder and names the path to read and the outcome.
struct ReadCase {
  const char* label;
  // Builds its fixture inside the given folder and returns the path to read.
  std::function<std::string(const ScratchDir&)> prepare;  // returns the path to read
  std::string expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class ReadFileTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFileTest, Reads) {
  ScratchDir dir;
  // The path comes from the row's own preparation, run fresh for each case.
  const std::string path = GetParam().prepare(dir);
  // Every outcome comes at once: no kind of file may keep the window waiting.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_result(path), GetParam().expected);
  // A read that blocked would surface here as a run longer than 5 seconds instead of a hang.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFileTest,
    ::testing::Values(
        ReadCase{"empty_file", [](auto& d) { return put(d / "e", ""), d / "e"; }, "bytes: "},
        ReadCase{"binary_file",
                 [](auto& d) { return put(d / "b", std::string("\0\1\xFF", 3)), d / "b"; },
                 std::string("bytes: \0\1\xFF", 10)},
        ReadCase{"missing", [](auto& d) { return d / "missing.pdf"; }, "error: " + kNotFound},
        ReadCase{"directory", [](auto& d) { return d.path(); }, "error: " + kIsDir},
        ReadCase{"character_device", [](auto&) { return std::string("/dev/null"); },
                 "error: Not a regular file: /dev/null is a character device"},
        ReadCase{"spaces_and_non_ascii",
                 [](auto& d) {
                   // A space, parentheses and multi-byte UTF-8 sequences must pass through to the
                   // file system unchanged.
                   const auto p = d / "r\xC3\xA9sum\xC3\xA9 \xE6\x96\x87 (1).pdf";
                   return put(p, "x"), p;
                 },
                 "bytes: x"},
        ReadCase{"dot_dot_segments",
                 [](auto& d) {
                   ::mkdir((d / "sub").c_str(), 0700);
                   // "sub" exists, so the lookup of "sub/../f" reaches f.
                   return put(d / "f", "up"), d / "sub/../f";
                 },
                 "bytes: up"},
        ReadCase{"dot_dot_through_missing_folder",
                 [](auto& d) { return put(d / "f", "up"), d / "nope/../f"; },
                 "error: " + kNotFound},
        ReadCase{"file_as_folder", [](auto& d) { return put(d / "f", "x"), d / "f/inner"; },
                 "error: " + kNotDir},
        ReadCase{"name_too_long", [](auto& d) { return d / kLongName; }, "error: " + kTooLong},
        ReadCase{"symbolic_link",
                 [](auto& d) {
                   put(d / "target", "via link");
                   // The link's target is relative, so it resolves against the link's own folder;
                   // reads follow the link.
                   return ::symlink("target", (d / "link").c_str()), d / "link";
                 },
                 "bytes: via link"}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(ReadFile, NamedPipeIsRefusedByName) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Like a character device, a named pipe is refused by kind, and the message carries the full
  // path.
  EXPECT_EQ(read_result(dir / "fifo"),
            "error: Not a regular file: " + dir / "fifo" + " is a named pipe");
}

TEST(ReadFile, UnreadableFileGivesTheSystemText) {
  ScratchDir dir;
  ::chmod(dir.path().c_str(), 0755);
  put(dir / "secret", "x");
  ::chmod((dir / "secret").c_str(), 0);
  // The read runs in a child that first becomes the nobody user; in_child prefixes a successful
  // body's text with "ok:" and reports "skip:" when dropping privileges fails.
  const auto text = in_child(testing::drop_privileges, [&] { return read_result(dir / "secret"); });
  ASSERT_TRUE(text);
  if (*text == "skip:") GTEST_SKIP() << "cannot become an ordinary user";
  EXPECT_EQ(*text, "ok:error: " + kDenied);
}

#if defined(__SANITIZE_ADDRESS__)
// Set under either the GCC macro or clang's __has_feature check, so the test below is left out of
// address-sanitizer builds.
#define VELLORIA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLORIA_ASAN 1
#endif
#endif

#ifndef VELLORIA_ASAN
// A file whose size cannot be reserved: a sparse 8 GiB file read under an
// address-space limit (the sanitizers' shadow memory rules the limit out there).
TEST(ReadFile, ReportsOutOfMemoryWhenTheBufferCannotBeHad) {
  ScratchDir dir;
  {
    testing::put(dir / "huge", "");
    // Extending an empty file with truncate makes it sparse: its size is 8 GiB but it needs almost
    // no disk.
    ASSERT_EQ(::truncate((dir / "huge").c_str(), off_t{8} << 30), 0);
  }
  const auto text = in_child(
      [] {
        // A 2 GiB address-space cap, a quarter of the file size, so a buffer for the whole file
        // cannot be had; it is set only in the child, leaving the test process unaffected.
        const rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
        return ::setrlimit(RLIMIT_AS, &limit) == 0;
      },
      [&] { return read_result(dir / "huge"); });
  ASSERT_TRUE(text);
  // The failed allocation becomes an ordinary error text instead of ending the process.
  EXPECT_EQ(*text, "ok:error: out of memory");
}
#endif

struct WriteCase {
  const char* label;
  // Prepares the folder; returns the path to write.
  std::function<std::string(const ScratchDir&)> prepare;
  std::string bytes;
  // "ok" or "error: " and the text, as write_result produces.
  std::string expected;  // "ok" or "error: " and the text
  // Checks afterwards: the folder's entries, and the bytes at a path.
  std::vector<std::string> entries_after;
  // Left empty, the content check after the write is skipped.
  std::string check_path = {};
  std::string check_bytes = {};
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.label; }

class WriteFileTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFileTest, Writes) {
  const WriteCase& c = GetParam();
  ScratchDir dir;
  // Each case starts from a fresh folder prepared by its row.
  const std::string path = c.prepare(dir);
  EXPECT_EQ(write_result(path, c.bytes), c.expected);
  // Never a temporary file left behind, whatever happened.
  EXPECT_EQ(entries(dir.path()), c.entries_after);
  if (!c.check_path.empty()) {
    EXPECT_EQ(slurp(dir / c.check_path), c.check_bytes);
  }
}

const std::string kOld = "old contents that must survive";

// Row fields in order: label, prepare, bytes, expected result, folder entries afterwards, then an
// optional path and the bytes it must hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFileTest,
    ::testing::Values(
        WriteCase{"creates",
                  [](auto& d) { return d / "new.pdf"; },
                  "%PDF",
                  "ok",
                  {"new.pdf"},
                  "new.pdf",
                  "%PDF"},
        WriteCase{"replaces",
                  [](auto& d) { return put(d / "f", kOld), d / "f"; },
                  "new",
                  "ok",
                  {"f"},
                  "f",
                  "new"},
        WriteCase{"empty_list_creates", [](auto& d) { return d / "e"; }, "", "ok", {"e"}, "e", ""},
        WriteCase{"empty_list_truncates",
                  [](auto& d) { return put(d / "e", kOld), d / "e"; },
                  "",
                  "ok",
                  {"e"},
                  "e",
                  ""},
        WriteCase{"missing_folder",
                  [](auto& d) { return d / "no/such/folder/f.pdf"; },
                  "x",
                  "error: " + kNotFound,
                  {}},
        WriteCase{"destination_is_a_folder",
                  [](auto& d) {
                    ::mkdir((d / "sub").c_str(), 0700);
                    // A file inside the folder proves that a refused write did not empty or
                    // replace the folder.
                    put(d / "sub/keep", kOld);
                    // Writing to the folder's own path must fail with EISDIR.
                    return d / "sub";
                  },
                  "x",
                  "error: " + kIsDir,
                  {"sub"},
                  "sub/keep",
                  kOld},
        WriteCase{"file_as_folder",
                  [](auto& d) { return put(d / "f", kOld), d / "f/x"; },
                  "x",
                  "error: " + kNotDir,
                  {"f"},
                  "f",
                  kOld},
        WriteCase{
            "name_too_long", [](auto& d) { return d / kLongName; }, "x", "error: " + kTooLong, {}},
        WriteCase{
            "longest_name_still_fits",
            [](auto& d) { return put(d / std::string(255, 'n'), kOld), d / std::string(255, 'n'); },
            "x",
            "ok",
            {std::string(255, 'n')},
            std::string(255, 'n'),
            "x"},
        WriteCase{"spaces_and_non_ascii",
                  [](auto& d) { return d / "\xC3\xA9t\xC3\xA9 \xE6\x96\x87-completed.pdf"; },
                  "y",
                  "ok",
                  {"\xC3\xA9t\xC3\xA9 \xE6\x96\x87-completed.pdf"},
                  "\xC3\xA9t\xC3\xA9 \xE6\x96\x87-completed.pdf",
                  "y"},
        WriteCase{"dot_dot_segments",
                  [](auto& d) {
                    ::mkdir((d / "sub").c_str(), 0700);
                    // "sub" exists, so the write lands at up.pdf beside it in the top folder.
                    return d / "sub/../up.pdf";
                  },
                  "z",
                  "ok",
                  {"sub", "up.pdf"},
                  "up.pdf",
                  "z"},
        WriteCase{"symbolic_link_written_through",
                  [](auto& d) {
                    put(d / "target", kOld);
                    // Writing through the link changes the target's bytes; the link itself is
                    // checked in SymbolicLinkStaysALink.
                    return ::symlink("target", (d / "link").c_str()), d / "link";
                  },
                  "through",
                  "ok",
                  {"link", "target"},
                  "target",
                  "through"},
        WriteCase{"chain_of_links_into_a_folder",
                  [](auto& d) {
                    ::mkdir((d / "real").c_str(), 0700);
                    // "one" is a relative link to real/t.
                    put(d / "real/t", kOld);
                    ::symlink("real/t", (d / "one").c_str());
                    // "two" is an absolute link to "one", so writing "two" resolves two links
                    // before reaching real/t.
                    return ::symlink(((d / "one")).c_str(), (d / "two").c_str()), d / "two";
                  },
                  "chain",
                  "ok",
                  {"one", "real", "two"},
                  "real/t",
                  "chain"},
        WriteCase{"dangling_link_creates_its_target",
                  [](auto& d) { return ::symlink("later", (d / "link").c_str()), d / "link"; },
                  "made",
                  "ok",
                  {"later", "link"},
                  "later",
                  "made"},
        WriteCase{"link_loop",
                  [](auto& d) {
                    ::symlink("b", (d / "a").c_str());
                    // "a" and "b" point at each other, so resolving never ends: the write fails
                    // with ELOOP and creates nothing beyond the two links.
                    return ::symlink("a", (d / "b").c_str()), d / "a";
                  },
                  "x",
                  "error: Too many levels of symbolic links (os error 40)",
                  {"a", "b"}}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(WriteFile, NamedPipeIsRefusedWithoutBlocking) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(write_result(dir / "fifo", "x"),
            "error: Not a regular file: " + dir / "fifo" + " is a named pipe");
  // The refused pipe is neither replaced nor joined by a temporary file.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"fifo"});
}

TEST(WriteFile, SymbolicLinkStaysALink) {
  ScratchDir dir;
  put(dir / "target", kOld);
  ASSERT_EQ(::symlink("target", (dir / "link").c_str()), 0);
  ASSERT_EQ(write_result(dir / "link", "new"), "ok");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
  // lstat sees the path itself: renaming a new file over the path would have turned the link into
  // a regular file.
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(WriteFile, NewFileGetsTheUsualModeAndReplacedFileKeepsItsBits) {
  ScratchDir dir;
  // With umask 022, a new file is expected at 0644, which is 0666 with group and other write bits
  // cleared.
  const mode_t saved = ::umask(022);
  EXPECT_EQ(write_result(dir / "new", "x"), "ok");
  EXPECT_EQ(mode_of(dir / "new"), 0644u);
  // Existing modes must survive a write unchanged, including 02755 with its setgid bit.
  for (const mode_t bits : {0600u, 0640u, 0755u, 0444u, 02755u}) {
    put(dir / "kept", kOld);
    ASSERT_EQ(::chmod((dir / "kept").c_str(), bits), 0);
    // A read-only file is still one a plain write may not open, unless root.
    if ((bits & 0200) == 0 && ::geteuid() != 0) continue;
    EXPECT_EQ(write_result(dir / "kept", "y"), "ok") << std::oct << bits;
    EXPECT_EQ(mode_of(dir / "kept"), bits) << std::oct << bits;
    EXPECT_EQ(slurp(dir / "kept"), "y");
  }
  ::umask(saved);
}

TEST(WriteFile, ReplacedFileKeepsItsOwnerWhenRunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  ScratchDir dir;
  put(dir / "theirs", kOld);
  // 65534 is the user and group drop_privileges switches to, so the file belongs to someone other
  // than the test process.
  ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
  ASSERT_EQ(write_result(dir / "theirs", "new"), "ok");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "theirs").c_str(), &st), 0);
  // A replaced file keeps both its owner and its group.
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

// A write that fails half-way (the file-size limit stops it after 64 KiB)
// leaves the old file byte for byte and no temporary file.
TEST(WriteFile, FailureHalfWayKeepsTheOldFile) {
  ScratchDir dir;
  put(dir / "doc.pdf", kOld);
  const std::string big(1 << 20, 'N');
  const auto text = in_child(
      [] {
        ::signal(SIGXFSZ, SIG_IGN);
        // 65,536 bytes, one sixteenth of the 1 MiB payload, so the write is stopped part of the
        // way through.
        const rlimit limit{64 * 1024, 64 * 1024};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
      },
      [&] { return write_result(dir / "doc.pdf", big); });
  ASSERT_TRUE(text);
  // The failure is reported as the system's text rather than as a partial success.
  EXPECT_EQ(*text, "ok:error: File too large (os error 27)");
  EXPECT_EQ(slurp(dir / "doc.pdf"), kOld);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"doc.pdf"});
}

// Permission cases run as an ordinary user in a child: root passes every check.
std::string as_ordinary_user(const std::function<std::string()>& body) {
  // A child that did not exit normally becomes "child failed", "skip:" becomes "skip", and
  // otherwise the three-character "ok:" prefix is stripped.
  const auto text = in_child(testing::drop_privileges, body);
  if (!text) return "child failed";
  if (*text == "skip:") return "skip";
  return text->substr(3);
}

TEST(WriteFile, WritableFileInAClosedFolderIsWrittenInPlace) {
  ScratchDir dir;
  ::mkdir((dir / "closed").c_str(), 0755);
  put(dir / "closed/doc.pdf", kOld);
  ::chmod((dir / "closed/doc.pdf").c_str(), 0666);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((dir / "closed").c_str(), 0555);
  const auto text = as_ordinary_user([&] { return write_result(dir / "closed/doc.pdf", "new"); });
  if (text == "skip") GTEST_SKIP() << "cannot become an ordinary user";
  EXPECT_EQ(text, "ok");
  EXPECT_EQ(slurp(dir / "closed/doc.pdf"), "new");
  // Written in place, the file keeps its mode, and entries shows nothing was added to the folder.
  EXPECT_EQ(mode_of(dir / "closed/doc.pdf"), 0666u);
  EXPECT_EQ(entries(dir / "closed"), std::vector<std::string>{"doc.pdf"});
}

// Another user's writable file in a sticky folder (like /tmp) may be written
// but not replaced: it is written in place and stays theirs.
TEST(WriteFile, OthersFileInAStickyFolderIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up another user's file";
  ScratchDir dir;
  ::chmod(dir.path().c_str(), 0755);
  ::mkdir((dir / "sticky").c_str(), 0777);
  ::chmod((dir / "sticky").c_str(), 01777);
  put(dir / "sticky/shared.pdf", kOld);
  ::chmod((dir / "sticky/shared.pdf").c_str(), 0666);
  const auto text =
      as_ordinary_user([&] { return write_result(dir / "sticky/shared.pdf", "new"); });
  if (text == "skip") GTEST_SKIP() << "cannot become an ordinary user";
  EXPECT_EQ(text, "ok");
  EXPECT_EQ(slurp(dir / "sticky/shared.pdf"), "new");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "sticky/shared.pdf").c_str(), &st), 0);
  // The file was made by root and still belongs to uid 0 after the unprivileged write.
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(entries(dir / "sticky"), std::vector<std::string>{"shared.pdf"});
}

TEST(WriteFile, PermissionsAreHonoured) {
  ScratchDir dir;
  ::chmod(dir.path().c_str(), 0755);
  ::mkdir((dir / "closed").c_str(), 0555);
  ::mkdir((dir / "open").c_str(), 0777);
  put(dir / "open/readonly.pdf", kOld);
  ::chmod((dir / "open/readonly.pdf").c_str(), 0444);
  const auto text = as_ordinary_user([&] {
    // Both writes run in one child, their results joined by "|", so one privilege drop covers
    // both.
    return write_result(dir / "closed/new.pdf", "x") + "|" +
           write_result(dir / "open/readonly.pdf", "x");
  });
  if (text == "skip") GTEST_SKIP() << "cannot become an ordinary user";
  // A new file in a 0555 folder and a 0444 file in an open folder are both refused with EACCES.
  EXPECT_EQ(text, "error: " + kDenied + "|error: " + kDenied);
  // The closed folder stays empty and the read-only file keeps its old bytes with nothing added
  // beside it.
  EXPECT_EQ(entries(dir / "closed"), std::vector<std::string>{});
  EXPECT_EQ(slurp(dir / "open/readonly.pdf"), kOld);
  EXPECT_EQ(entries(dir / "open"), std::vector<std::string>{"readonly.pdf"});
}

}  // namespace
}  // namespace velloria
