// The signatures kept for next time: where they go, who may read them, how
// many, and that a file the program cannot read is skipped, never lost.
#include "signatures/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/file_test_support.h"
#include "shell/permissions.h"
#include "signatures/commands.h"

namespace velloria {
namespace {

using nlohmann::json;
using testing::entries;
using testing::exists;
using testing::put;
using testing::ScratchDir;
using testing::slurp;

// The stat result is checked so a missing path fails with the path named. Masking with 07777 drops
// the file-type bits and keeps permission, setuid, setgid and sticky bits, so a directory compares
// directly against 0700. If stat fails, the zeroed struct makes the result 0.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// An absolute first value gets velloria/signatures appended. An unset, empty or relative one falls
// back to home plus .local/share. When that fallback has no absolute home, the result is empty.
TEST(SignatureFolder, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {"/x/data", "/home/u", "/x/data/velloria/signatures"},
      {nullptr, "/home/u", "/home/u/.local/share/velloria/signatures"},
      {"", "/home/u", "/home/u/.local/share/velloria/signatures"},
      // A relative value is ignored, as the base directory rules say.
      {"data", "/home/u", "/home/u/.local/share/velloria/signatures"},
      {"data", "home", ""},
      {nullptr, nullptr, ""},
  };
  // The name of an argument that is unset prints as "(unset)" so a failing row can still be told
  // apart.
  for (const Case& c : cases)
    EXPECT_EQ(default_signature_folder(c.xdg, c.home), c.folder)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

// The commands as the page calls them, over a store in a scratch folder.
struct Host {
  // Members initialize in declaration order. The folder comes from the scratch directory, the
  // store from the folder, and the commands from the store, so reordering these lines would use a
  // member before it is built.
  ScratchDir scratch;
  std::string folder = scratch / "data/velloria/signatures";
  SignatureStore store{folder};
  shell::CommandSet set = signature_commands("main", store);

  // Serializes the arguments, runs every command of that name directly on the test thread,
  // ignoring any worker lane, and passes a call from the main window at the app origin. Reply is
  // captured by reference, so the command must answer before run returns. If it never answers, or
  // the name is unknown, the default Reply comes back.
  shell::Reply call(const std::string& name, const json& args) {
    const std::string text = args.dump();
    shell::Reply reply;
    bool found = false;
    for (shell::Command& command : set.commands) {
      if (command.name != name) continue;
      found = true;
      shell::Call c;
      c.command = name;
      c.args = text;
      c.from = {"main", "velloria://localhost"};
      c.respond = [&reply](shell::Reply r) { reply = std::move(r); };
      command.run(c);
    }
    EXPECT_TRUE(found) << name;
    return reply;
  }
  // Parses the body even when the call failed, so a failure surfaces here as both the EXPECT and a
  // parse error.
  json answer(const std::string& name, const json& args) {
    shell::Reply reply = call(name, args);
    EXPECT_TRUE(reply.ok) << name << ": " << reply.body;
    return json::parse(reply.body);
  }
  // The default data is one stroke of four numbers. The returned id is read from the keep answer's
  // "id" field.
  std::string keep(const std::string& kind, const std::string& name,
                   const json& data = {{"strokes", json::array({json::array({1, 2, 3, 4})})}}) {
    return answer("signature_keep",
                  {{"kind", kind}, {"name", name}, {"way", "draw"}, {"data", data}})
        .at("id")
        .get<std::string>();
  }
  // Passes an empty object because the list refuses an array as its arguments, as the refusal
  // cases below show.
  json list() { return answer("signature_list", json::object()); }
};

TEST(SignatureStore, KeepsPrivatelyAndListsWhatWasKept) {
  Host host;
  const json data = {{"strokes", json::array({json::array({0, 0, 10, 5, 20, 0})})},
                     {"thickness", 2},
                     {"color", "blue"}};
  const std::string id = host.keep("signature", "Work", data);
  // The data stored here has several fields so the list below must hand every field back
  // unchanged.
  EXPECT_TRUE(is_signature_id(id)) << id;

  // Every folder the store made is the user's alone, and so is the file.
  EXPECT_EQ(mode_of(host.scratch / "data"), 0700u);
  EXPECT_EQ(mode_of(host.scratch / "data/velloria"), 0700u);
  EXPECT_EQ(mode_of(host.folder), 0700u);
  EXPECT_EQ(entries(host.folder), std::vector<std::string>{id + ".json"});
  EXPECT_EQ(mode_of(host.folder + "/" + id + ".json"), 0600u);

  const json listed = host.list();
  ASSERT_EQ(listed.at("kept").size(), 1u);
  const json& kept = listed["kept"][0];
  EXPECT_EQ(kept.at("id"), id);
  EXPECT_EQ(kept.at("kind"), "signature");
  EXPECT_EQ(kept.at("name"), "Work");
  EXPECT_EQ(kept.at("way"), "draw");
  EXPECT_EQ(kept.at("data"), data);
  EXPECT_EQ(listed.at("skipped"), 0);
  EXPECT_TRUE(listed.at("skipReason").is_null());

  // A second store over the same folder (the next start) finds it again.
  SignatureStore again(host.folder);
  // A fresh store over the same folder reads the file back from disk.
  ASSERT_EQ(again.list().kept.size(), 1u);
  EXPECT_EQ(again.list().kept[0].data, data);
}

TEST(SignatureStore, AnEmptyOrMissingFolderListsNothing) {
  Host host;
  const json listed = host.list();
  EXPECT_TRUE(listed.at("kept").empty());
  // Listing a folder that does not exist answers empty and creates nothing.
  EXPECT_FALSE(exists(host.folder));  // listing makes nothing
}

// Ten signatures fill the signature kind. One initials entry added after them is still accepted.
// Deleting one signature and keeping another gives 10 + 1 − 1 + 1 = 11 entries in the list.
TEST(SignatureStore, KeepsTenOfEachKind) {
  Host host;
  for (int i = 0; i < 10; ++i) host.keep("signature", "S" + std::to_string(i));
  const shell::Reply full = host.call(
      "signature_keep",
      {{"kind", "signature"}, {"name", "One more"}, {"way", "draw"}, {"data", json::object()}});
  ASSERT_FALSE(full.ok);
  EXPECT_NE(full.body.find("10 kept signatures already; delete one to keep another"),
            std::string::npos)
      << full.body;
  // Initials are counted on their own.
  host.keep("initials", "JN");
  // Deleting one makes room again.
  const std::string first = host.list()["kept"][0]["id"];
  host.answer("signature_delete", {{"id", first}});
  host.keep("signature", "Room again");
  EXPECT_EQ(host.list()["kept"].size(), 11u);
}

TEST(SignatureStore, RenamesAndDeletes) {
  Host host;
  const std::string a = host.keep("signature", "Old name");
  const std::string b = host.keep("initials", "JN");
  // The new name contains non-ASCII letters and a dash that is not ASCII, and it must survive the
  // rewrite unchanged. After the rename the file is still 0600.
  host.answer("signature_rename", {{"id", a}, {"name", "Żółć — Γιώργος"}});
  json listed = host.list();
  ASSERT_EQ(listed["kept"].size(), 2u);
  EXPECT_EQ(listed["kept"][0]["name"], "Żółć — Γιώργος");
  EXPECT_EQ(mode_of(host.folder + "/" + a + ".json"), 0600u);

  host.answer("signature_delete", {{"id", b}});
  listed = host.list();
  ASSERT_EQ(listed["kept"].size(), 1u);
  EXPECT_EQ(listed["kept"][0]["id"], a);
  // Deleting what is gone already is what was asked; renaming it is not.
  EXPECT_TRUE(host.call("signature_delete", {{"id", b}}).ok);
  const shell::Reply renamed = host.call("signature_rename", {{"id", b}, {"name", "x"}});
  EXPECT_FALSE(renamed.ok);
  EXPECT_NE(renamed.body.find("no longer kept"), std::string::npos) << renamed.body;
}

TEST(SignatureStore, SkipsDamagedAndForeignFilesWithoutLosingThem) {
  Host host;
  const std::string good = host.keep("signature", "Good");
  const std::string moved = host.keep("signature", "Moved");
  const std::string cut = host.keep("initials", "Cut");
  // Cut short, as by a full disk; renamed by hand; another program's file;
  // a newer version's file.
  const std::string cut_path = host.folder + "/" + cut + ".json";
  const std::string whole = slurp(cut_path);
  put(cut_path, whole.substr(0, whole.size() / 2));
  const std::string moved_to = host.folder + "/" + std::string(32, 'a') + ".json";
  ASSERT_EQ(::rename((host.folder + "/" + moved + ".json").c_str(), moved_to.c_str()), 0);
  put(host.folder + "/signature.png", "\x89PNG\r\n\x1a\n");
  json newer = json::parse(slurp(host.folder + "/" + good + ".json"));
  newer["version"] = 2;
  // The id is set to match the new file's name, so the version is the only thing that sets this
  // file apart.
  newer["id"] = std::string(32, 'b');
  put(host.folder + "/" + std::string(32, 'b') + ".json", newer.dump());
  // The safe write's temporary files are no signatures, and no fault either.
  put(host.folder + "/.velloria-abc123", "partial");

  const json listed = host.list();
  ASSERT_EQ(listed["kept"].size(), 1u);
  EXPECT_EQ(listed["kept"][0]["id"], good);
  EXPECT_EQ(listed["skipped"], 4);
  EXPECT_TRUE(listed["skipReason"].is_string());
  // Nothing is removed or renamed.
  EXPECT_EQ(entries(host.folder).size(), 6u);
}

// A plain file sits where the first folder should be, so creating the folder fails. keep returns a
// FileError carrying the system's reason instead of an id.
TEST(SignatureStore, AFolderThatCannotBeWrittenSaysWhy) {
  ScratchDir scratch;
  put(scratch / "data", "a file where the folder should be");
  SignatureStore store(scratch / "data/velloria/signatures");
  auto kept = store.keep("signature", "Work", "draw", json::object());
  ASSERT_TRUE(std::holds_alternative<FileError>(kept));
  const std::string& text = std::get<FileError>(kept).text;
  EXPECT_NE(text.find("Not a directory"), std::string::npos) << text;
  // The list still answers (empty).
  EXPECT_TRUE(store.list().kept.empty());

  // An empty folder is what default_signature_folder gives when there is no usable home, and keep
  // reports that.
  SignatureStore nowhere("");
  kept = nowhere.keep("signature", "Work", "draw", json::object());
  ASSERT_TRUE(std::holds_alternative<FileError>(kept));
  EXPECT_NE(std::get<FileError>(kept).text.find("HOME is not set"), std::string::npos);
}

// Each refused call must name what is wrong in its reply body. The id checks reject anything other
// than hex digits, including uppercase ones, so no path reaches the folder.
TEST(SignatureCommands, RefuseWhatIsNoSignatureOrNoId) {
  Host host;
  struct Case {
    const char* command;
    json args;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"signature_keep", {{"kind", "stamp"}, {"name", "x"}, {"way", "draw"}, {"data", {}}}, "kind"},
      {"signature_keep",
       {{"kind", "signature"}, {"name", "x"}, {"way", "scan"}, {"data", {}}},
       "way"},
      {"signature_keep",
       {{"kind", "signature"}, {"name", ""}, {"way", "draw"}, {"data", {}}},
       "name"},
      {"signature_keep",
       {{"kind", "signature"}, {"name", std::string(201, 'x')}, {"way", "draw"}, {"data", {}}},
       "too long"},
      {"signature_keep",
       {{"kind", "signature"}, {"name", "x"}, {"way", "draw"}, {"data", "x"}},
       "data"},
      // Ids name no path: whatever the page sends, only hex digits reach the folder.
      {"signature_delete", {{"id", "../../.bashrc"}}, "id"},
      {"signature_delete", {{"id", std::string(32, 'A')}}, "id"},
      {"signature_rename", {{"id", "x/y"}, {"name", "n"}}, "id"},
      {"signature_list", json::array(), "args"},
  };
  for (const Case& c : cases) {
    const shell::Reply reply = host.call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command << " " << c.args.dump();
    EXPECT_NE(reply.body.find(c.expected), std::string::npos) << reply.body;
  }
  // None of the refused calls created the folder.
  EXPECT_FALSE(exists(host.folder));
}

// The table is built from the permissions the command set carries. Each of the four commands is
// allowed from the app's page, refused from a foreign origin, and runs on the signatures lane.
TEST(SignatureCommands, EachHasItsPermissionEntry) {
  Host host;
  shell::PermissionTable table{host.set.permissions, "velloria://localhost"};
  const shell::CallOrigin page{"main", "velloria://localhost"};
  const shell::CallOrigin other{"main", "https://example.com"};
  ASSERT_EQ(host.set.commands.size(), 4u);
  for (const shell::Command& command : host.set.commands) {
    EXPECT_EQ(shell::check_permission(table, command.name, page), std::nullopt) << command.name;
    EXPECT_NE(shell::check_permission(table, command.name, other), std::nullopt) << command.name;
    EXPECT_EQ(command.worker_lane, kSignaturesLane);
  }
}

}  // namespace
}  // namespace velloria
