// The page's commands over the pdf library. Each names a document by the token
// the host gave with its bytes, so qpdf only reads documents the host read
// itself. Arguments are a JSON object, `{"token": string, "password": string}`
// (the password may be left out); `pdf_finish` also takes the completed copy as
// the call's raw body.
//
//   pdf_inspect -> JSON: what the document is (see InspectionJson in the .cpp)
//   pdf_prepare -> bytes pdf-lib can load
//   pdf_finish  -> the completed copy, protected as the source is
//
// None of them is dispatched yet: see the design note of the branch.
#pragma once

#include <string_view>

#include "pdf/document_store.h"
#include "shell/call.h"

namespace velloria::pdf {

inline constexpr std::string_view kInspect = "pdf_inspect";
inline constexpr std::string_view kPrepare = "pdf_prepare";
inline constexpr std::string_view kFinish = "pdf_finish";

// `window` is the label of the window whose page made the call (as the shell
// observed it); a token held for another window is unknown to this one.
shell::Reply run_inspect(const DocumentStore& store, std::string_view window, std::string_view args,
                         std::string_view body);
shell::Reply run_prepare(const DocumentStore& store, std::string_view window, std::string_view args,
                         std::string_view body);
shell::Reply run_finish(const DocumentStore& store, std::string_view window, std::string_view args,
                        std::string_view body);

}  // namespace velloria::pdf
