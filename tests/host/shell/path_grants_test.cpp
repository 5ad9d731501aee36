// The files the page may touch: which paths a grant covers once links, "." and
// ".." are resolved, and that the file commands refuse every other path before
// the file system is touched.
#include "shell/path_grants.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "arrivals/hand_over.h"
#include "files/file_test_support.h"

namespace velloria {
namespace {

using testing::dispatch;
using testing::entries;
using testing::json_error;
using testing::json_string;
using testing::put;
using testing::ScratchDir;
using testing::slurp;

// kEither: a file shown (in the file manager), which was chosen for either use.
enum class Access { kRead, kWrite, kEither };

void grant(shell::PathGrants& grants, Access access, const std::string& path) {
  access == Access::kRead ? grants.allow_read(path) : grants.allow_write(path);
}

std::optional<std::string> check(const shell::PathGrants& grants, Access access,
                                 const std::string& path) {
  switch (access) {
    case Access::kRead:
      return grants.check_read(path);
    case Access::kWrite:
      return grants.check_write(path);
    case Access::kEither:
      break;
  }
  return grants.check_chosen(path);
}

void link(const std::string& target, const std::string& path) {
  ::unlink(path.c_str());
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// A folder holding:
//   granted.pdf, other.pdf    files
//   docs/inside.pdf           a folder with a file
//   docs/escape -> ../other.pdf
//   to-granted -> granted.pdf a link into a file
//   alias -> <the folder>     a link to the folder itself, absolute
//   out/                      where save targets go
//   out/dangling -> made.pdf  a link to a file not made yet
class GrantTree {
 public:
  GrantTree() {
    put(dir_ / "granted.pdf", "granted");
    put(dir_ / "other.pdf", "other");
    ::mkdir((dir_ / "docs").c_str(), 0700);
    ::mkdir((dir_ / "out").c_str(), 0700);
    put(dir_ / "docs/inside.pdf", "inside");
    link("../other.pdf", dir_ / "docs/escape");
    link("granted.pdf", dir_ / "to-granted");
    link(dir_.path(), dir_ / "alias");
    link("made.pdf", dir_ / "out/dangling");
  }
  std::string operator/(const std::string& name) const { return dir_ / name; }

 private:
  ScratchDir dir_;
};

struct GrantCase {
  const char* label;
  Access granted;
  std::string grant_path;  // inside the tree
  Access asked;
  std::string ask_path;
  bool allowed;
  // Run between the grant and the check: the file system changing meanwhile.
  std::function<void(const GrantTree&)> meanwhile = nullptr;
};

void PrintTo(const GrantCase& c, std::ostream* os) { *os << c.label; }

class GrantTest : public ::testing::TestWithParam<GrantCase> {};

TEST_P(GrantTest, CoversTheChosenFileWhereverItIsNamedFrom) {
  const GrantCase& c = GetParam();
  GrantTree tree;
  shell::PathGrants grants;
  grant(grants, c.granted, tree / c.grant_path);
  if (c.meanwhile) c.meanwhile(tree);
  const std::string asked = tree / c.ask_path;
  if (c.allowed) {
    EXPECT_EQ(check(grants, c.asked, asked), std::nullopt);
  } else {
    EXPECT_EQ(check(grants, c.asked, asked), "Path not allowed: " + asked);
  }
}

constexpr Access kRead = Access::kRead;
constexpr Access kWrite = Access::kWrite;
constexpr Access kEither = Access::kEither;

INSTANTIATE_TEST_SUITE_P(
    Paths, GrantTest,
    ::testing::Values(
        GrantCase{"granted", kRead, "granted.pdf", kRead, "granted.pdf", true},
        GrantCase{"not_granted", kRead, "granted.pdf", kRead, "other.pdf", false},
        GrantCase{"spelled_with_dots", kRead, "granted.pdf", kRead, "docs/.././granted.pdf", true},
        GrantCase{"link_into_the_granted_file", kRead, "granted.pdf", kRead, "to-granted", true},
        GrantCase{"through_a_linked_folder", kRead, "granted.pdf", kRead, "alias/granted.pdf",
                  true},
        GrantCase{"granted_link_covers_its_file", kRead, "to-granted", kRead, "granted.pdf", true},
        // The grant stays with the file the link named when it was granted.
        GrantCase{"granted_link_pointed_elsewhere", kRead, "to-granted", kRead, "to-granted", false,
                  [](const GrantTree& tree) { link("other.pdf", tree / "to-granted"); }},
        GrantCase{"granted_link_pointed_elsewhere_still_covers_the_file", kRead, "to-granted",
                  kRead, "granted.pdf", true,
                  [](const GrantTree& tree) { link("other.pdf", tree / "to-granted"); }},
        GrantCase{"granted_file_replaced_by_a_link_out", kRead, "granted.pdf", kRead, "granted.pdf",
                  false, [](const GrantTree& tree) { link("other.pdf", tree / "granted.pdf"); }},
        GrantCase{"a_folder_is_only_the_folder", kRead, "docs", kRead, "docs", true},
        GrantCase{"a_folder_covers_no_file_in_it", kRead, "docs", kRead, "docs/inside.pdf", false},
        GrantCase{"a_link_out_of_a_granted_folder", kRead, "docs", kRead, "docs/escape", false},
        GrantCase{"a_missing_folder_before_dots", kRead, "granted.pdf", kRead,
                  "nowhere/../granted.pdf", false},
        GrantCase{"a_file_as_a_folder_before_dots", kRead, "granted.pdf", kRead,
                  "other.pdf/../granted.pdf", false},
        GrantCase{"read_grant_used_to_write", kRead, "granted.pdf", kWrite, "granted.pdf", false},
        GrantCase{"write_grant_used_to_read", kWrite, "out/new.pdf", kRead, "out/new.pdf", false},
        GrantCase{"save_target_not_yet_there", kWrite, "out/new.pdf", kWrite, "out/new.pdf", true},
        GrantCase{"save_target_once_written", kWrite, "out/new.pdf", kWrite, "out/new.pdf", true,
                  [](const GrantTree& tree) { put(tree / "out/new.pdf", "saved"); }},
        GrantCase{"save_target_through_a_linked_folder", kWrite, "alias/out/new.pdf", kWrite,
                  "out/new.pdf", true},
        GrantCase{"save_target_next_door", kWrite, "out/new.pdf", kWrite, "out/new2.pdf", false},
        GrantCase{"save_target_replaced_by_a_link_out", kWrite, "out/new.pdf", kWrite,
                  "out/new.pdf", false,
                  [](const GrantTree& tree) { link("../other.pdf", tree / "out/new.pdf"); }},
        GrantCase{"save_target_a_link_to_a_missing_file", kWrite, "out/dangling", kWrite,
                  "out/made.pdf", true},
        GrantCase{"shown_when_chosen_to_open", kRead, "granted.pdf", kEither, "to-granted", true},
        GrantCase{"shown_when_chosen_to_save", kWrite, "out/new.pdf", kEither, "out/new.pdf", true},
        GrantCase{"not_shown_when_not_chosen", kRead, "granted.pdf", kEither, "other.pdf", false}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(ResolvePath, NamesWhereTheFileReallyIs) {
  ScratchDir dir;
  const std::string real = shell::resolve_path(dir.path());
  ASSERT_EQ(real.front(), '/');
  char* before = ::getcwd(nullptr, 0);
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  EXPECT_EQ(shell::resolve_path("some/new.pdf"), real + "/some/new.pdf");
  ASSERT_EQ(::mkdir("a", 0700), 0);
  EXPECT_EQ(shell::resolve_path("./a/../b.pdf"), real + "/b.pdf");
  // Past a missing folder the system fails the path, ".." or not.
  EXPECT_EQ(shell::resolve_path("gone/../b.pdf"), real + "/gone/../b.pdf");
  EXPECT_EQ(::chdir(before), 0);
  std::free(before);
  EXPECT_EQ(shell::resolve_path("/../.."), "/");
  // Two links naming each other end in the folder, where opening fails too.
  link("y", dir / "x");
  link("x", dir / "y");
  EXPECT_EQ(shell::resolve_path(dir / "x").rfind(real + "/", 0), 0u);
  EXPECT_EQ(shell::resolve_path(""), "");
  EXPECT_EQ(shell::resolve_path(std::string("/tmp/a\0b", 8)), "");
}

TEST(PathGrants, NamesNoFileForAnEmptyPath) {
  shell::PathGrants grants;
  grants.allow_read("");
  grants.allow_write("");
  EXPECT_EQ(grants.check_read(""), "Path not allowed: ");
  EXPECT_EQ(grants.check_write(""), "Path not allowed: ");
}

TEST(PathGrants, HandOverGrantsEveryFileToReadOnly) {
  ScratchDir dir;
  shell::PathGrants grants;
  HandOverDesk desk([](const std::string&) {}, grants);
  desk.offer({dir / "first.pdf", dir / "second.pdf"});
  EXPECT_EQ(grants.check_read(dir / "first.pdf"), std::nullopt);
  EXPECT_EQ(grants.check_read(dir / "second.pdf"), std::nullopt);
  EXPECT_NE(grants.check_write(dir / "first.pdf"), std::nullopt);
  EXPECT_NE(grants.check_read(dir / "third.pdf"), std::nullopt);
}

// The commands over the grants: a refusal comes before the file is opened,
// and leaves every file and folder as it was.
class GrantedCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    put(dir_ / "chosen.pdf", "chosen bytes");
    put(dir_ / "bashrc", "the user's shell settings");
    grants_.allow_read(dir_ / "chosen.pdf");
    grants_.allow_write(dir_ / "saved.pdf");
  }
  testing::Outcome read(const std::string& path) {
    return dispatch("read_file", R"({"path":)" + json_string(path) + "}", grants_);
  }
  testing::Outcome write(const std::string& path) {
    return dispatch("write_file", R"({"path":)" + json_string(path) + R"(,"contents":[79,75]})",
                    grants_);
  }
  void expect_refused(const testing::Outcome& outcome, const std::string& path) {
    EXPECT_EQ(outcome.answers, 1);
    EXPECT_FALSE(outcome.reply.ok);
    EXPECT_EQ(outcome.reply.body, json_error("Path not allowed: " + path));
  }
  ScratchDir dir_;
  shell::PathGrants grants_;
};

TEST_F(GrantedCommands, ReadOnlyWhatWasGranted) {
  const auto chosen = read(dir_ / "chosen.pdf");
  EXPECT_TRUE(chosen.reply.ok);
  EXPECT_EQ(chosen.reply.body, "chosen bytes");
  expect_refused(read(dir_ / "bashrc"), dir_ / "bashrc");
  expect_refused(read("/etc/passwd"), "/etc/passwd");
  // A named pipe nobody writes to would block an open: refused before that.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  expect_refused(read(dir_ / "fifo"), dir_ / "fifo");
  // The saved file was the user's choice to write, not to read back.
  ASSERT_TRUE(write(dir_ / "saved.pdf").reply.ok);
  expect_refused(read(dir_ / "saved.pdf"), dir_ / "saved.pdf");
}

TEST_F(GrantedCommands, WriteOnlyWhatWasGrantedAndTouchNothingElse) {
  const auto before = entries(dir_.path());
  expect_refused(write(dir_ / "bashrc"), dir_ / "bashrc");
  expect_refused(write(dir_ / "new.pdf"), dir_ / "new.pdf");
  expect_refused(write(dir_ / "chosen.pdf"), dir_ / "chosen.pdf");  // granted to read only
  EXPECT_EQ(slurp(dir_ / "bashrc"), "the user's shell settings");
  EXPECT_EQ(slurp(dir_ / "chosen.pdf"), "chosen bytes");
  EXPECT_EQ(entries(dir_.path()), before);  // no file made, not even a temporary one

  // The granted save target turned into a link to another file: refused, and
  // the file it points to is left alone.
  link(dir_ / "bashrc", dir_ / "saved.pdf");
  expect_refused(write(dir_ / "saved.pdf"), dir_ / "saved.pdf");
  EXPECT_EQ(slurp(dir_ / "bashrc"), "the user's shell settings");

  ::unlink((dir_ / "saved.pdf").c_str());
  const auto saved = write(dir_ / "saved.pdf");
  EXPECT_TRUE(saved.reply.ok) << saved.reply.body;
  EXPECT_EQ(slurp(dir_ / "saved.pdf"), "OK");
}

}  // namespace
}  // namespace velloria
