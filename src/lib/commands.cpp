// STUB (file-commands helper replaces)
#include "lib/commands.h"

namespace velloria {

bool dispatch_command(shell::Call&) { return false; }

}  // namespace velloria
