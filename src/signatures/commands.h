// signatures/: the signatures and initials the user keeps for next time, and
// the page's commands over them.
//
// The page names a kept signature only by the id the host gave it; the
// folder is fixed by the host (the user's data folder), never by the page.
#pragma once

#include <string_view>

#include "shell/command_set.h"
#include "signatures/store.h"

namespace velloria {

// The worker lane of the signature commands: one at a time, in order.
inline constexpr std::string_view kSignaturesLane = "signatures";

// signature_list, signature_keep, signature_rename and signature_delete over
// `store`, granted to the windows matching `window`. `store` must outlive them.
shell::CommandSet signature_commands(std::string_view window, SignatureStore& store);

}  // namespace velloria
