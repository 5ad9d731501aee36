// The test host: the program as shipped, whose page a test can drive over
// stdin/stdout (see script_runner.h for the protocol), plus one command that
// takes a raw body, so the tests can reach that form of call.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/application.h"
#include "script_runner.h"
#include "shell/permissions.h"

namespace {

// "test_echo_raw": answers {"args": <the argument object>, "body": [<bytes>]},
// what the host received, for the page to compare with what it sent.
shell::Command echo_raw_command() {
  shell::Command command;
  command.name = "test_echo_raw";
  command.raw_body = true;
  command.run = [](shell::Call& call) {
    nlohmann::json body = nlohmann::json::array();
    for (const char byte : call.body) body.push_back(static_cast<unsigned char>(byte));
    const nlohmann::json answer = {{"args", nlohmann::json::parse(call.args)}, {"body", body}};
    call.respond(shell::Reply::json(answer.dump()));
  };
  return command;
}

}  // namespace

// Arguments: "--unique" first makes it one program per user, as shipped
// (by default test hosts run side by side); the rest are files to open.
int main(int argc, char** argv) {
  velloria::Extension extension;
  extension.unique = argc > 1 && std::string(argv[1]) == "--unique";
  if (extension.unique) {
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  std::vector<std::string> files = velloria::files_from_command_line(argc, argv);
  extension.commands.push_back(echo_raw_command());
  extension.grants.push_back(shell::grant("test_echo_raw", "main"));
  auto app = velloria::start_application(std::move(files), std::move(extension));
  if (app->forwards()) return app->run();
  std::string error;
  if (!shell::gtk::testing::attach_script_runner("main", error)) {
    std::fprintf(stderr, "velloria-test-host: %s\n", error.c_str());
    return 101;
  }
  return app->run();
}
