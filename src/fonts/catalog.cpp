/*
 * Gives out HarfBuzz faces for font families, using fontconfig to rank them. fallback_order asks
 * fontconfig once per family for every installed sfnt face, best first, and keeps that list. load
 * opens one entry after checking that its resolved path lies inside the font folders, then files
 * the face by file and index and under a new id, or records why it was refused. cover walks a
 * text's clusters to pick the best match and only the fallbacks it needs, and find returns a
 * picked face by id. Both take mutex_, which covers fallback_order, load and every map they
 * change.
 */
#include "fonts/catalog.h"

#include <hb-ot.h>

#include <climits>
#include <cstdlib>
#include <set>

#include "fonts/text.h"

namespace fonts {

struct FontCatalog::Candidate {
  std::string path;
  unsigned index = 0;
  std::string family;
  std::string style;
  std::string postscript_name;
  CharSet coverage;

  bool covers(char32_t c) const { return coverage && FcCharSetHasChar(coverage.get(), c); }
};

namespace {

std::string string_of(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

// Follows every link and '..' through realpath, and gives nothing when the path does not exist or
// cannot be resolved, so a missing file fails here rather than later.
std::optional<std::string> resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return std::nullopt;
  return std::string(buffer);
}

// HarfBuzz reads sfnt faces only: TrueType and OpenType outlines, single or
// in a collection. Type 1 and bitmap-only formats are left to fontconfig's
// other users.
bool is_sfnt_format(FcPattern* pattern) {
  const std::string format = string_of(pattern, FC_FONTFORMAT);
  return format == "TrueType" || format == "CFF";
}

}  // namespace

// font_ is made from face_ in the initialiser list, which works because face_ is declared before
// font_ and is therefore already set.
LoadedFace::LoadedFace(FaceInfo info, std::string path, unsigned index, Blob file, Face face,
                       CharSet coverage)
    : info_(std::move(info)),
      path_(std::move(path)),
      index_(index),
      file_(std::move(file)),
      face_(std::move(face)),
      font_(hb_font_create(face_.get())),
      coverage_(std::move(coverage)) {}

bool LoadedFace::covers(char32_t c) const {
  return coverage_ && FcCharSetHasChar(coverage_.get(), c);
}

// call_once makes concurrent first callers wait for a single build; afterwards the same string is
// returned by reference for the face's lifetime.
const std::string& LoadedFace::bytes() const {
  std::call_once(bytes_once_, [this] { bytes_ = single_face(file_.get(), index_); });
  return bytes_;
}

// With a null config, fontconfig's current configuration is taken with a new reference and held in
// owned_config_; config_ is the raw pointer every later fontconfig call uses.
FontCatalog::FontCatalog(Config config) : owned_config_(std::move(config)) {
  if (!owned_config_) owned_config_.reset(FcConfigReference(nullptr));
  config_ = owned_config_.get();
  StrList dirs(FcConfigGetFontDirs(config_));
  while (FcChar8* dir = dirs ? FcStrListNext(dirs.get()) : nullptr) {
    if (auto real = resolved(reinterpret_cast<const char*>(dir))) {
      // The trailing slash makes the prefix test match whole folders: '/usr/share/fonts/' does not
      // match '/usr/share/fonts-extra/a.ttf'.
      if (real->empty() || real->back() != '/') real->push_back('/');
      folders_.push_back(std::move(*real));
    }
  }
}

FontCatalog::~FontCatalog() = default;

// The path is resolved before the prefix test, so a link inside a folder that points outside it is
// not counted as inside.
bool FontCatalog::inside_font_folders(const std::string& path) const {
  const auto real = resolved(path);
  if (!real) return false;
  for (const auto& folder : folders_) {
    if (real->compare(0, folder.size(), folder) == 0) return true;
  }
  return false;
}

// Built once per family name and then served from orders_; std::map keeps each vector in place, so
// the returned reference stays valid as other families are added.
const std::vector<FontCatalog::Candidate>& FontCatalog::fallback_order(const std::string& family) {
  auto found = orders_.find(family);
  if (found != orders_.end()) return found->second;

  std::vector<Candidate> order;
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(config_, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  // Untrimmed: every installed face, best first, so that each character can
  // fall back as far as it needs to.
  FontSet sorted(FcFontSort(config_, pattern.get(), FcFalse, nullptr, &result));
  std::set<std::pair<std::string, unsigned>> seen;
  for (int i = 0; sorted && i < sorted->nfont; ++i) {
    FcPattern* font = sorted->fonts[i];
    Candidate c;
    c.path = string_of(font, FC_FILE);
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    // Named instances of variable fonts (index above 0xFFFF) are not faces
    // of their own in the file.
    if (c.path.empty() || index < 0 || index > 0xFFFF || !is_sfnt_format(font)) continue;
    c.index = static_cast<unsigned>(index);
    // A file and index already taken keeps its earlier, better-ranked place; later duplicates are
    // dropped.
    if (!seen.insert({c.path, c.index}).second) continue;
    c.family = string_of(font, FC_FAMILY);
    c.style = string_of(font, FC_STYLE);
    c.postscript_name = string_of(font, FC_POSTSCRIPT_NAME);
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch && charset) {
      c.coverage.reset(FcCharSetCopy(charset));
    }
    order.push_back(std::move(c));
  }
  return orders_.emplace(family, std::move(order)).first->second;
}

// Loads are remembered both ways: a success comes back from by_file_ and a refusal from refused_,
// so each file and index is opened and checked at most once per catalog.
std::shared_ptr<const LoadedFace> FontCatalog::load(const Candidate& c) {
  const auto key = std::make_pair(c.path, c.index);
  if (auto found = by_file_.find(key); found != by_file_.end()) return found->second;
  if (refused_.count(key)) return nullptr;
  const auto refuse = [&](std::string why) {
    refused_.emplace(key, std::move(why));
    return nullptr;
  };
  if (!inside_font_folders(c.path)) return refuse("outside the font folders");
  const auto real = resolved(c.path);
  if (!real) return refuse("cannot be resolved");
  Blob file(hb_blob_create_from_file_or_fail(real->c_str()));
  if (!file) return refuse("cannot be read");
  if (c.index >= hb_face_count(file.get())) return refuse("has no such face");
  Face face(hb_face_create(file.get(), c.index));
  if (hb_face_get_glyph_count(face.get()) == 0) return refuse("has no glyphs");

  FaceInfo info;
  // Ids count loaded faces, which are never removed, so the first load is 'f1', the next 'f2', and
  // no id repeats.
  info.id = "f" + std::to_string(by_id_.size() + 1);
  info.family = c.family;
  info.style = c.style;
  info.postscript_name = c.postscript_name;
  info.format = outline_format(face.get());
  info.units_per_em = units_per_em(face.get());
  info.color = draws_colour_only(face.get());
  {
    // A new font's scale is the face's units per em: positions are design units.
    Font metrics(hb_font_create(face.get()));
    hb_position_t value = 0;
    hb_ot_metrics_get_position_with_fallback(metrics.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER,
                                             &value);
    info.ascent = value;
    hb_ot_metrics_get_position_with_fallback(metrics.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER,
                                             &value);
    info.descent = value;
    hb_ot_metrics_get_position_with_fallback(metrics.get(), HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP,
                                             &value);
    info.line_gap = value;
  }
  auto loaded = std::make_shared<const LoadedFace>(
      std::move(info), *real, c.index, std::move(file), std::move(face),
      CharSet(c.coverage ? FcCharSetCopy(c.coverage.get()) : nullptr));
  by_file_.emplace(key, loaded);
  by_id_.emplace(loaded->info().id, loaded);
  return loaded;
}

std::variant<Coverage, std::string> FontCatalog::cover(const std::string& family,
                                                       std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto& order = fallback_order(family);

  // The best match is the first face of the order that can be used.
  std::size_t best = order.size();
  // Keyed by place in the order, so iterating it later lists the best match first and the
  // fallbacks in fontconfig's ranking.
  std::map<std::size_t, std::shared_ptr<const LoadedFace>> chosen;  // by place in the order
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Faces that fail to load are skipped; the first that loads is the best match even if it
    // covers none of the text.
    if (auto face = load(order[i])) {
      best = i;
      chosen.emplace(i, std::move(face));
      break;
    }
  }
  if (best == order.size()) return std::string("No usable font is installed.");

  // The first usable face after the best match that covers all of `wanted`.
  const auto fallback_for = [&](const std::vector<char32_t>& wanted) -> std::size_t {
    // Only faces after the best match are tried, since the earlier ones failed to load and the
    // caller checks the best match itself. Coverage is judged from fontconfig's charset before any
    // file is opened.
    for (std::size_t i = best + 1; i < order.size(); ++i) {
      bool all = true;
      for (const char32_t c : wanted) all = all && order[i].covers(c);
      if (!all) continue;
      if (auto it = chosen.find(i); it != chosen.end()) return i;
      if (auto face = load(order[i])) {
        chosen.emplace(i, std::move(face));
        return i;
      }
    }
    return order.size();
  };

  Coverage out;
  std::set<char32_t> missing;
  const auto chars = decode_utf8(text);
  const auto starts = cluster_starts(chars);
  std::vector<char32_t> wanted;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : chars.size();
    wanted.clear();
    bool best_covers = true;
    for (std::size_t i = starts[k]; i < end; ++i) {
      if (!needs_glyph(chars[i].value)) continue;
      wanted.push_back(chars[i].value);
      best_covers = best_covers && order[best].covers(chars[i].value);
    }
    if (wanted.empty() || best_covers) continue;
    // Keep the cluster in one face when some face has all of it; otherwise
    // each character goes to the first face that has it.
    if (fallback_for(wanted) != order.size()) continue;
    for (const char32_t c : wanted) {
      if (order[best].covers(c) || fallback_for({c}) != order.size()) continue;
      // The set makes each missing character appear once, in order of first appearance.
      if (missing.insert(c).second) out.missing.push_back(c);
    }
  }
  for (const auto& [place, face] : chosen) out.faces.push_back(face->info());
  return out;
}

std::shared_ptr<const LoadedFace> FontCatalog::find(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = by_id_.find(id);
  return found == by_id_.end() ? nullptr : found->second;
}

FontCatalog& system_catalog() {
  // A function-local static, built on first use over fontconfig's current configuration and shared
  // by every caller.
  static FontCatalog catalog;
  return catalog;
}

}  // namespace fonts
