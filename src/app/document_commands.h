// The commands over the documents the host read for a page: opening and
// closing them, and qpdf's inspect, prepare and finish steps.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/journal_commands.h"
#include "pdf/document_store.h"
#include "shell/call.h"
#include "shell/path_grants.h"

namespace velloria {

// Called with the path of each PDF open_document has handed to a page, on the
// thread that read it.
using DocumentOpened = std::function<void(const std::string& path)>;

// The commands share `store`, the documents held for the pages; whoever made
// it may also forget a window's documents (its page is gone). `open_document`
// reads only what `grants` allows to be read; `grants` must outlive the commands.
// Opening and qpdf's steps run on worker lanes (the store is safe for that),
// closing on the main thread.
std::vector<shell::Command> document_commands(
    std::shared_ptr<pdf::DocumentStore> store,
    const shell::PathGrants& grants = shell::path_grants(), DocumentOpened opened = {});

// The same documents as the recovery journals see them: each token's path,
// size and SHA-256, and the reading of a journal's document for its restore.
JournalDocuments journal_documents(std::shared_ptr<pdf::DocumentStore> store);

}  // namespace velloria
