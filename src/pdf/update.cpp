#include "pdf/update.h"

#include <algorithm>
#include <cctype>
#include <qpdf/QUtil.hh>

#include "pdf/open.h"
#include "pdf/pages.h"

namespace velloria::pdf {
namespace {

bool is_pdf_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

std::size_t skip_space(std::string_view bytes, std::size_t at) {
  while (at < bytes.size() && is_pdf_space(bytes[at])) ++at;
  return at;
}

// Reads decimal digits at `at`; false when there are none or too many.
bool read_number(std::string_view bytes, std::size_t& at, std::int64_t& value) {
  const std::size_t start = at;
  value = 0;
  while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])) &&
         at - start < 15) {
    value = value * 10 + (bytes[at] - '0');
    ++at;
  }
  return at > start;
}

// The offset the last `startxref` names: where every reader starts.
std::optional<std::int64_t> last_startxref(std::string_view bytes) {
  const std::size_t found = bytes.rfind("startxref");
  if (found == std::string_view::npos) return std::nullopt;
  std::size_t at = skip_space(bytes, found + 9);
  std::int64_t offset = 0;
  if (!read_number(bytes, at, offset)) return std::nullopt;
  if (offset <= 0 || static_cast<std::size_t>(offset) >= found) return std::nullopt;
  return offset;
}

// What begins at `offset`: a table ("xref") or a stream ("n g obj"); none
// when it is neither, and the file is not what its last line says.
std::optional<bool> section_is_stream(std::string_view bytes, std::size_t offset) {
  std::size_t at = skip_space(bytes, offset);
  if (bytes.substr(at, 4) == "xref") return false;
  std::int64_t number = 0;
  if (!read_number(bytes, at, number)) return std::nullopt;
  const std::size_t gap = at;
  at = skip_space(bytes, at);
  if (at == gap || !read_number(bytes, at, number)) return std::nullopt;
  const std::size_t gap2 = at;
  at = skip_space(bytes, at);
  if (at == gap2 || bytes.substr(at, 3) != "obj") return std::nullopt;
  return true;
}

std::string reference(QPDFObjectHandle object) {
  return std::to_string(object.getObjectID()) + " " + std::to_string(object.getGeneration()) + " R";
}

}  // namespace

std::optional<UpdateBase> update_base(QPDF& qpdf, std::string_view bytes) {
  if (qpdf.isEncrypted() || take_damage(qpdf)) return std::nullopt;
  const auto prev = last_startxref(bytes);
  if (!prev) return std::nullopt;
  const auto stream = section_is_stream(bytes, static_cast<std::size_t>(*prev));
  if (!stream) return std::nullopt;
  QPDFObjectHandle trailer = qpdf.getTrailer();
  QPDFObjectHandle root = trailer.getKey("/Root");
  if (!root.isIndirect() || !root.isDictionary()) return std::nullopt;

  UpdateBase base;
  base.length = bytes.size();
  base.prev = *prev;
  base.xref_stream = *stream;
  base.root = reference(root);
  QPDFObjectHandle info = trailer.getKey("/Info");
  if (info.isIndirect()) {
    base.info = reference(info);
  } else if (info.isDictionary()) {
    base.info = info.unparse();
  }
  QPDFObjectHandle id = trailer.getKey("/ID");
  if (id.isArray() && id.getArrayNItems() == 2 && id.getArrayItem(0).isString()) {
    base.id0 = QUtil::hex_encode(id.getArrayItem(0).getStringValue());
  }
  // /Size counts every revision's numbers; qpdf's table also holds those of
  // object streams, which a /Size written too small would leave out.
  std::int64_t next = 1;
  QPDFObjectHandle size = trailer.getKey("/Size");
  if (size.isInteger()) next = std::max<std::int64_t>(next, size.getIntValue());
  for (const auto& entry : qpdf.getXRefTable()) {
    next = std::max<std::int64_t>(next, std::int64_t{entry.first.getObj()} + 1);
  }
  base.next_object = next;
  // qpdf may have found damage only while reading the table.
  if (take_damage(qpdf)) return std::nullopt;
  return base;
}

Result<std::string> append_update(std::string_view source, std::string_view section) {
  const Error unreadable{
      Failure::damaged, "the completed copy did not read back as a sound PDF; nothing was written"};
  if (section.empty()) return unreadable;
  std::string completed;
  completed.reserve(source.size() + section.size());
  completed.append(source);
  completed.append(section);
  auto original = open_document(source, "");
  if (auto* error = std::get_if<Error>(&original)) return *error;
  auto copy = open_document(completed, "");
  if (std::holds_alternative<Error>(copy)) return unreadable;
  try {
    QPDF& before = *std::get<Opened>(original).qpdf;
    QPDF& after = *std::get<Opened>(copy).qpdf;
    if (after.isEncrypted() != before.isEncrypted()) return unreadable;
    const auto pages = find_pages(after).size();
    if (take_damage(after) || pages == 0 || pages != find_pages(before).size()) return unreadable;
    // Every object the section adds must be where its table says: a wrong
    // offset shows here, not in a reader later.
    for (const auto& [og, entry] : after.getXRefTable()) {
      if (entry.getType() != 1 || entry.getOffset() < static_cast<qpdf_offset_t>(source.size())) {
        continue;
      }
      (void)after.getObjectByObjGen(og).getTypeCode();
    }
    if (take_damage(after)) return unreadable;
  } catch (...) {
    return unreadable;
  }
  return completed;
}

}  // namespace velloria::pdf
