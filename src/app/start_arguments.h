// The program's command line: the files it names, or why it cannot be
// followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velloria {

// What the command line asks for: the files to open, as absolute paths in the
// order given, or the reason the command line cannot be followed.
struct StartArguments {
  std::vector<std::string> files;
  std::string problem;  // empty when the arguments are usable
};

// Reads the arguments after the program's name. Relative paths are taken from
// `cwd`; "file://" URIs (as some file managers pass them) become paths; empty
// arguments are skipped. An argument starting with "-" is an option, and the
// program has none: it is refused unless it follows "--".
StartArguments parse_start_arguments(const std::vector<std::string>& args, std::string_view cwd);

}  // namespace velloria
