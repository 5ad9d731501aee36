/*
 * Sorts dropped paths by their sniffed content into documents and pictures, and serialises a
 * picture drop for the page.
 */
#include "arrivals/drops.h"

#include <nlohmann/json.hpp>

namespace velloria {

DropDecision decide_drop(const std::vector<std::string>& paths) {
  DropDecision decision;
  for (const std::string& path : paths) {
    switch (content_of_file(path)) {
      case FileContent::kPdf:
        decision.documents.push_back(path);
        break;
      case FileContent::kPng:
      case FileContent::kJpeg:
        decision.pictures.push_back(path);
        break;
      case FileContent::kOther:
        break;
    }
  }
  // For example, dropping a.png, b.pdf and c.txt yields documents {b.pdf} and no pictures, while
  // c.txt is ignored either way.
  if (!decision.documents.empty()) decision.pictures.clear();
  return decision;
}

std::string picture_drop_json(const std::vector<std::string>& paths, double x, double y) {
  const nlohmann::json detail = {{"paths", paths}, {"x", x}, {"y", y}};
  return detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velloria
