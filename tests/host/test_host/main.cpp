// The test host: the program as shipped, whose page a test can drive over
// stdin/stdout (see shell/gtk/test_support.h for the protocol).
#include <cstdio>
#include <string>

#include "lib/application.h"
#include "shell/gtk/test_support.h"

int main() {
  auto app = velloria::start_application();
  std::string error;
  if (!shell::gtk::testing::attach_script_runner("main", error)) {
    std::fprintf(stderr, "velloria-test-host: %s\n", error.c_str());
    return 101;
  }
  return app->run();
}
