#include "shell/builder.h"

#include <utility>

namespace shell {

ApplicationBuilder& ApplicationBuilder::register_facility(Facility facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::set_command_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

}  // namespace shell
