/*
 * Serves the shell's font requests: choosing faces for a family and text, sending a face's bytes,
 * shaping one line over chosen faces and building a compressed subset. Each command first reads
 * its JSON argument object through read_object, where every Member pairs a key with a reader that
 * fills a local and records a problem for that argument. Only then does it touch the catalog. The
 * face ids the other commands take are those font_faces handed out, since the catalog finds only
 * faces that cover loaded. font_command_named binds each command to the process's system catalog
 * for registration.
 */
#include "fonts/commands.h"

#include <glib.h>

#include <cstring>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fonts/flate.h"
#include "fonts/shaper.h"
#include "fonts/subset.h"
#include "fonts/text.h"
#include "shell/args.h"
#include "shell/json_reader.h"

namespace velloria {
namespace {

constexpr std::string_view kFontFaces = "font_faces";
constexpr std::string_view kFontFace = "font_face";
constexpr std::string_view kShapeText = "shape_text";
constexpr std::string_view kFontSubset = "font_subset";

constexpr std::size_t kMaxFamily = 200;    // bytes
constexpr std::size_t kMaxFaces = 64;      // ids in one shape_text call
constexpr std::size_t kMaxGlyphs = 65536;  // glyphs in one font_subset call

// What a member reader found: a syntax error stops everything; a problem with
// the value is kept for the member's own argument.
using MemberReader = std::function<bool(JsonReader& in, std::string& problem)>;

// One expected key of the argument object, built fresh for each call; name views a string literal,
// so it outlives the Member.
struct Member {
  Member(std::string_view member_name, MemberReader reader)
      : name(member_name), read(std::move(reader)) {}
  std::string_view name;
  MemberReader read;
  bool seen = false;
  std::string problem;
};

// Two keys give "`a` or `b`", three give "`a`, `b`, or `c`", and one gives just "`a`".
std::string expected_keys(const std::vector<Member>& members) {
  std::string text;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) text += i + 1 == members.size() ? (members.size() == 2 ? " or " : ", or ") : ", ";
    text += "`" + std::string(members[i].name) + "`";
  }
  return text;
}

// The argument object: every member known, required and well-typed. Syntax
// errors name the first argument; the others name the argument at fault, in
// the order the members are listed.
std::optional<ArgError> read_object(std::string_view json, std::vector<Member>& members) {
  std::optional<ArgError> unknown;
  // A repeated key is read again with its problem cleared first, so the last occurrence decides.
  const auto member = [&](JsonReader& in, const std::string& key) {
    for (auto& m : members) {
      if (m.name != key) continue;
      m.seen = true;
      m.problem.clear();
      return m.read(in, m.problem);
    }
    // Only the first unknown key is reported; its value is still skipped so the rest of the object
    // is checked for syntax.
    if (!unknown) {
      unknown = ArgError{key, "unknown field `" + key + "`, expected " + expected_keys(members)};
    }
    return in.skip_value();
  };
  // members must not be empty: a syntax error is charged to the first member's name.
  if (auto error = read_argument_object(json, members.front().name, member)) return error;
  // Precedence: a syntax error, then an unknown key, then for each member in list order a missing
  // key before a bad value.
  if (unknown) return unknown;
  for (const auto& m : members) {
    if (!m.seen)
      return ArgError{std::string(m.name), "missing required key " + std::string(m.name)};
    if (!m.problem.empty()) return ArgError{std::string(m.name), m.problem};
  }
  return std::nullopt;
}

// Returns false only when the value cannot be skipped, which is a syntax error; otherwise it sets
// a message such as 'invalid type: <found> at index 2, expected a font face id' and lets reading
// go on.
bool wrong_type(JsonReader& in, std::string& problem, std::string_view expected,
                std::string_view where = {}) {
  std::string description;
  if (!in.describe_and_skip(description)) return false;
  problem = "invalid type: " + description;
  problem += where;
  problem += ", expected ";
  problem += expected;
  return true;
}

// A string member; `check` may describe what is wrong with its value.
MemberReader string_reader(std::string& out,
                           std::function<std::string(const std::string&)> check = nullptr) {
  // out is captured by reference, so the string it fills must outlive the reader, as each
  // command's locals do. An empty string from check means the value is fine.
  return [&out, check](JsonReader& in, std::string& problem) {
    if (in.peek() != '"') return wrong_type(in, problem, "a string");
    out.clear();
    if (!in.read_string(&out)) return false;
    if (check) problem = check(out);
    return true;
  };
}

// A list of elements, each read by `element` (which is told its index).
MemberReader list_reader(std::function<bool(JsonReader&, std::string&, std::size_t)> element,
                         std::function<void()> reset, std::string_view expected) {
  return [element, reset, expected](JsonReader& in, std::string& problem) {
    if (in.peek() != '[') return wrong_type(in, problem, expected);
    // reset empties anything an earlier occurrence of the same key filled.
    reset();
    in.consume('[');
    in.skip_ws();
    if (in.consume(']')) return true;
    for (std::size_t index = 0;; ++index) {
      in.skip_ws();
      // After the first bad element the rest are only skipped, so one problem is kept while the
      // list's syntax is still checked to its end.
      if (problem.empty()) {
        if (!element(in, problem, index)) return false;
      } else if (!in.skip_value()) {
        return false;
      }
      in.skip_ws();
      if (in.consume(',')) continue;
      if (in.consume(']')) return true;
      return in.fail(in.at_end() ? "unexpected end, expected ',' or ']'"
                                 : "unexpected character, expected ',' or ']'");
    }
  };
}

std::string at_index(std::size_t index) { return " at index " + std::to_string(index); }

std::string check_text(const std::string& text, std::size_t limit) {
  // The limit is in the units fonts::utf16_length counts, not in bytes.
  const std::size_t length = fonts::utf16_length(text);
  if (length > limit) {
    return "the text is " + std::to_string(length) + " characters long, more than the " +
           std::to_string(limit) + " accepted";
  }
  return {};
}

std::string no_nul(const std::string& text) {
  // A NUL would cut the family short where the catalog hands it to fontconfig as a C string.
  return text.find('\0') != std::string::npos ? "a NUL character is not allowed" : std::string();
}

// Names and texts from fonts are UTF-8 as a rule; a stray byte must not
// end the call.
shell::Reply json_reply(const nlohmann::json& answer) {
  // The replace handler writes invalid UTF-8 as U+FFFD instead of throwing.
  return shell::Reply::json(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

shell::Reply arg_failure(std::string_view command, const ArgError& error) {
  return shell::Reply::error(shell::invalid_args(error.argument, command, error.reason));
}

shell::Reply unknown_face(const std::string& id) {
  return shell::Reply::error("Unknown font face: " + id);
}

nlohmann::json code_points(const std::vector<char32_t>& chars) {
  auto list = nlohmann::json::array();
  for (const char32_t c : chars) list.push_back(static_cast<std::uint32_t>(c));
  return list;
}

const char* format_name(fonts::Outlines format) {
  return format == fonts::Outlines::cff ? "cff" : "truetype";
}

std::string base64(const std::string& bytes) {
  // g_base64_encode allocates; the unique_ptr frees that text after it is copied into the returned
  // string.
  const std::unique_ptr<gchar, decltype(&g_free)> text(
      g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), g_free);
  return text.get();
}

}  // namespace

shell::Reply font_faces(fonts::FontCatalog& catalog, std::string_view json) {
  std::string family;
  std::string text;
  std::vector<Member> members = {
      {"family", string_reader(family,
                               [](const std::string& value) -> std::string {
                                 if (value.empty())
                                   return "expected a font family name, found \"\"";
                                 if (value.size() > kMaxFamily)
                                   return "the family name is too long";
                                 return no_nul(value);
                               })},
      {"text",
       string_reader(text,
                     [](const std::string& value) { return check_text(value, kMaxCoverText); })},
  };
  if (auto error = read_object(json, members)) return arg_failure(kFontFaces, *error);

  // cover loads faces and gives them ids, which are what the other commands take.
  auto result = catalog.cover(family, text);
  if (auto* failure = std::get_if<std::string>(&result)) return shell::Reply::error(*failure);
  const auto& coverage = std::get<fonts::Coverage>(result);
  auto faces = nlohmann::json::array();
  for (const auto& face : coverage.faces) {
    faces.push_back({{"id", face.id},
                     {"family", face.family},
                     {"style", face.style},
                     {"postscriptName", face.postscript_name},
                     {"format", format_name(face.format)},
                     {"unitsPerEm", face.units_per_em},
                     {"color", face.color},
                     {"ascent", face.ascent},
                     {"descent", face.descent},
                     {"lineGap", face.line_gap}});
  }
  nlohmann::json answer = {{"faces", std::move(faces)}, {"missing", code_points(coverage.missing)}};
  return json_reply(answer);
}

shell::Reply font_face(fonts::FontCatalog& catalog, std::string_view json) {
  std::string id;
  std::vector<Member> members = {{"id", string_reader(id)}};
  if (auto error = read_object(json, members)) return arg_failure(kFontFace, *error);
  auto face = catalog.find(id);
  if (!face) return unknown_face(id);
  // The bytes are built on the first request for this face and kept, so repeated calls send the
  // same data.
  return shell::Reply::binary(face->bytes());
}

shell::Reply shape_text(fonts::FontCatalog& catalog, std::string_view json) {
  std::string text;
  std::vector<std::string> ids;
  std::string direction_name;
  std::vector<Member> members = {
      {"text", string_reader(text,
                             [](const std::string& value) -> std::string {
                               if (value.find_first_of("\n\r") != std::string::npos) {
                                 return "expected one line, found a line break";
                               }
                               return check_text(value, kMaxLineText);
                             })},
      {"faces", list_reader(
                    [&ids](JsonReader& in, std::string& problem, std::size_t index) {
                      if (in.peek() != '"') {
                        return wrong_type(in, problem, "a font face id", at_index(index));
                      }
                      ids.emplace_back();
                      return in.read_string(&ids.back());
                    },
                    [&ids] { ids.clear(); }, "an array of font face ids")},
      {"direction", string_reader(direction_name,
                                  [](const std::string& value) -> std::string {
                                    if (value == "ltr" || value == "rtl" || value == "auto")
                                      return {};
                                    return "unknown variant `" + value.substr(0, 40) +
                                           "`, expected `ltr`, `rtl`, or `auto`";
                                  })},
  };
  if (auto error = read_object(json, members)) return arg_failure(kShapeText, *error);
  // An empty list passes read_object, so the lower bound is checked here.
  if (ids.empty()) return arg_failure(kShapeText, {"faces", "expected at least one font face id"});
  if (ids.size() > kMaxFaces) {
    return arg_failure(kShapeText,
                       {"faces", "more than " + std::to_string(kMaxFaces) + " font faces"});
  }

  std::vector<std::shared_ptr<const fonts::LoadedFace>> loaded;
  std::vector<fonts::ShapingFace> faces;
  // Any unknown id ends the call before shaping; a repeated id simply gets a second place in
  // faces.
  for (const auto& id : ids) {
    auto face = catalog.find(id);
    if (!face) return unknown_face(id);
    // ShapingFace holds raw pointers into the face, which stays alive because loaded keeps its
    // shared_ptr until shaping is done.
    faces.push_back({face->font(), [f = face.get()](char32_t c) { return f->covers(c); }});
    loaded.push_back(std::move(face));
  }
  // direction_name is already one of ltr, rtl or auto, so anything else here is auto.
  const auto direction = direction_name == "ltr"   ? fonts::Direction::ltr
                         : direction_name == "rtl" ? fonts::Direction::rtl
                                                   : fonts::Direction::automatic;
  const auto line = fonts::shape_line(text, faces, direction);

  auto runs = nlohmann::json::array();
  for (const auto& run : line.runs) {
    auto glyphs = nlohmann::json::array();
    for (const auto& g : run.glyphs) {
      glyphs.push_back({{"gid", g.gid},
                        {"cluster", g.cluster},
                        {"ax", g.ax},
                        {"ay", g.ay},
                        {"dx", g.dx},
                        {"dy", g.dy}});
    }
    // run.face is a place in faces, which follows ids one for one, so it maps back to the id the
    // caller sent.
    runs.push_back({{"face", ids[run.face]},
                    {"rtl", run.rtl},
                    {"start", run.start},
                    {"end", run.end},
                    {"glyphs", std::move(glyphs)}});
  }
  nlohmann::json answer = {{"direction", line.rtl ? "rtl" : "ltr"},
                           {"runs", std::move(runs)},
                           {"missing", code_points(line.missing)}};
  return json_reply(answer);
}

shell::Reply font_subset(fonts::FontCatalog& catalog, std::string_view json) {
  std::string id;
  std::vector<std::uint32_t> glyphs;
  std::vector<Member> members = {
      {"face", string_reader(id)},
      {"glyphs", list_reader(
                     [&glyphs](JsonReader& in, std::string& problem, std::size_t index) {
                       std::optional<std::uint32_t> value;
                       std::string found;
                       // value is empty when read_uint rejects the element, and found then
                       // describes it for the message.
                       if (!in.read_uint(65535, value, found)) return false;
                       if (!value) {
                         problem =
                             found + at_index(index) + ", expected a glyph id from 0 to 65535";
                       } else if (glyphs.size() >= kMaxGlyphs) {
                         problem = "more than " + std::to_string(kMaxGlyphs) + " glyphs";
                       } else {
                         glyphs.push_back(*value);
                       }
                       return true;
                     },
                     [&glyphs] { glyphs.clear(); }, "an array of glyph ids")},
  };
  if (auto error = read_object(json, members)) return arg_failure(kFontSubset, *error);
  auto face = catalog.find(id);
  if (!face) return unknown_face(id);
  // Ids are checked against this face only once it is found: in a 300-glyph face, glyph 300 is
  // refused with its index named.
  const unsigned count = hb_face_get_glyph_count(face->face());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (glyphs[i] >= count) {
      return arg_failure(
          kFontSubset,
          {"glyphs", "glyph " + std::to_string(glyphs[i]) + at_index(i) +
                         " is not in the face, which has " + std::to_string(count) + " glyphs"});
    }
  }
  if (face->info().color) return shell::Reply::error("Velloria cannot save colour emoji yet.");

  auto result = fonts::subset_face(face->face(), glyphs);
  if (auto* failure = std::get_if<std::string>(&result)) return shell::Reply::error(*failure);
  const auto& subset = std::get<fonts::Subset>(result);
  // Compressed here, where zlib is native (the page keeps the answer and
  // writes the program into the file as it is).
  const std::string flate_program = fonts::flate_compress(subset.program);
  // An empty compressed program is taken as a failed compression.
  if (flate_program.empty()) return shell::Reply::error("out of memory");
  auto codes = nlohmann::json::array();
  // codes pairs each glyph id with its code, and widths each code with its width, as two-element
  // arrays.
  for (const auto& [gid, code] : subset.codes) codes.push_back({gid, code});
  auto widths = nlohmann::json::array();
  for (const auto& [code, width] : subset.widths) widths.push_back({code, width});
  // programLength is the size of the program before compression; flateProgram carries it
  // compressed and base64-encoded.
  nlohmann::json answer = {
      {"format", format_name(subset.format)},
      {"flateProgram", base64(flate_program)},
      {"programLength", subset.program.size()},
      {"cidKeyed", subset.cid_keyed},
      {"codes", std::move(codes)},
      {"widths", std::move(widths)},
      {"postscriptName", subset.postscript_name},
      {"unitsPerEm", subset.units_per_em},
      {"ascent", subset.ascent},
      {"descent", subset.descent},
      {"capHeight", subset.cap_height},
      {"bbox", {subset.bbox[0], subset.bbox[1], subset.bbox[2], subset.bbox[3]}},
      {"italicAngle", subset.italic_angle},
      {"flags", subset.flags},
  };
  return json_reply(answer);
}

FontCommand font_command_named(std::string_view name) {
  struct Entry {
    std::string_view name;
    FontCommand command;
  };
  // Each entry binds a command to the process's system catalog; the lambdas capture nothing, which
  // lets the table be constexpr.
  static constexpr Entry kCommands[] = {
      {kFontFaces, [](std::string_view json) { return font_faces(fonts::system_catalog(), json); }},
      {kFontFace, [](std::string_view json) { return font_face(fonts::system_catalog(), json); }},
      {kShapeText, [](std::string_view json) { return shape_text(fonts::system_catalog(), json); }},
      {kFontSubset,
       [](std::string_view json) { return font_subset(fonts::system_catalog(), json); }},
  };
  for (const auto& entry : kCommands) {
    // A byte comparison of equal-length names, the same test as string_view equality; an unknown
    // name gives nullptr.
    if (entry.name.size() == name.size() &&
        std::memcmp(entry.name.data(), name.data(), name.size()) == 0) {
      return entry.command;
    }
  }
  return nullptr;
}

shell::CommandSet font_commands(std::string_view window) {
  shell::CommandSet set;
  // Every name in kFontCommandNames is added on kFontsLane for this window, with whatever command
  // font_command_named returns for it.
  for (const std::string_view name : kFontCommandNames)
    set.add(shell::answered_command(std::string(name), kFontsLane, font_command_named(name)),
            window);
  return set;
}

}  // namespace velloria
