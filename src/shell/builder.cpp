/*
 * Records what a program adds before build: facilities and commands are appended in the order
 * registered, while each handler setter replaces any handler set before it. Every setter returns
 * the builder itself, so registrations chain in one expression.
 */
#include "shell/builder.h"

#include <utility>

namespace shell {

ApplicationBuilder& ApplicationBuilder::register_facility(Facility facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::register_command(Command command) {
  commands_.push_back(std::move(command));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::on_files_handed_over(FilesHandler handler) {
  files_handler_ = std::move(handler);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::on_files_dropped(DropHandler handler) {
  drop_handler_ = std::move(handler);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::on_page_restarted(PageHandler handler) {
  page_restarted_ = std::move(handler);
  return *this;
}

}  // namespace shell
