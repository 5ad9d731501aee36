// Damaged documents and unusual page trees: prepare rebuilds them into files
// pdf-lib loads, with every page the tree (or, failing that, the file) has.
// Also the refusals before qpdf reads anything, and signed documents.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <functional>
#include <qpdf/QPDF.hh>

#include "pdf/document.h"
#include "support.h"

namespace {

namespace vp = velloria::pdf;
using namespace pdf_test;

// Always object 3 in the files built below; kResources names it /F1, the font every content stream
// uses.
const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const std::string kResources = "<< /Font << /F1 3 0 R >> >>";

// The text operators select /F1, so a page drawing this needs /F1 in its own or inherited
// resources.
std::string content(const char* text) {
  return stream("", std::string("BT /F1 24 Tf 72 700 Td (") + text + ") Tj ET");
}

// A page for object 2's tree with its content in object `content_object`.
std::string page(int parent, int content_object, const std::string& extra = "") {
  return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /Contents " +
         std::to_string(content_object) + " 0 R " + extra + " >>";
}

// Thirty-seven newlines go right after the header line, so every object sits 37 bytes after the
// offset the table gives, and qpdf must rebuild the table by scanning.
std::string with_filler(std::string pdf) {
  // Unreferenced bytes in the middle push the real objects where the table
  // does not say they are.
  return pdf.insert(pdf.find('\n') + 1, std::string(37, '\n'));
}

std::string truncated_update() {
  // An interrupted incremental save: the first revision is whole, the
  // appended one breaks off before its table and trailer.
  return sample_pdf(3) + "5 0 obj\n" +
         stream("", "BT /F1 24 Tf 72 600 Td (Changed) Tj ET" + std::string(4000, ' '))
             .substr(0, 2000);
}

struct RepairCase {
  const char* name;
  // Takes the test's directory because some cases run qpdf, which works through files there.
  std::function<std::string(const TempDir&)> make;
  int pages;
  // Expected from both inspect and prepare, so the two must report damage the same way.
  bool repaired;  // qpdf reports damage it worked around
};

void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

const RepairCase kRepairCases[] = {
    {"xref_offsets_all_wrong", [](const TempDir&) { return with_filler(sample_pdf(3)); }, 3, true},
    {"startxref_points_nowhere",
     [](const TempDir&) {
       std::string pdf = sample_pdf(3);
       // The keyword and its newline are 10 characters, so `at` is where the offset starts. The
       // rest of that line is replaced with 999999, which points past the end of the file.
       const auto at = pdf.rfind("startxref\n") + 10;
       return pdf.replace(at, pdf.find('\n', at) - at, "999999");
     },
     3, true},
    {"truncated_incremental_update", [](const TempDir&) { return truncated_update(); }, 3, true},
    {"truncated_linearized_tail",
     [](const TempDir& dir) {
       const std::string whole = qpdf_transform(dir, sample_pdf(4), {"--linearize"});
       // Dropping the last 300 bytes cuts into the linearized file's tail, yet all four pages must
       // still be found.
       return whole.substr(0, whole.size() - 300);
     },
     4, true},
    // Nodes that hand down media box, resources and rotation, three deep.
    {"nested_tree_with_inherited_attributes",
     [](const TempDir&) {
       // Objects are numbered in list order. Root 2 holds inner node 4 (pages 6 and 7, rotated 90)
       // and then page 5. Reading order is therefore One, Two, Three, and the media box and
       // resources come only from the root.
       return build_pdf(
           {"<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 3 /MediaBox [0 0 595 842] "
            "/Resources " +
                kResources + " >>",
            kFont, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 7 0 R] /Count 2 /Rotate 90 >>",
            page(2, 8), page(4, 9), page(4, 10), content("Three"), content("One"), content("Two")});
     },
     3, false},
    {"kid_without_type_and_wrong_count",
     [](const TempDir&) {
       // Object 4 is a page without /Type, and the root claims 7 pages where there are 2; qpdf
       // reports this as repaired.
       return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 7 >>", kFont,
                         "<< /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
                         page(2, 7, "/MediaBox [0 0 612 792]"), content("One"), content("Two")});
     },
     2, true},
    {"same_page_twice",
     [](const TempDir&) {
       // The root lists page 4 twice, and both entries must come out as separate pages.
       return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [4 0 R 4 0 R] /Count 2 >>", kFont,
                         page(2, 5, "/MediaBox [0 0 612 792]"), content("Twice")});
     },
     2, true},
    {"tree_loops_back_to_its_root",
     [](const TempDir&) {
       // The root lists itself among its kids; the loop is not followed, leaving the one real
       // page, and it is not reported as repaired.
       return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [4 0 R 2 0 R] /Count 2 >>", kFont,
                         page(2, 5, "/MediaBox [0 0 612 792]"), content("Once")});
     },
     1, false},
    // The catalog's tree is gone: the page objects are still in the file.
    {"catalog_pages_missing",
     [](const TempDir&) {
       // The catalog points at object 9, which does not exist, and object 2 is null. Pages 4 and
       // 6, whose parents also point at 9, must be found in the file itself.
       return build_pdf({"<< /Type /Catalog /Pages 9 0 R >>", "null", kFont,
                         page(9, 5, "/MediaBox [0 0 612 792]"), content("One"),
                         page(9, 7, "/MediaBox [0 0 612 792]"), content("Two")});
     },
     2, false},
    {"catalog_without_type",
     [](const TempDir&) {
       return build_pdf({"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", kFont,
                         page(2, 5, "/MediaBox [0 0 612 792]"), content("Untyped")});
     },
     1, false},
    // pdf-lib loads these, then stops while drawing: a page's /Parent or
    // /Resources of the wrong kind.
    {"page_parent_is_an_array",
     [](const TempDir&) {
       // Page 4's /Parent is object 6, an array, while the root still lists page 4 as a kid.
       return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", kFont,
                         page(6, 5, "/MediaBox [0 0 612 792] /Resources " + kResources),
                         content("Orphan"), "[1 2 3]"});
     },
     1, false},
    {"page_parent_is_not_a_tree_node",
     [](const TempDir&) {
       // Here /Parent is a dictionary that is not a page tree node.
       return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", kFont,
                         page(6, 5, "/MediaBox [0 0 612 792] /Resources " + kResources),
                         content("Stray"), "<< /Producer (elsewhere) >>"});
     },
     1, false},
    {"page_resources_is_an_array",
     [](const TempDir&) {
       // The page's /Resources points at object 6, an array instead of a dictionary.
       return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", kFont,
                         page(2, 5, "/MediaBox [0 0 612 792] /Resources 6 0 R"), content("Bare"),
                         "[/PDF /Text]"});
     },
     1, false},
    {"no_media_box_anywhere",
     [](const TempDir&) {
       // Neither the page nor the root has a /MediaBox; PageWithoutAnyMediaBoxBecomesLetter checks
       // what prepare fills in.
       return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", kFont, page(2, 5),
                         content("Letter")});
     },
     1, false},
};

// Lets the detail tests reuse a case's bytes by name. A misspelt name throws instead of silently
// testing nothing.
const RepairCase& repair_case(std::string_view name) {
  for (const RepairCase& c : kRepairCases) {
    if (name == c.name) return c;
  }
  throw std::logic_error("no such case");
}

class Repair : public ::testing::TestWithParam<RepairCase> {
 protected:
  TempDir dir_;
};

TEST_P(Repair, InspectCountsThePagesAndTheDamage) {
  const std::string bytes = GetParam().make(dir_);
  auto result = vp::inspect(bytes, "");
  ASSERT_TRUE(std::holds_alternative<vp::Inspection>(result)) << std::get<vp::Error>(result).text;
  const auto& seen = std::get<vp::Inspection>(result);
  EXPECT_EQ(seen.pages, GetParam().pages);
  EXPECT_EQ(seen.repaired, GetParam().repaired);
  EXPECT_FALSE(seen.encrypted);
}

TEST_P(Repair, PreparedCopyHasAFlatTreeAndLoadsInPdfLib) {
  const std::string bytes = GetParam().make(dir_);
  auto result = vp::prepare(bytes, "");
  ASSERT_TRUE(std::holds_alternative<vp::Prepared>(result)) << std::get<vp::Error>(result).text;
  const auto& prepared = std::get<vp::Prepared>(result);
  EXPECT_EQ(prepared.pages, GetParam().pages);
  EXPECT_EQ(prepared.repaired, GetParam().repaired);
  EXPECT_EQ(qpdf_check(dir_.write("prepared.pdf", prepared.bytes), ""), 0);

  // One node whose kids are all pages, each carrying what it used to inherit.
  QPDF reread;
  // Keeps qpdf's warnings off the test output; anyWarnings below still sees them.
  reread.setSuppressWarnings(true);
  reread.processMemoryFile("prepared", prepared.bytes.data(), prepared.bytes.size());
  auto kids = reread.getRoot().getKey("/Pages").getKey("/Kids");
  // The tree must be flattened: exactly one level of kids, one per page, each with its own /Type
  // and /MediaBox.
  ASSERT_EQ(kids.getArrayNItems(), GetParam().pages);
  for (auto& kid : kids.getArrayAsVector()) {
    EXPECT_TRUE(kid.getKey("/Type").isNameAndEquals("/Page"));
    EXPECT_TRUE(kid.getKey("/MediaBox").isArray());
  }
  // Re-reading the prepared bytes must raise no warning at all, so the repair is written out, not
  // merely tolerated.
  EXPECT_FALSE(reread.anyWarnings());

  if (!node_available()) GTEST_SKIP() << "no node to run pdf-lib";
  const auto loaded = pdf_lib_roundtrip(dir_, prepared.bytes);
  EXPECT_EQ(loaded.pages, GetParam().pages) << loaded.error;
}

INSTANTIATE_TEST_SUITE_P(Cases, Repair, ::testing::ValuesIn(kRepairCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// What the kids carry after flattening, where it matters to the drawing.
TEST(RepairDetails, InheritedAttributesLandOnEachPage) {
  TempDir dir;
  auto result = vp::prepare(repair_case("nested_tree_with_inherited_attributes").make(dir), "");
  ASSERT_TRUE(std::holds_alternative<vp::Prepared>(result));
  const auto& bytes = std::get<vp::Prepared>(result).bytes;
  QPDF reread;
  reread.processMemoryFile("prepared", bytes.data(), bytes.size());
  auto kids = reread.getRoot().getKey("/Pages").getKey("/Kids").getArrayAsVector();
  ASSERT_EQ(kids.size(), 3u);
  // Built from the nested case's layout: pages One and Two sit under the node rotated 90, page
  // Three directly under the root.
  const int rotations[] = {90, 90, 0};  // reading order: the nested pair first
  for (std::size_t i = 0; i < kids.size(); ++i) {
    SCOPED_TRACE(i);
    // unparseResolved follows indirect references, so the media box compares equal whether a page
    // holds it directly or by reference.
    EXPECT_EQ(kids[i].getKey("/MediaBox").unparseResolved(), "[ 0 0 595 842 ]");
    EXPECT_TRUE(kids[i].getKey("/Resources").getKey("/Font").isDictionary());
    auto rotate = kids[i].getKey("/Rotate");
    // An absent /Rotate counts as 0, matching the third page, which never inherited one.
    EXPECT_EQ(rotate.isInteger() ? rotate.getIntValue() : 0, rotations[i]);
  }
}

TEST(RepairDetails, PageWithoutAnyMediaBoxBecomesLetter) {
  TempDir dir;
  auto result = vp::prepare(repair_case("no_media_box_anywhere").make(dir), "");
  ASSERT_TRUE(std::holds_alternative<vp::Prepared>(result));
  const auto& bytes = std::get<vp::Prepared>(result).bytes;
  QPDF reread;
  reread.processMemoryFile("prepared", bytes.data(), bytes.size());
  auto first = reread.getAllPages().at(0);
  EXPECT_EQ(first.getKey("/MediaBox").unparse(), "[ 0 0 612 792 ]");
}

// Beyond repair, and not a PDF at all: plain words, qpdf's text last.
TEST(Refusals, WhatCannotBeReadSaysWhyInPlainWords) {
  struct Case {
    const char* name;
    std::string bytes;
    vp::Failure kind;
    const char* text_starts;
  };
  const std::string whole = sample_pdf(2);
  // The PNG case starts with that format's signature followed by zeros. The 1100 leading spaces
  // push a valid PDF's header past the first 1024 bytes, where a header is looked for. The last
  // two cases do look like PDF but cannot be rebuilt.
  const Case cases[] = {
      {"empty", "", vp::Failure::not_pdf, "the file is empty"},
      {"text", "oops\n", vp::Failure::not_pdf, "this file is not a PDF"},
      {"png", "\x89PNG\r\n\x1a\n" + std::string(100, '\0'), vp::Failure::not_pdf,
       "this file is not a PDF"},
      {"header_after_1024_bytes", std::string(1100, ' ') + whole, vp::Failure::not_pdf,
       "this file is not a PDF"},
      {"no_table_no_trailer", whole.substr(0, whole.find("xref")), vp::Failure::damaged,
       "this PDF is damaged in a way Velloria cannot repair (qpdf: "},
      {"header_only", "%PDF-1.7\n", vp::Failure::damaged,
       "this PDF is damaged in a way Velloria cannot repair (qpdf: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto inspected = vp::inspect(c.bytes, "");
    auto prepared = vp::prepare(c.bytes, "");
    for (const vp::Error* error :
         {std::get_if<vp::Error>(&inspected), std::get_if<vp::Error>(&prepared)}) {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->kind, c.kind);
      // rfind starting at position 0 can only match at the start, so this checks that the text
      // begins with the expected words.
      EXPECT_EQ(error->text.rfind(c.text_starts, 0), 0u) << error->text;
      if (c.kind == vp::Failure::damaged) {
        // A damaged file's text ends by closing the "(qpdf: " bracket, so qpdf's own message comes
        // last and whole.
        EXPECT_EQ(error->text.back(), ')');
      }
      // Keeps every refusal short, even when qpdf's message is long.
      EXPECT_LT(error->text.size(), 260u) << error->text;
    }
  }
}

// A document past the limit is refused without a byte of it being read: the
// memory behind it is not even readable.
TEST(Refusals, HugeInputIsRefusedBeforeItIsRead) {
  const std::size_t size = vp::kMaxDocumentBytes + 1;
  // PROT_NONE makes any read of the region fault, so a passing test proves the size is checked
  // first. MAP_NORESERVE lets this oversized region be mapped without reserving memory for it.
  void* region =
      ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  const std::string_view huge(static_cast<const char*>(region), size);
  const std::string small = sample_pdf(1);
  auto inspected = vp::inspect(huge, "");
  auto prepared = vp::prepare(huge, "");
  // finish is checked with the huge input in each position, as the completed copy and as the
  // source.
  auto finished_copy = vp::finish(huge, small, "");
  auto finished_source = vp::finish(small, huge, "");
  for (const vp::Error* error :
       {std::get_if<vp::Error>(&inspected), std::get_if<vp::Error>(&prepared),
        std::get_if<vp::Error>(&finished_copy), std::get_if<vp::Error>(&finished_source)}) {
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, vp::Failure::too_large);
    // The exact text expected for one byte over the limit.
    EXPECT_EQ(error->text, "this PDF is too large (513 MB; the limit is 512 MB)");
  }
  ::munmap(region, size);
}

// Only a signature field with a value makes a document signed.
TEST(Signatures, OnlyAFieldWithAValueCounts) {
  // Object 7, the value a signed field points to; its contents are placeholders, since only the
  // field's /V is examined.
  const std::string signature =
      "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 0 0 0] "
      "/Contents <00> >>";
  struct Case {
    const char* name;
    std::string field;  // object 6; object 7 is a signature value, object 8 a kid
    bool signed_;
  };
  const Case cases[] = {
      {"signed",
       "<< /FT /Sig /T (s) /V 7 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 4 0 R >>",
       true},
      {"empty", "<< /FT /Sig /T (s) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 4 0 R >>",
       false},
      {"value_null", "<< /FT /Sig /T (s) /V null /Type /Annot /Subtype /Widget /Rect [0 0 0 0] >>",
       false},
      {"text_field_with_value",
       "<< /FT /Tx /T (t) /V (hello) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] >>", false},
      // Type and value handed down from a parent field to its widget.
      {"inherited", "<< /FT /Sig /T (s) /V 7 0 R /Kids [8 0 R] >>", true},
      // A field that is its own kid must not hang or crash the reading.
      {"field_loop", "<< /FT /Sig /T (s) /Kids [6 0 R 8 0 R] >>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A field without kids is its own widget, so the page annotates object 6. With kids, the page
    // annotates object 8, the widget whose /Parent is 6. In field_loop, 6 lists itself among its
    // kids and has no /V, so it must come out unsigned without hanging.
    const std::string pdf = build_pdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> >>",
         "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", kFont,
         page(2, 5,
              "/MediaBox [0 0 612 792] /Annots [" +
                  std::string(c.field.find("/Kids") != std::string::npos ? "8" : "6") + " 0 R]"),
         content("Signed?"), c.field, signature,
         "<< /Parent 6 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 4 0 R >>"});
    auto result = vp::inspect(pdf, "");
    ASSERT_TRUE(std::holds_alternative<vp::Inspection>(result)) << std::get<vp::Error>(result).text;
    EXPECT_EQ(std::get<vp::Inspection>(result).signed_, c.signed_);
  }
}

}  // namespace
