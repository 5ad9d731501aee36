// Finding a document's pages however its page tree is broken, and replacing
// the tree with a single flat node. Internal to the pdf library.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <vector>

namespace velloria::pdf {

// The pages in reading order. A tree qpdf cannot walk (no /Pages, a node that
// is not a dictionary, no pages found) falls back to every page object in
// the file, in object order, as viewers do in their recovery.
std::vector<QPDFObjectHandle> find_pages(QPDF& qpdf);

// Makes `pages` the only kids of the root /Pages node, each with its inherited
// attributes (resources, boxes, rotation) on itself and a media box at least.
void flatten_page_tree(QPDF& qpdf, const std::vector<QPDFObjectHandle>& pages);

}  // namespace velloria::pdf
