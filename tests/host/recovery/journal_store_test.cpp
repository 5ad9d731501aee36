// The recovery journals on disk: where they go, who may read them, who holds
// them, and that nothing a user typed is ever deleted by accident.
#include "recovery/journal_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/file_test_support.h"
#include "recovery/commands.h"
#include "recovery/sha256.h"
#include "shell/page_restarts.h"
#include "shell/path_grants.h"

namespace velloria {
namespace {

using testing::entries;
using testing::exists;
using testing::ScratchDir;
using testing::slurp;

const std::string kKey(64, 'a');

JournalSource source_at(const std::string& path) { return {path, 1234, std::string(64, 'f')}; }

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the first block.
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256_hex(std::string(1000, 'a')),
            "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

TEST(StateFolder, FollowsTheBaseDirectoryRules) {
  EXPECT_EQ(default_state_folder("/x/state", "/home/u"), "/x/state/velloria");
  EXPECT_EQ(default_state_folder("relative", "/home/u"), "/home/u/.local/state/velloria");
  EXPECT_EQ(default_state_folder(nullptr, "/home/u"), "/home/u/.local/state/velloria");
  EXPECT_EQ(default_state_folder("", nullptr), "");
}

TEST(JournalStore, WritesPrivateFilesInAPrivateFolderNamedByAHash) {
  ScratchDir scratch;
  // Missing folders on the way are made too, each private.
  const std::string folder = scratch / "state/velloria";
  JournalStore store(folder);
  const std::string path = "/home/u/Tax return 2026.pdf";
  ASSERT_FALSE(store.write(source_at(path), "{\"items\":[]}"));
  ASSERT_FALSE(store.write_picture(path, kKey, "PNG bytes"));
  EXPECT_EQ(mode_of(scratch / "state"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  const std::string stem = sha256_hex(path);
  EXPECT_EQ(entries(folder), (std::vector<std::string>{stem + "." + kKey + ".picture",
                                                       stem + ".journal", stem + ".lock"}));
  for (const std::string& name : entries(folder)) EXPECT_EQ(mode_of(folder + "/" + name), 0600u);
  // The path shows only inside the file, which only the user may read.
  const std::string text = slurp(folder + "/" + stem + ".journal");
  std::string reason;
  auto read = parse_journal_file(text, reason);
  ASSERT_TRUE(read) << reason;
  EXPECT_EQ(read->source.path, path);
  EXPECT_EQ(read->source.size, 1234);
  EXPECT_EQ(read->body, "{\"items\":[]}");
}

TEST(JournalStore, AnExistingFolderOfOthersIsMadePrivate) {
  ScratchDir scratch;
  ASSERT_EQ(::mkdir((scratch / "velloria").c_str(), 0755), 0);
  JournalStore store(scratch / "velloria");
  ASSERT_FALSE(store.write(source_at("/a.pdf"), "x"));
  EXPECT_EQ(mode_of(scratch / "velloria"), 0700u);
}

TEST(JournalStore, APictureIsWrittenOnce) {
  ScratchDir scratch;
  JournalStore store(scratch.path());
  ASSERT_FALSE(store.write_picture("/a.pdf", kKey, "first"));
  ASSERT_FALSE(store.write_picture("/a.pdf", kKey, "second"));
  auto bytes = store.read_picture("/a.pdf", kKey);
  ASSERT_TRUE(std::holds_alternative<std::string>(bytes));
  EXPECT_EQ(std::get<std::string>(bytes), "first");
  EXPECT_TRUE(store.write_picture("/a.pdf", "../../etc/passwd", "x"));
}

TEST(JournalStore, ASecondProgramNeitherWritesNorTakesAHeldJournal) {
  ScratchDir scratch;
  JournalStore first(scratch.path());
  JournalStore second(scratch.path());  // flock locks differ per open file, as between programs
  ASSERT_FALSE(first.write(source_at("/a.pdf"), "mine"));
  auto refused = second.write(source_at("/a.pdf"), "theirs");
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->text.find("Another running Velloria"), std::string::npos);
  EXPECT_TRUE(second.remove("/a.pdf"));
  std::vector<SetAside> aside;
  EXPECT_TRUE(second.take_left_behind(aside).empty());
  // The first program ends without removing it (killed): it is left behind.
  first.release("/a.pdf");
  auto left = second.take_left_behind(aside);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].source.path, "/a.pdf");
  EXPECT_EQ(left[0].body, "mine");
  EXPECT_GT(left[0].written_ms, 0);
  // Now the second holds it: a third start does not offer it too.
  JournalStore third(scratch.path());
  EXPECT_TRUE(third.take_left_behind(aside).empty());
  EXPECT_TRUE(aside.empty());
}

TEST(JournalStore, LeftBehindComeNewestFirstAndOwnOnesAreNotAmongThem) {
  ScratchDir scratch;
  {
    JournalStore before(scratch.path());
    ASSERT_FALSE(before.write(source_at("/old.pdf"), "1"));
    ASSERT_FALSE(before.write(source_at("/new.pdf"), "2"));
  }
  const std::string old_file = scratch / (sha256_hex("/old.pdf") + ".journal");
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old_file.c_str(), times, 0), 0);
  JournalStore store(scratch.path());
  ASSERT_FALSE(store.write(source_at("/mine.pdf"), "3"));
  std::vector<SetAside> aside;
  auto left = store.take_left_behind(aside);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].source.path, "/new.pdf");
  EXPECT_EQ(left[1].source.path, "/old.pdf");
  EXPECT_EQ(store.current(), "/mine.pdf");
}

TEST(JournalStore, RemoveTakesTheJournalAndItsPicturesOnly) {
  ScratchDir scratch;
  JournalStore store(scratch.path());
  ASSERT_FALSE(store.write(source_at("/a.pdf"), "a"));
  ASSERT_FALSE(store.write_picture("/a.pdf", kKey, "p"));
  ASSERT_FALSE(store.write(source_at("/b.pdf"), "b"));
  ASSERT_FALSE(store.remove("/a.pdf"));
  EXPECT_EQ(entries(scratch.path()), (std::vector<std::string>{sha256_hex("/b.pdf") + ".journal",
                                                               sha256_hex("/b.pdf") + ".lock"}));
  EXPECT_FALSE(store.remove("/never-written.pdf"));
  JournalStore nowhere(scratch / "missing");
  EXPECT_FALSE(nowhere.remove("/a.pdf"));
}

TEST(JournalStore, ADamagedJournalIsRenamedAsideNotDeleted) {
  ScratchDir scratch;
  const std::string stem = sha256_hex("/a.pdf");
  testing::put(scratch / (stem + ".journal"), "garbage without a header");
  testing::put(scratch / (stem + "." + kKey + ".picture"), "p");
  JournalStore store(scratch.path());
  std::vector<SetAside> aside;
  EXPECT_TRUE(store.take_left_behind(aside).empty());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_NE(aside[0].reason.find("damaged"), std::string::npos);
  EXPECT_EQ(aside[0].file.rfind(stem + ".journal.damaged-", 0), 0u);
  EXPECT_EQ(slurp(scratch / aside[0].file), "garbage without a header");
  // Once aside, it is not offered again.
  aside.clear();
  EXPECT_TRUE(store.take_left_behind(aside).empty());
  EXPECT_TRUE(aside.empty());
}

TEST(JournalStore, SetAsideOnRequestAndBeginKeepWhatWasThere) {
  ScratchDir scratch;
  JournalStore store(scratch.path());
  ASSERT_FALSE(store.write(source_at("/a.pdf"), "unreadable to the page"));
  auto renamed = store.set_aside("/a.pdf");
  ASSERT_TRUE(std::holds_alternative<std::string>(renamed));
  EXPECT_EQ(slurp(scratch / std::get<std::string>(renamed)).find("unreadable to the page") !=
                std::string::npos,
            true);
  EXPECT_TRUE(store.current().empty());
  ASSERT_FALSE(store.write(source_at("/b.pdf"), "kept for later"));
  ASSERT_FALSE(store.begin("/b.pdf"));  // a new session of the same document
  EXPECT_FALSE(exists(scratch / (sha256_hex("/b.pdf") + ".journal")));
  bool kept = false;
  for (const std::string& name : entries(scratch.path()))
    kept = kept || name.rfind(sha256_hex("/b.pdf") + ".journal.replaced-", 0) == 0;
  EXPECT_TRUE(kept);
}

TEST(JournalFile, HeaderRefusals) {
  std::string reason;
  for (const char* bad :
       {"", "{\"format\":\"velloria-journal-file\"}",
        "{\"format\":\"other\",\"path\":\"/a\",\"size\":1,\"sha256\":\"\"}\n",
        "{\"format\":1,\"path\":\"/a\",\"size\":1,\"sha256\":\"\"}\n", "[1]\n",
        "{\"format\":\"velloria-journal-file\",\"path\":\"/a\",\"size\":-1,"
        "\"sha256\":\"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
        "ffff\"}\n"}) {
    EXPECT_FALSE(parse_journal_file(bad, reason)) << bad;
    EXPECT_FALSE(reason.empty());
  }
  auto good = parse_journal_file(journal_header(source_at("/\xff odd name.pdf")) + "body", reason);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->body, "body");
}

// The commands as the page calls them.
struct Host {
  ScratchDir scratch;
  JournalStore store{scratch / "velloria"};
  shell::PathGrants grants;
  std::vector<shell::Command> commands = journal_commands("main", store, grants).commands;

  shell::Reply call(const std::string& name, const std::string& args, std::string body = {}) {
    shell::Reply reply;
    for (shell::Command& command : commands) {
      if (command.name != name) continue;
      shell::Call c;
      c.command = name;
      c.args = args;
      c.body = body;
      c.raw_body = command.raw_body;
      c.from = {"main", "velloria://localhost"};
      c.respond = [&reply](shell::Reply r) { reply = std::move(r); };
      command.run(c);
    }
    return reply;
  }
};

TEST(JournalCommands, StartTellsOfACrashAndTheWorkOfTheDeadPage) {
  Host host;
  shell::clear_page_crashes("main");
  const std::string sha(64, '0');
  auto written =
      host.call("journal_write", R"({"source":"/docs/a.pdf","size":10,"sha256":")" + sha + "\"}",
                "{\"sealed\":false}");
  ASSERT_TRUE(written.ok) << written.body;
  shell::note_page_crash("main");
  auto start = host.call("journal_start", "{}");
  ASSERT_TRUE(start.ok) << start.body;
  const auto answer = nlohmann::json::parse(start.body);
  EXPECT_EQ(answer["crashes"], 1);
  EXPECT_EQ(answer["current"]["source"], "/docs/a.pdf");
  EXPECT_EQ(answer["current"]["body"], "{\"sealed\":false}");
  EXPECT_TRUE(answer["left"].empty());
  // The page may open the document again to put the work back.
  EXPECT_FALSE(host.grants.check_read("/docs/a.pdf"));
  ASSERT_TRUE(host.call("journal_settled", "{}").ok);
  EXPECT_EQ(shell::page_crashes("main"), 0);
  ASSERT_TRUE(host.call("journal_remove", R"({"source":"/docs/a.pdf"})").ok);
  EXPECT_TRUE(nlohmann::json::parse(host.call("journal_start", "{}").body)["current"].is_null());
}

TEST(JournalCommands, RefuseMalformedArguments) {
  Host host;
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
           {"journal_write", R"({"source":"relative.pdf","size":1,"sha256":"x"})"},
           {"journal_write", R"({"source":"/a.pdf","size":-1,"sha256":"x"})"},
           {"journal_remove", R"({})"},
           {"journal_picture_read", R"({"source":"/a.pdf","key":"../x"})"},
           {"journal_begin", "not json"}}) {
    auto reply = host.call(name, args);
    EXPECT_FALSE(reply.ok) << name << " " << args;
  }
}

}  // namespace
}  // namespace velloria
