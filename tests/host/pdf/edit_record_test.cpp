// A completed copy's record of its items: pdf_edit_record hands the page the
// record and its pictures, and pdf_open_revision the original revision the
// record names, only while the copy still starts with that very revision.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/content.h"
#include "pdf/commands.h"
#include "pdf/document_store.h"
#include "support.h"

namespace {

namespace vp = velloria::pdf;
using namespace pdf_test;

// `original` (sample_pdf's numbering) followed by an update whose catalog
// carries `record` and one picture, "abc", as the page writes them.
std::string completed_copy(const std::string& original, const std::string& record) {
  const std::size_t prev = original.rfind("\nxref\n") + 1;
  std::vector<std::pair<int, std::string>> objects{
      {1,
       "<< /Type /Catalog /Pages 2 0 R /PieceInfo << /Velloria << /LastModified (D:20261217) "
       "/Private << /Record 90 0 R /Pictures [91 0 R] >> >> >> >>"},
      {90,
       "<< /Length " + std::to_string(record.size()) + " >>\nstream\n" + record + "\nendstream"},
      {91, "<< /Length 3 >>\nstream\nabc\nendstream"},
  };
  std::string section = "\n";
  std::vector<std::size_t> offsets;
  for (const auto& [number, body] : objects) {
    offsets.push_back(original.size() + section.size());
    section += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  const std::size_t xref = original.size() + section.size();
  section += "xref\n";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[i]);
    section += std::to_string(objects[i].first) + " 1\n" + entry;
  }
  section += "trailer\n<< /Size 92 /Root 1 0 R /Prev " + std::to_string(prev) + " >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
  return original + section;
}

std::string record_of(const std::string& original) {
  return nlohmann::json{
      {"format", "velloria-edits"},
      {"version", 1},
      {"original", {{"length", original.size()}, {"sha256", velloria::sha256_hex(original)}}},
      {"items", nlohmann::json::array()},
      {"fields", nlohmann::json::array()}}
      .dump();
}

class EditRecord : public ::testing::Test {
 protected:
  shell::Reply call(std::string_view command, const std::string& bytes) {
    const std::string token = store_.hold("main", {"/docs/done.pdf", bytes, ""});
    const std::string args = nlohmann::json{{"token", token}}.dump();
    return command == vp::kEditRecord ? vp::run_edit_record(store_, "main", args)
                                      : vp::run_open_revision(store_, "main", args);
  }
  vp::DocumentStore store_;
};

TEST_F(EditRecord, GivesTheRecordAndPicturesAndTheOriginalRevision) {
  const std::string original = sample_pdf(2);
  const std::string record = record_of(original);
  const std::string copy = completed_copy(original, record);
  TempDir dir;
  ASSERT_EQ(qpdf_check(dir.write("copy.pdf", copy), ""), 0);

  const auto found = call(vp::kEditRecord, copy);
  ASSERT_TRUE(found.ok) << found.body;
  const std::size_t end = found.body.find('\n');
  ASSERT_NE(end, std::string::npos);
  const auto head = nlohmann::json::parse(found.body.substr(0, end));
  EXPECT_EQ(head["matches"], true);
  EXPECT_EQ(head["record"], record);
  EXPECT_EQ(head["pictures"], nlohmann::json::array({3}));
  EXPECT_EQ(found.body.substr(end + 1), "abc");

  const auto opened = call(vp::kOpenRevision, copy);
  ASSERT_TRUE(opened.ok) << opened.body;
  ASSERT_EQ(opened.body.size(), vp::kTokenLength + original.size());
  EXPECT_EQ(opened.body.substr(vp::kTokenLength), original);
  const auto held = store_.find_document("main", opened.body.substr(0, vp::kTokenLength));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->path, "/docs/done.pdf");
  EXPECT_EQ(held->bytes, original);
  EXPECT_EQ(held->sha256, velloria::sha256_hex(original));
  // Not to another window.
  EXPECT_FALSE(vp::run_open_revision(
                   store_, "second",
                   nlohmann::json{{"token", opened.body.substr(0, vp::kTokenLength)}}.dump())
                   .ok);
}

TEST_F(EditRecord, AnswersNullForADocumentWithoutOne) {
  const std::string original = sample_pdf(1);
  const auto found = call(vp::kEditRecord, original);
  ASSERT_TRUE(found.ok) << found.body;
  EXPECT_EQ(found.body, "null");
  EXPECT_FALSE(call(vp::kOpenRevision, original).ok);
  // A record naming the whole copy, or more, as its original is none of ours.
  std::string bogus = record_of(original);
  bogus.replace(bogus.find(std::to_string(original.size())), std::to_string(original.size()).size(),
                "99999999");
  EXPECT_EQ(call(vp::kEditRecord, completed_copy(original, bogus)).body, "null");
}

TEST_F(EditRecord, AnOriginalThatChangedInsideTheCopyDoesNotMatch) {
  const std::string original = sample_pdf(1);
  std::string copy = completed_copy(original, record_of(original));
  copy[10] ^= 0x01;  // inside the header's comment: the copy still reads the same
  const auto found = call(vp::kEditRecord, copy);
  ASSERT_TRUE(found.ok) << found.body;
  EXPECT_EQ(nlohmann::json::parse(found.body.substr(0, found.body.find('\n')))["matches"], false);
  const auto opened = call(vp::kOpenRevision, copy);
  EXPECT_FALSE(opened.ok);
  EXPECT_NE(opened.body.find("cannot be edited again"), std::string::npos) << opened.body;
}

// After a crash while editing a completed copy's items again, the journal
// names the original revision (its size and hash) at the copy's path: the
// copy's record leads back to it, and to nothing else.
TEST_F(EditRecord, AJournalOfTheRevisionFindsItInsideTheCopy) {
  const std::string original = sample_pdf(2);
  const std::string copy = completed_copy(original, record_of(original));
  TempDir dir;
  const std::string path = dir.write("done.pdf", copy);
  const auto size = static_cast<std::int64_t>(original.size());
  const std::string sha256 = velloria::sha256_hex(original);
  bool held = false;

  const auto opened = vp::open_journal_document(store_, "main", path, size, sha256, held);
  ASSERT_TRUE(opened.ok) << opened.body;
  EXPECT_TRUE(held);
  EXPECT_EQ(opened.body.substr(vp::kTokenLength), original);
  const auto document = store_.find_document("main", opened.body.substr(0, vp::kTokenLength));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->path, path);
  EXPECT_EQ(document->bytes, original);
  EXPECT_EQ(document->sha256, sha256);

  std::string altered = copy;
  altered[10] ^= 0x01;  // the revision inside changed: its record no longer matches
  std::string other_record = record_of(sample_pdf(1));
  const std::vector<std::pair<std::string, std::string>> refused{
      {"a changed revision", altered},
      {"an update without a record", original + "\n% another program's update\n"},
      {"a record of another original", completed_copy(original, other_record)},
  };
  for (const auto& [what, bytes] : refused) {
    dir.write("done.pdf", bytes);
    const auto changed = vp::open_journal_document(store_, "main", path, size, sha256, held);
    ASSERT_TRUE(changed.ok) << what;
    EXPECT_FALSE(held) << what;
    EXPECT_EQ(nlohmann::json::parse(changed.body), (nlohmann::json{{"changed", true}})) << what;
  }
}

}  // namespace
