// Files dropped onto the window. What a dropped file is comes from its first
// bytes, never from its name or from what the page might say about it: a PDF
// is opened, a PNG or JPEG picture is placed where it was dropped, anything
// else is left alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/content.h"

namespace velloria {

// What a drop asks for, in the order the files were dropped.
struct DropDecision {
  // PDFs to open: the first opens, the others are named as not opened.
  std::vector<std::string> documents;
  // Pictures to place at the drop point (only when no PDF came along: the
  // document they would go on is about to be replaced).
  std::vector<std::string> pictures;
};

DropDecision decide_drop(const std::vector<std::string>& paths);

// The detail of the "picture-dropped" event: `{"paths": [...], "x": .., "y": ..}`,
// the point in the web view's CSS pixels.
std::string picture_drop_json(const std::vector<std::string>& paths, double x, double y);

}  // namespace velloria
