// Shared helpers of the font tests: calling the commands over the system's
// fonts and asking fontconfig what is installed.
#pragma once

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fonts/catalog.h"
#include "fonts/commands.h"
#include "fonts/handles.h"

namespace velloria::font_test {

// The answer of a command that must succeed, as JSON.
inline nlohmann::json answer(const shell::Reply& reply) {
  EXPECT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.content_type, "application/json");
  if (!reply.ok) return nlohmann::json();
  return nlohmann::json::parse(reply.body);
}

// The error text of a command that must fail.
inline std::string failure(const shell::Reply& reply) {
  EXPECT_FALSE(reply.ok) << reply.body;
  if (reply.ok) return {};
  return nlohmann::json::parse(reply.body).get<std::string>();
}

inline nlohmann::json faces_for(const std::string& family, const std::string& text) {
  nlohmann::json args = {{"family", family}, {"text", text}};
  return answer(font_faces(fonts::system_catalog(), args.dump()));
}

// The ids of an answer's faces, in order.
inline std::vector<std::string> ids_of(const nlohmann::json& faces_answer) {
  std::vector<std::string> ids;
  for (const auto& face : faces_answer["faces"]) ids.push_back(face["id"]);
  return ids;
}

// Files of installed faces that cover `c`, as fontconfig lists them.
inline std::vector<std::pair<std::string, int>> faces_covering(char32_t c) {
  fonts::CharSet charset(FcCharSetCreate());
  FcCharSetAddChar(charset.get(), c);
  fonts::Pattern pattern(FcPatternCreate());
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, charset.get());
  fonts::ObjectSet objects(FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr));
  fonts::FontSet list(FcFontList(nullptr, pattern.get(), objects.get()));
  std::vector<std::pair<std::string, int>> out;
  for (int i = 0; list && i < list->nfont; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetString(list->fonts[i], FC_FILE, 0, &file);
    FcPatternGetInteger(list->fonts[i], FC_INDEX, 0, &index);
    if (file) out.emplace_back(reinterpret_cast<const char*>(file), index);
  }
  return out;
}

// A graphic character no installed font covers, found by asking fontconfig
// (private use and rarely covered historic scripts first).
inline std::optional<char32_t> uncovered_character() {
  for (const char32_t start : {0x10FFF0u, 0xF0000u, 0x1E900u, 0x11A00u, 0x16A40u, 0xE000u}) {
    for (char32_t c = start; c < start + 16; ++c) {
      if (faces_covering(c).empty()) return c;
    }
  }
  return std::nullopt;
}

inline std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

// The file and face index fontconfig's best match for `family` comes from.
inline std::pair<std::string, int> best_match(const std::string& family) {
  fonts::Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str())));
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  fonts::Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  FcChar8* file = nullptr;
  int index = 0;
  if (match) {
    FcPatternGetString(match.get(), FC_FILE, 0, &file);
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  }
  return {file ? reinterpret_cast<const char*>(file) : "", index};
}

}  // namespace velloria::font_test
