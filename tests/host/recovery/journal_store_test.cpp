// The recovery journals on disk: where they go, who may read them, who holds
// them, and that nothing a user typed is ever deleted by accident.
#include "recovery/journal_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/content.h"
#include "files/file_test_support.h"
#include "recovery/commands.h"
#include "shell/page_restarts.h"
#include "shell/path_grants.h"

namespace velloria {
namespace {

using testing::entries;
using testing::exists;
using testing::ScratchDir;
using testing::slurp;

// A picture key of 64 hex characters, the length of a SHA-256 hex digest.
const std::string kKey(64, 'a');

// The size 1234 is arbitrary. The hash of 64 lowercase hex characters passes the store's hash
// check, so a write made by path alone is not refused for its source.
JournalSource source_at(const std::string& path) { return {path, 1234, std::string(64, 'f')}; }

// Masking with 07777 drops the file-type bits, leaving only the permissions compared with 0700 or
// 0600. A failed stat is reported with its path.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// An absolute base folder is used with the program folder appended. A relative or null one falls
// back to .local/state under home, and with neither usable the result is empty.
TEST(StateFolder, FollowsTheBaseDirectoryRules) {
  EXPECT_EQ(default_state_folder("/x/state", "/home/u"), "/x/state/velloria");
  EXPECT_EQ(default_state_folder("relative", "/home/u"), "/home/u/.local/state/velloria");
  EXPECT_EQ(default_state_folder(nullptr, "/home/u"), "/home/u/.local/state/velloria");
  EXPECT_EQ(default_state_folder("", nullptr), "");
}

// write and write_picture return nothing on success, so ASSERT_FALSE means they succeeded.
TEST(JournalStore, WritesPrivateFilesInAPrivateFolderNamedByAHash) {
  ScratchDir scratch;
  // Missing folders on the way are made too, each private.
  const std::string folder = scratch / "state/velloria";
  JournalStore store(folder);
  const std::string path = "/home/u/Tax return 2026.pdf";
  ASSERT_FALSE(store.write(source_at(path), "{\"items\":[]}"));
  ASSERT_FALSE(store.write_picture(path, kKey, "PNG bytes"));
  // Each folder created along the way is made 0700, not just the last one.
  EXPECT_EQ(mode_of(scratch / "state"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  const std::string stem = sha256_hex(path);
  // Files are named by the SHA-256 of the document path, so the path never shows in a name. A lock
  // file sits beside the journal.
  EXPECT_EQ(entries(folder), (std::vector<std::string>{stem + "." + kKey + ".picture",
                                                       stem + ".journal", stem + ".lock"}));
  // Every file the store writes is 0600.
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

// An existing folder that others may read is tightened to 0700 by the first write, not only by
// creating it.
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
  // A second picture under the same key is reported as success but leaves the first bytes in
  // place.
  ASSERT_FALSE(store.write_picture("/a.pdf", kKey, "second"));
  auto bytes = store.read_picture("/a.pdf", kKey);
  ASSERT_TRUE(std::holds_alternative<std::string>(bytes));
  EXPECT_EQ(std::get<std::string>(bytes), "first");
  // A key that is not shaped like a digest, here one that would climb out of the folder, is
  // refused.
  EXPECT_TRUE(store.write_picture("/a.pdf", "../../etc/passwd", "x"));
}

TEST(JournalStore, ASecondProgramNeitherWritesNorTakesAHeldJournal) {
  ScratchDir scratch;
  JournalStore first(scratch.path());
  // The two stores on one folder stand in for two programs, since each store opens the lock file
  // itself and so takes its own lock.
  JournalStore second(scratch.path());  // flock locks differ per open file, as between programs
  ASSERT_FALSE(first.write(source_at("/a.pdf"), "mine"));
  auto refused = second.write(source_at("/a.pdf"), "theirs");
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->text.find("Another running Velloria"), std::string::npos);
  // remove by the program that does not hold the journal is refused as well.
  EXPECT_TRUE(second.remove("/a.pdf"));
  std::vector<SetAside> aside;
  // A journal another live program still holds is not left behind, so nothing is offered and
  // nothing is set aside.
  EXPECT_TRUE(second.take_left_behind(aside).empty());
  // The first program ends without removing it (killed): it is left behind.
  first.release("/a.pdf");
  // Taking a left-behind journal makes the second store its holder.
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
    // The inner scope ends this store, dropping its locks and leaving both journals behind for the
    // next one.
    JournalStore before(scratch.path());
    ASSERT_FALSE(before.write(source_at("/old.pdf"), "1"));
    ASSERT_FALSE(before.write(source_at("/new.pdf"), "2"));
  }
  const std::string old_file = scratch / (sha256_hex("/old.pdf") + ".journal");
  // Both timestamps of the old journal are set far in the past, so it sorts after the other.
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old_file.c_str(), times, 0), 0);
  JournalStore store(scratch.path());
  ASSERT_FALSE(store.write(source_at("/mine.pdf"), "3"));
  std::vector<SetAside> aside;
  auto left = store.take_left_behind(aside);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].source.path, "/new.pdf");
  EXPECT_EQ(left[1].source.path, "/old.pdf");
  // The store's own journal is left out of the left-behind list and stays current.
  EXPECT_EQ(store.current(), "/mine.pdf");
}

TEST(JournalStore, RemoveTakesTheJournalAndItsPicturesOnly) {
  ScratchDir scratch;
  JournalStore store(scratch.path());
  ASSERT_FALSE(store.write(source_at("/a.pdf"), "a"));
  ASSERT_FALSE(store.write_picture("/a.pdf", kKey, "p"));
  ASSERT_FALSE(store.write(source_at("/b.pdf"), "b"));
  // Removing a document deletes its journal, its pictures and its lock together, and leaves other
  // documents' files alone.
  ASSERT_FALSE(store.remove("/a.pdf"));
  EXPECT_EQ(entries(scratch.path()), (std::vector<std::string>{sha256_hex("/b.pdf") + ".journal",
                                                               sha256_hex("/b.pdf") + ".lock"}));
  // Removing a journal that was never written, or in a folder that does not exist, still counts as
  // success.
  EXPECT_FALSE(store.remove("/never-written.pdf"));
  JournalStore nowhere(scratch / "missing");
  EXPECT_FALSE(nowhere.remove("/a.pdf"));
}

TEST(JournalStore, ADamagedJournalIsRenamedAsideNotDeleted) {
  ScratchDir scratch;
  const std::string stem = sha256_hex("/a.pdf");
  // A journal without a readable header beside a picture of the same document.
  testing::put(scratch / (stem + ".journal"), "garbage without a header");
  testing::put(scratch / (stem + "." + kKey + ".picture"), "p");
  JournalStore store(scratch.path());
  std::vector<SetAside> aside;
  EXPECT_TRUE(store.take_left_behind(aside).empty());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_NE(aside[0].reason.find("damaged"), std::string::npos);
  // The damaged journal is renamed to its name plus ".damaged-" and a suffix, and keeps its bytes.
  EXPECT_EQ(aside[0].file.rfind(stem + ".journal.damaged-", 0), 0u);
  EXPECT_EQ(slurp(scratch / aside[0].file), "garbage without a header");
  // Once aside, it is not offered again.
  aside.clear();
  // The renamed file no longer ends in ".journal", so a second pass neither offers it nor sets it
  // aside again.
  EXPECT_TRUE(store.take_left_behind(aside).empty());
  EXPECT_TRUE(aside.empty());
}

TEST(JournalStore, SetAsideOnRequestAndBeginKeepWhatWasThere) {
  ScratchDir scratch;
  JournalStore store(scratch.path());
  ASSERT_FALSE(store.write(source_at("/a.pdf"), "unreadable to the page"));
  // set_aside returns the new file name, and the journal's text survives the rename.
  auto renamed = store.set_aside("/a.pdf");
  ASSERT_TRUE(std::holds_alternative<std::string>(renamed));
  EXPECT_EQ(slurp(scratch / std::get<std::string>(renamed)).find("unreadable to the page") !=
                std::string::npos,
            true);
  // Setting the journal aside also clears the store's current document.
  EXPECT_TRUE(store.current().empty());
  ASSERT_FALSE(store.write(source_at("/b.pdf"), "kept for later"));
  // Beginning again on a document that already has a journal renames the old one to a
  // ".journal.replaced-" name instead of deleting it.
  ASSERT_FALSE(store.begin("/b.pdf"));  // a new session of the same document
  EXPECT_FALSE(exists(scratch / (sha256_hex("/b.pdf") + ".journal")));
  bool kept = false;
  for (const std::string& name : entries(scratch.path()))
    kept = kept || name.rfind(sha256_hex("/b.pdf") + ".journal.replaced-", 0) == 0;
  EXPECT_TRUE(kept);
}

TEST(JournalFile, HeaderRefusals) {
  // Each row carries one fault, so each refusal is the one shown.
  const std::string sha(64, 'f');
  // Every header is one JSON object followed by a newline; whatever comes after the newline is the
  // body.
  const auto header = [&sha](const std::string& members) {
    return "{\"format\":\"velloria-journal-file\"," + members + "}\n";
  };
  const std::string fine = "\"path\":\"/a\",\"size\":1,\"sha256\":\"" + sha + "\"";
  struct Row {
    std::string bytes;
    std::string reason;
  };
  // Rows in order: no bytes, or a header with no newline, is cut short. A wrong or non-string
  // format, or JSON that is not an object, is not a recovery file. A missing or empty path, a
  // negative or quoted size, and an empty, uppercase or 63-character hash all leave the document
  // unnamed.
  const Row rows[] = {
      {"", "it is cut short."},
      {header(fine).substr(0, header(fine).size() - 1), "it is cut short."},
      {"{\"format\":\"other\"," + fine + "}\n", "it is not a recovery file."},
      {"{\"format\":1," + fine + "}\n", "it is not a recovery file."},
      {"[1]\n", "it is not a recovery file."},
      {header("\"size\":1,\"sha256\":\"" + sha + "\""), "the document it belongs to is not named."},
      {header("\"path\":\"\",\"size\":1,\"sha256\":\"" + sha + "\""),
       "the document it belongs to is not named."},
      {header("\"path\":\"/a\",\"size\":-1,\"sha256\":\"" + sha + "\""),
       "the document it belongs to is not named."},
      {header("\"path\":\"/a\",\"size\":\"1\",\"sha256\":\"" + sha + "\""),
       "the document it belongs to is not named."},
      {header("\"path\":\"/a\",\"size\":1,\"sha256\":\"\""),
       "the document it belongs to is not named."},
      {header("\"path\":\"/a\",\"size\":1,\"sha256\":\"" + std::string(64, 'F') + "\""),
       "the document it belongs to is not named."},
      {header("\"path\":\"/a\",\"size\":1,\"sha256\":\"" + sha.substr(1) + "\""),
       "the document it belongs to is not named."},
  };
  for (const Row& row : rows) {
    std::string reason;
    EXPECT_FALSE(parse_journal_file(row.bytes, reason)) << row.bytes;
    EXPECT_EQ(reason, row.reason) << row.bytes;
  }
  std::string reason;
  EXPECT_TRUE(parse_journal_file(header(fine), reason)) << reason;
  // A header that journal_header builds for a path holding a byte invalid in UTF-8 still parses,
  // and the bytes after its newline come back as the body.
  auto good = parse_journal_file(journal_header(source_at("/\xff odd name.pdf")) + "body", reason);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->body, "body");
}

TEST(JournalStore, WritesNoJournalItCouldNotReadBack) {
  ScratchDir scratch;
  JournalStore store(scratch.path());
  // The store refuses a hash that is empty, one character short or long, uppercase or not hex,
  // because parse_journal_file would reject the file it wrote.
  for (const std::string& sha256 : {std::string(), std::string(63, 'a'), std::string(65, 'a'),
                                    std::string(64, 'A'), std::string(63, 'a') + "g"}) {
    auto refused = store.write({"/a.pdf", 1, sha256}, "body");
    ASSERT_TRUE(refused) << sha256;
    EXPECT_NE(refused->text.find("SHA-256"), std::string::npos);
  }
  // Refused writes leave no journal behind.
  EXPECT_FALSE(exists(scratch / (sha256_hex("/a.pdf") + ".journal")));
  EXPECT_FALSE(store.write(source_at("/a.pdf"), "body"));
  EXPECT_TRUE(exists(scratch / (sha256_hex("/a.pdf") + ".journal")));
}

// The commands as the page calls them, over documents the host "read": a
// token for each, and the files as they are now on disk.
struct Host {
  // Members are initialized in declaration order, and commands comes last. Its initializer passes
  // store and grants, and documents() captures this to read tokens, so all three must already
  // exist.
  ScratchDir scratch;
  JournalStore store{scratch / "velloria"};
  shell::PathGrants grants;
  std::map<std::string, JournalSource> tokens;
  std::vector<shell::Command> commands =
      journal_commands("main", store, documents(), grants).commands;

  JournalDocuments documents() {
    JournalDocuments documents;
    documents.find = [this](std::string_view window,
                            std::string_view token) -> std::optional<JournalSource> {
      const auto found = tokens.find(std::string(token));
      if (window != "main" || found == tokens.end()) return std::nullopt;
      return found->second;
    };
    // open rereads the file from disk and compares it with the size and hash recorded in the
    // journal. A mismatch answers {"changed":true} with held false. A match rewrites the file
    // through opened, registers a new token and answers with that token followed by the bytes.
    documents.open = [this](std::string_view, const JournalSource& source, bool& held) {
      held = false;
      auto bytes = read_file(source.path);
      if (auto* failure = std::get_if<FileError>(&bytes)) return shell::Reply::error(failure->text);
      const std::string& read = std::get<std::string>(bytes);
      if (static_cast<std::int64_t>(read.size()) != source.size ||
          sha256_hex(read) != source.sha256)
        return shell::Reply::json(R"({"changed":true})");
      held = true;
      return shell::Reply::binary(opened(source.path, read) + read);
    };
    return documents;
  }

  // A document as open_document leaves it: the file, and a token for it.
  std::string opened(const std::string& path, const std::string& bytes) {
    testing::put(path, bytes);
    // Tokens are numbered from the map's size: the first document opened gets "token-1", the next
    // "token-2".
    const std::string token = "token-" + std::to_string(tokens.size() + 1);
    tokens[token] = {path, static_cast<std::int64_t>(bytes.size()), sha256_hex(bytes)};
    return token;
  }

  // Every command with a matching name is run, and its reply is captured through respond. If no
  // command matches, the default Reply comes back.
  shell::Reply call(const std::string& name, const std::string& args, std::string body = {},
                    const std::string& window = "main") {
    shell::Reply reply;
    for (shell::Command& command : commands) {
      if (command.name != name) continue;
      shell::Call c;
      c.command = name;
      c.args = args;
      c.body = body;
      c.raw_body = command.raw_body;
      c.from = {window, "velloria://localhost"};
      c.respond = [&reply](shell::Reply r) { reply = std::move(r); };
      command.run(c);
    }
    return reply;
  }
  nlohmann::json start() {
    auto reply = call("journal_start", "{}");
    EXPECT_TRUE(reply.ok) << reply.body;
    return nlohmann::json::parse(reply.body);
  }
};

std::string token_args(const std::string& token) { return nlohmann::json{{"token", token}}.dump(); }
std::string offer_args(const nlohmann::json& offered) {
  // Only the offer number is sent, taken from an entry the last start returned.
  return nlohmann::json{{"offer", offered["offer"]}}.dump();
}

TEST(JournalCommands, StartTellsOfACrashAndTheWorkOfTheDeadPage) {
  Host host;
  // The crash count is kept per window outside Host, so it is cleared first to stop earlier tests
  // from affecting the count of 1 below.
  shell::clear_page_crashes("main");
  const std::string path = host.scratch / "a.pdf";
  const std::string token = host.opened(path, "%PDF-1.7 a");
  // The page learns what names the document from the host; it sends no hash.
  auto begun = host.call("journal_begin", token_args(token));
  ASSERT_TRUE(begun.ok) << begun.body;
  // The size 10 and the hash come from the host's record for the token; the page sent only the
  // token.
  EXPECT_EQ(nlohmann::json::parse(begun.body),
            (nlohmann::json{{"path", path}, {"size", 10}, {"sha256", sha256_hex("%PDF-1.7 a")}}));
  auto written = host.call("journal_write", token_args(token), "{\"sealed\":false}");
  ASSERT_TRUE(written.ok) << written.body;
  shell::note_page_crash("main");
  const auto answer = host.start();
  EXPECT_EQ(answer["crashes"], 1);
  EXPECT_EQ(answer["current"]["source"], path);
  EXPECT_EQ(answer["current"]["size"], 10);
  EXPECT_EQ(answer["current"]["body"], "{\"sealed\":false}");
  EXPECT_TRUE(answer["left"].empty());
  // Putting it back reads the document for the page, which may read it from then on.
  auto restored = host.call("journal_restore", offer_args(answer["current"]));
  ASSERT_TRUE(restored.ok) << restored.body;
  // The reply ends with the document's bytes, here its last 10.
  EXPECT_EQ(restored.body.substr(restored.body.size() - 10), "%PDF-1.7 a");
  // check_read returns nothing when reading is allowed, so EXPECT_FALSE shows that restoring
  // granted the path.
  EXPECT_FALSE(host.grants.check_read(path));
  ASSERT_TRUE(host.call("journal_settled", "{}").ok);
  // journal_settled sets the window's crash count back to zero.
  EXPECT_EQ(shell::page_crashes("main"), 0);
  ASSERT_TRUE(host.call("journal_remove", token_args(token)).ok);
  EXPECT_TRUE(host.start()["current"].is_null());
}

// A page can neither start a journal for a file nobody opened nor have a file
// granted by offering it back to itself: only the user's Restore grants, and
// only the very document the work was done on.
TEST(JournalCommands, NothingIsGrantedButWhatTheUserRestores) {
  Host host;
  const std::string secret = host.scratch / "secret.txt";
  testing::put(secret, "private");
  const std::string sha = sha256_hex("private");
  const std::string forged =
      nlohmann::json{{"source", secret}, {"size", 7}, {"sha256", sha}}.dump();
  // Arguments naming a source directly, instead of a token the host issued, are refused for begin,
  // write and picture writes alike.
  EXPECT_FALSE(host.call("journal_begin", forged).ok);
  EXPECT_FALSE(host.call("journal_write", forged, "{}").ok);
  EXPECT_FALSE(host.call("journal_picture_write",
                         nlohmann::json{{"source", secret}, {"key", kKey}}.dump(), "p")
                   .ok);
  auto start = host.start();
  EXPECT_TRUE(start["left"].empty());
  EXPECT_TRUE(start["current"].is_null());
  // A truthy check_read means the secret file was never granted.
  EXPECT_TRUE(host.grants.check_read(secret));

  // Work an earlier run left on a real document, and one whose document changed since.
  const std::string form = host.scratch / "form.pdf";
  const std::string changed = host.scratch / "changed.pdf";
  testing::put(form, "%PDF form");
  testing::put(changed, "%PDF changed later");
  {
    // This store ends with the inner scope, leaving both journals for the host's next start. The
    // size 9 matches "%PDF form" but not the text of the changed file.
    JournalStore earlier(host.scratch / "velloria");
    ASSERT_FALSE(earlier.write({form, 9, sha256_hex("%PDF form")}, "{}"));
    ASSERT_FALSE(earlier.write({changed, 9, sha256_hex("%PDF as it was")}, "{}"));
  }
  start = host.start();
  ASSERT_EQ(start["left"].size(), 2u);
  // Offered by path for the question, granted by nothing yet.
  for (const auto& offered : start["left"]) {
    EXPECT_TRUE(host.grants.check_read(offered["source"].get<std::string>()));
  }
  const auto offered_for = [&start](const std::string& path) {
    for (const auto& offered : start["left"])
      if (offered["source"] == path) return offered;
    return nlohmann::json();
  };
  // Only the window it was offered to, under the number it was offered under.
  EXPECT_FALSE(
      host.call("journal_restore", offer_args(offered_for(form)), {}, "another window").ok);
  EXPECT_FALSE(host.call("journal_restore", R"({"offer":999})").ok);
  EXPECT_TRUE(host.grants.check_read(form));

  auto refused = host.call("journal_restore", offer_args(offered_for(changed)));
  ASSERT_TRUE(refused.ok) << refused.body;
  // The changed file differs in size and hash from its journal's record, so restore reports the
  // change and grants nothing.
  EXPECT_EQ(nlohmann::json::parse(refused.body), (nlohmann::json{{"changed", true}}));
  EXPECT_TRUE(host.grants.check_read(changed));

  auto restored = host.call("journal_restore", offer_args(offered_for(form)));
  ASSERT_TRUE(restored.ok) << restored.body;
  EXPECT_EQ(restored.body.substr(restored.body.size() - 9), "%PDF form");
  // Only the restore of the unchanged document grants read access to its path.
  EXPECT_FALSE(host.grants.check_read(form));

  // The journals offered are named by number until the next start.
  EXPECT_TRUE(host.call("journal_release", offer_args(offered_for(changed))).ok);
  host.start();
  // A fresh start renumbers the offers, so the old number no longer names anything.
  EXPECT_FALSE(host.call("journal_release", offer_args(offered_for(changed))).ok);
}

TEST(JournalCommands, RefuseMalformedArguments) {
  Host host;
  const std::string token = host.opened(host.scratch / "a.pdf", "%PDF");
  // Each row carries one fault.
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
           {"journal_write", R"({})"},
           {"journal_write", R"({"token":5})"},
           {"journal_write", R"({"token":"unknown"})"},
           {"journal_write", R"({"offer":1})"},
           {"journal_remove", R"({})"},
           {"journal_remove", R"({"offer":"1"})"},
           {"journal_remove", R"({"offer":1})"},
           {"journal_picture_read", token_args(token).insert(1, R"("key":"../x",)")},
           {"journal_restore", token_args(token)},
           {"journal_begin", "not json"}}) {
    auto reply = host.call(name, args);
    EXPECT_FALSE(reply.ok) << name << " " << args;
  }
  // The same token is accepted in well-formed arguments, so each refusal above came from its row's
  // own fault.
  EXPECT_TRUE(host.call("journal_remove", token_args(token)).ok);
}

}  // namespace
}  // namespace velloria
