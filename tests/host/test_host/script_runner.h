// Test-only: drives the page of a running application from stdin. Linked only
// into the test host, never into the shipped program.
#pragma once

#include <string>
#include <string_view>

namespace shell::gtk::testing {

// Once the page of the window labelled `label` has finished loading, prints
// "READY" on stdout, then reads stdin line by line: each line is the body of an
// async JavaScript function run in the page, and its outcome is printed as one
// line of JSON, {"ok":true,"value":<result>} or {"ok":false,"error":"<text>"},
// in input order (the next line starts when the previous one has settled).
// A line "#emit <name> <detail JSON>" instead emits that host event to the
// window (as the program would) and prints {"ok":true,"value":null} once it
// is sent, or the error.
// A line that is a JSON object {"body": "...", "world": "..."} carries a body
// of several lines, run in the named script world when "world" is given (a
// world of its own, apart from the page's scripts and its content policy).
// End of input stops reading; the window stays until closed.
// Call after the application is built and before it runs.
bool attach_script_runner(std::string_view label, std::string& error);

}  // namespace shell::gtk::testing
