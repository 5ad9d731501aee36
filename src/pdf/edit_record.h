// Velloria's record of a completed copy's items, which the copy's update
// carries in the catalog's page-piece dictionary: /PieceInfo /Velloria
// /Private << /Record stream /Pictures [streams] >>. The record is JSON the
// page reads (page/src/core/editRecord.ts); the host reads only where
// the original revision ends and its SHA-256, to hand the page that revision.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloria::pdf {

struct EditRecord {
  std::string record;                 // the JSON, as written
  std::vector<std::string> pictures;  // the bytes of each picture, in /Pictures order
  std::size_t original_length = 0;    // the original revision: the first bytes of the copy
  std::string original_sha256;        // its SHA-256 as the record gives it
};

// The record `bytes` carries; none for a document without one, an encrypted
// or unreadable one, or a record that is not one this program writes (its
// JSON unreadable, its original not shorter than the copy, a part too large).
std::optional<EditRecord> read_edit_record(std::string_view bytes);

}  // namespace velloria::pdf
