#include "pdf/pages.h"

#include <array>
#include <qpdf/QPDFExc.hh>
#include <set>

namespace velloria::pdf {
namespace {

constexpr std::array<const char*, 4> kInheritable = {"/Resources", "/MediaBox", "/CropBox",
                                                     "/Rotate"};

bool is_page_object(QPDFObjectHandle object) {
  return object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page");
}

// The page objects of a file whose tree cannot be walked.
std::vector<QPDFObjectHandle> scan_for_pages(QPDF& qpdf) {
  std::vector<QPDFObjectHandle> pages;
  for (auto& object : qpdf.getAllObjects()) {
    if (is_page_object(object)) pages.push_back(object);
  }
  return pages;
}

// What a page of a broken tree would have inherited, looked up along /Parent.
void copy_inherited(QPDFObjectHandle page) {
  for (const char* key : kInheritable) {
    if (page.hasKey(key)) continue;
    std::set<QPDFObjGen> seen;
    for (auto node = page.getKey("/Parent"); node.isDictionary(); node = node.getKey("/Parent")) {
      if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
      if (node.hasKey(key)) {
        auto value = node.getKey(key);
        // A shared indirect value stays shared; a direct one is the page's own.
        page.replaceKey(key, value.isIndirect() ? value : value.shallowCopy());
        break;
      }
    }
  }
}

bool is_rectangle(QPDFObjectHandle box) {
  if (!box.isArray() || box.getArrayNItems() != 4) return false;
  for (auto& item : box.getArrayAsVector()) {
    if (!item.isNumber()) return false;
  }
  return true;
}

}  // namespace

std::vector<QPDFObjectHandle> find_pages(QPDF& qpdf) {
  std::vector<QPDFObjectHandle> pages;
  try {
    if (qpdf.getRoot().getKey("/Pages").isDictionary()) pages = qpdf.getAllPages();
  } catch (const QPDFExc&) {
    pages.clear();
  } catch (const std::logic_error&) {
    pages.clear();
  }
  if (pages.empty()) pages = scan_for_pages(qpdf);
  return pages;
}

void flatten_page_tree(QPDF& qpdf, const std::vector<QPDFObjectHandle>& pages) {
  auto root = qpdf.getRoot();
  auto tree = root.getKey("/Pages");
  const bool walked = tree.isDictionary() && qpdf.everCalledGetAllPages();
  // Along /Parent, as viewers resolve inheritance. (qpdf's own
  // pushInheritedAttributesToPage recurses forever on a tree with a loop.)
  for (auto page : pages) copy_inherited(page);
  if (!tree.isDictionary() || !tree.isIndirect()) {
    tree = qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    root.replaceKey("/Pages", tree);
  }
  for (const char* key : kInheritable) tree.removeKey(key);
  for (auto page : pages) {
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/Parent", tree);
    // Viewers read resources of any other kind as none; pdf-lib stops at them.
    if (page.hasKey("/Resources") && !page.getKey("/Resources").isDictionary()) {
      page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    }
    // Viewers show a page without a usable box as US Letter; so does the copy.
    if (!is_rectangle(page.getKey("/MediaBox"))) {
      page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 612 792]"));
    }
  }
  tree.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
  // pdf-lib finds the tree only through a catalog that says it is one; a
  // rebuilt file's root sometimes does not.
  root.replaceKey("/Type", QPDFObjectHandle::newName("/Catalog"));
  tree.replaceKey("/Kids", QPDFObjectHandle::newArray(pages));
  tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
  if (walked) qpdf.updateAllPagesCache();
}

}  // namespace velloria::pdf
