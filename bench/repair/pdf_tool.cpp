// The host's pdf library from the command line, for the repair benchmark.
// The password is read from standard input (one line), never from arguments.
//   pdf_tool inspect SOURCE            prints pages, encrypted, needs password, repaired
//   pdf_tool prepare SOURCE OUT        writes the bytes pdf-lib gets
//   pdf_tool finish COMPLETED SOURCE OUT
// Exits 1 with the error text on standard error.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "pdf/document.h"

namespace {

std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

int fail(const velloria::pdf::Error& error) {
  std::cerr << error.text << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  namespace vp = velloria::pdf;
  const std::string command = argc > 1 ? argv[1] : "";
  std::string password;
  std::getline(std::cin, password);
  if (command == "inspect" && argc == 3) {
    auto result = vp::inspect(slurp(argv[2]), password);
    if (auto* error = std::get_if<vp::Error>(&result)) return fail(*error);
    const auto& seen = std::get<vp::Inspection>(result);
    std::cout << "{\"pages\":" << seen.pages << ",\"encrypted\":" << seen.encrypted
              << ",\"needsPassword\":" << seen.needs_password
              << ",\"passwordAccepted\":" << seen.password_accepted
              << ",\"repaired\":" << seen.repaired << ",\"signed\":" << seen.signed_ << "}\n";
    return 0;
  }
  if (command == "prepare" && argc == 4) {
    auto result = vp::prepare(slurp(argv[2]), password);
    if (auto* error = std::get_if<vp::Error>(&result)) return fail(*error);
    const auto& prepared = std::get<vp::Prepared>(result);
    std::ofstream(argv[3], std::ios::binary) << prepared.bytes;
    std::cout << prepared.pages << "\n";
    return 0;
  }
  if (command == "finish" && argc == 5) {
    auto result = vp::finish(slurp(argv[2]), slurp(argv[3]), password);
    if (auto* error = std::get_if<vp::Error>(&result)) return fail(*error);
    std::ofstream(argv[4], std::ios::binary) << std::get<std::string>(result);
    return 0;
  }
  std::cerr
      << "usage: pdf_tool inspect SOURCE | prepare SOURCE OUT | finish COMPLETED SOURCE OUT\n";
  return 2;
}
