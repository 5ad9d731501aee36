#include "pdf/edit_record.h"

#include <nlohmann/json.hpp>
#include <qpdf/Pipeline.hh>
#include <stdexcept>

#include "pdf/open.h"

namespace velloria::pdf {
namespace {

// Far above any record or picture a page makes, far below what would exhaust
// memory: a stream that inflates past it is not ours.
constexpr std::size_t kMaxPart = 256u << 20;

// Collects a stream's decoded bytes, refusing to grow past kMaxPart.
class Capped : public Pipeline {
 public:
  explicit Capped(std::string& out) : Pipeline("capped", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t len) override {
    if (out_.size() + len > kMaxPart) throw std::length_error("record part too large");
    out_.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}

 private:
  std::string& out_;
};

bool stream_data(QPDFObjectHandle stream, std::string& out) {
  if (!stream.isStream()) return false;
  Capped sink(out);
  return stream.pipeStreamData(&sink, 0, qpdf_dl_generalized, true);
}

}  // namespace

std::optional<EditRecord> read_edit_record(std::string_view bytes) {
  // Asked of every document opened: most carry no record, and a damaged one
  // is spared qpdf's reconstruction. Velloria writes the catalog in the open.
  if (bytes.find("/Velloria") == std::string_view::npos) return std::nullopt;
  auto opened = open_document(bytes, "");
  auto* document = std::get_if<Opened>(&opened);
  if (!document) return std::nullopt;
  try {
    QPDF& qpdf = *document->qpdf;
    if (qpdf.isEncrypted()) return std::nullopt;
    auto place = qpdf.getRoot().getKey("/PieceInfo").getKey("/Velloria").getKey("/Private");
    if (!place.isDictionary()) return std::nullopt;
    EditRecord out;
    if (!stream_data(place.getKey("/Record"), out.record)) return std::nullopt;
    const auto json = nlohmann::json::parse(out.record, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto original = json.find("original");
    if (original == json.end() || !original->is_object()) return std::nullopt;
    const auto length = original->find("length");
    const auto sha256 = original->find("sha256");
    if (length == original->end() || !length->is_number_unsigned()) return std::nullopt;
    if (sha256 == original->end() || !sha256->is_string()) return std::nullopt;
    out.original_length = length->get<std::size_t>();
    out.original_sha256 = sha256->get<std::string>();
    if (out.original_length == 0 || out.original_length >= bytes.size()) return std::nullopt;
    auto pictures = place.getKey("/Pictures");
    for (int i = 0; pictures.isArray() && i < pictures.getArrayNItems(); ++i) {
      std::string picture;
      if (!stream_data(pictures.getArrayItem(i), picture)) return std::nullopt;
      out.pictures.push_back(std::move(picture));
    }
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace velloria::pdf
