// Saving as an incremental update: what pdf_inspect tells the page of the
// original, and write_update's appending of the page's section to the
// original the host holds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "files/content.h"
#include "pdf/commands.h"
#include "pdf/document_store.h"
#include "shell/path_grants.h"
#include "support.h"

namespace {

namespace vp = velloria::pdf;
using namespace pdf_test;

class Update : public ::testing::Test {
 protected:
  // The update base pdf_inspect gives for `bytes` (null when there is none).
  nlohmann::json base_of(const std::string& bytes) {
    token_ = store_.hold("main", {"/docs/a.pdf", bytes, velloria::sha256_hex(bytes)});
    const auto reply =
        vp::run_inspect(store_, "main", nlohmann::json{{"token", token_}}.dump(), "");
    EXPECT_TRUE(reply.ok) << reply.body;
    return nlohmann::json::parse(reply.body)["update"];
  }
  shell::Reply write(const std::string& path, const std::string& section) {
    return vp::run_write_update(store_, grants_, "main",
                                nlohmann::json{{"token", token_}, {"path", path}}.dump(), section);
  }
  TempDir dir_;
  vp::DocumentStore store_;
  shell::PathGrants grants_;
  std::string token_;
};

// A section adding one object (a string) as the table of `base` requires.
std::string section_for(const nlohmann::json& base) {
  const std::int64_t number = base["nextObject"];
  const std::size_t length = base["length"];
  std::string text = "\n" + std::to_string(number) + " 0 obj\n(added)\nendobj\n";
  const std::size_t xref = length + text.size();
  char entry[21];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", length + 1);
  text += "xref\n" + std::to_string(number) + " 1\n" + entry + "trailer\n<< /Size " +
          std::to_string(number + 1) + " /Root " + std::string(base["root"]) + " /Prev " +
          std::to_string(std::int64_t{base["prev"]}) + " >>\nstartxref\n" + std::to_string(xref) +
          "\n%%EOF\n";
  return text;
}

TEST_F(Update, InspectGivesTheBaseOfEachKindOfNewestSection) {
  const std::string table = sample_pdf(2);
  const auto from_table = base_of(table);
  ASSERT_TRUE(from_table.is_object());
  EXPECT_EQ(from_table["xrefStream"], false);
  EXPECT_EQ(from_table["length"], table.size());
  EXPECT_EQ(from_table["prev"], table.rfind("\nxref\n") + 1);
  EXPECT_EQ(from_table["root"], "1 0 R");
  // The hash taken when the document was read, for the record of the items.
  EXPECT_EQ(from_table["sha256"], velloria::sha256_hex(table));

  // Object streams: numbers no longer visible as "n 0 obj" still count.
  const std::string streams =
      qpdf_transform(dir_, table, {"--object-streams=generate", "--compress-streams=n"});
  const auto from_streams = base_of(streams);
  ASSERT_TRUE(from_streams.is_object());
  EXPECT_EQ(from_streams["xrefStream"], true);
  const auto xref = run({"qpdf", "--show-xref", dir_.write("s.pdf", streams)}).out;
  int highest = 0;
  for (std::size_t at = 0; at < xref.size(); at = xref.find('\n', at) + 1) {
    highest = std::max(highest, std::atoi(xref.c_str() + at));
    if (xref.find('\n', at) == std::string::npos) break;
  }
  EXPECT_GT(from_streams["nextObject"], highest);
  EXPECT_EQ(from_streams["id0"].get<std::string>().size(), 32u);

  // Encrypted and damaged documents are rewritten whole.
  EXPECT_TRUE(
      base_of(qpdf_transform(dir_, table, {"--encrypt", "", "own", "256", "--"})).is_null());
  std::string damaged = table;
  damaged.replace(damaged.rfind("startxref\n") + 10, 1, "9");
  EXPECT_TRUE(base_of(damaged).is_null());
}

TEST_F(Update, WriteUpdateAppendsTheSectionToTheHeldOriginal) {
  const std::string original = sample_pdf(1);
  const auto base = base_of(original);
  ASSERT_TRUE(base.is_object());
  const std::string path = dir_.path("out.pdf");

  // Only a path the save dialog granted.
  auto refused = write(path, section_for(base));
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.body.find("not allowed"), std::string::npos) << refused.body;

  grants_.allow_write(path);
  // A section that does not read back is refused, and nothing is written.
  auto unsound = write(path, "\n1 0 obj\n<< /Type /Catalog >>\nendobj\nstartxref\n1\n%%EOF\n");
  EXPECT_FALSE(unsound.ok);
  EXPECT_NE(unsound.body.find("did not read back"), std::string::npos) << unsound.body;
  EXPECT_FALSE(run({"test", "-e", path}).exit_code == 0);

  auto written = write(path, section_for(base));
  ASSERT_TRUE(written.ok) << written.body;
  const std::string copy = dir_.read("out.pdf");
  EXPECT_EQ(copy.substr(0, original.size()), original);
  EXPECT_EQ(qpdf_check(path, ""), 0);
  EXPECT_EQ(
      run({"qpdf", "--show-object=" + std::to_string(std::int64_t{base["nextObject"]}), path}).out,
      "(added)\n");

  store_.release("main", token_);
  EXPECT_FALSE(write(path, section_for(base)).ok);
}

}  // namespace
