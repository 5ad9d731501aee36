// The faces installed on the system, as fontconfig finds and orders them,
// under ids handed out by this process. Only files inside fontconfig's font
// folders are ever read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fonts/handles.h"
#include "fonts/sfnt.h"

namespace fonts {

struct FaceInfo {
  std::string id;
  std::string family;
  std::string style;
  std::string postscript_name;
  Outlines format = Outlines::truetype;
  unsigned units_per_em = 1000;
  bool color = false;
  // Vertical metrics in design units (descent negative): where form fields
  // place their lines before any subset is made.
  int ascent = 0;
  int descent = 0;
  int line_gap = 0;
};

// One face handed out: its file, its HarfBuzz face and what it covers.
class LoadedFace {
 public:
  LoadedFace(FaceInfo info, std::string path, unsigned index, Blob file, Face face,
             CharSet coverage);

  const FaceInfo& info() const { return info_; }
  const std::string& path() const { return path_; }
  unsigned index() const { return index_; }
  hb_face_t* face() const { return face_.get(); }
  // A font at the face's design units (scale = units per em).
  hb_font_t* font() const { return font_.get(); }
  bool covers(char32_t c) const;
  // The face as a standalone single-face sfnt, built once.
  const std::string& bytes() const;

 private:
  FaceInfo info_;
  std::string path_;
  unsigned index_;
  Blob file_;
  Face face_;
  Font font_;
  CharSet coverage_;
  mutable std::once_flag bytes_once_;
  mutable std::string bytes_;
};

struct Coverage {
  std::vector<FaceInfo> faces;    // the family's best match first, then fallbacks
  std::vector<char32_t> missing;  // needed characters no usable face covers
};

class FontCatalog {
 public:
  // Over `config`, or fontconfig's current configuration when null.
  explicit FontCatalog(Config config = nullptr);
  FontCatalog(const FontCatalog&) = delete;
  FontCatalog& operator=(const FontCatalog&) = delete;
  ~FontCatalog();

  // The faces that draw `text` (UTF-8) for `family`, in fallback order. An
  // error text when no face at all can be used.
  std::variant<Coverage, std::string> cover(const std::string& family, std::string_view text);

  // A face handed out earlier by cover(), or null for any other id.
  std::shared_ptr<const LoadedFace> find(const std::string& id) const;

  // Whether `path`, with links resolved, lies inside one of fontconfig's
  // font folders.
  bool inside_font_folders(const std::string& path) const;

 private:
  struct Candidate;
  const std::vector<Candidate>& fallback_order(const std::string& family);
  std::shared_ptr<const LoadedFace> load(const Candidate& candidate);

  Config owned_config_;
  FcConfig* config_;
  std::vector<std::string> folders_;  // resolved, each ending in '/'
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Candidate>> orders_;  // by family
  std::map<std::pair<std::string, unsigned>, std::shared_ptr<const LoadedFace>> by_file_;
  std::map<std::string, std::shared_ptr<const LoadedFace>> by_id_;
  std::map<std::pair<std::string, unsigned>, std::string> refused_;  // why a file is not used
};

// The process's catalog over the system's fonts.
FontCatalog& system_catalog();

}  // namespace fonts
