/*
 * Builds the four signature commands. Each parses its argument text with nlohmann::json, checks
 * the arguments it needs and calls one SignatureStore method. Argument problems are thrown as
 * Refused from the helpers and turned into an error reply by the wrapper in command, so each run_
 * function reads straight through. Replies are JSON text: the listing, the new id, or null on
 * success.
 */
#include "signatures/commands.h"

#include <nlohmann/json.hpp>
#include <string>

#include "shell/call.h"

namespace velloria {
namespace {

using nlohmann::json;

// Thrown by the argument helpers and caught only in the wrapper that command builds.
struct Refused {
  std::string text;
};

json parse_args(std::string_view command, std::string_view text) {
  // With exceptions off, malformed text parses to a discarded value whose is_object is false, so
  // bad syntax and a non-object get the same refusal.
  json args = json::parse(text, nullptr, false);
  if (!args.is_object())
    throw Refused{shell::invalid_args("args", command, "expected an object of arguments")};
  return args;
}

std::string text_arg(std::string_view command, const json& args, const char* name) {
  const auto found = args.find(name);
  // A missing key, a non-string and the empty string all get the same refusal.
  if (found == args.end() || !found->is_string() || found->get<std::string>().empty())
    throw Refused{shell::invalid_args(name, command, "expected a non-empty string")};
  return found->get<std::string>();
}

std::string one_of(std::string_view command, const json& args, const char* name,
                   std::initializer_list<std::string_view> allowed, std::string_view expected) {
  std::string value = text_arg(command, args, name);
  for (std::string_view choice : allowed)
    if (value == choice) return value;
  throw Refused{shell::invalid_args(name, command, expected)};
}

std::string name_arg(std::string_view command, const json& args) {
  std::string name = text_arg(command, args, "name");
  if (name.size() > kMaxSignatureName)
    throw Refused{shell::invalid_args("name", command, "the name is too long")};
  if (name.find('\0') != std::string::npos)
    throw Refused{shell::invalid_args("name", command, "the name holds a NUL character")};
  return name;
}

std::string id_arg(std::string_view command, const json& args) {
  std::string id = text_arg(command, args, "id");
  if (!is_signature_id(id))
    throw Refused{shell::invalid_args("id", command, "expected the id of a kept signature")};
  return id;
}

std::string dump(const json& value) {
  // Invalid UTF-8 in a string is replaced instead of making dump throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

shell::Reply done(const std::optional<FileError>& failure) {
  return failure ? shell::Reply::error(failure->text) : shell::Reply::json("null");
}

// The kept signatures, oldest first, and how many files in the folder could
// not be read (each skipped, never removed).
shell::Reply run_list(SignatureStore& store, std::string_view command, std::string_view text) {
  // Called only for its check: list takes no arguments, yet still refuses text that is not an
  // object.
  parse_args(command, text);
  const SignatureList held = store.list();
  json kept = json::array();
  for (const KeptSignature& s : held.kept)
    kept.push_back({{"id", s.id},
                    {"kind", s.kind},
                    {"name", s.name},
                    {"way", s.way},
                    {"createdAt", s.created_ms},
                    {"data", s.data}});
  json answer = {{"kept", std::move(kept)}, {"skipped", held.skipped}};
  // skipReason is null when nothing was skipped, otherwise only the first reason.
  answer["skipReason"] = held.skipped == 0 ? json(nullptr) : json(held.first_skip_reason);
  return shell::Reply::json(dump(answer));
}

shell::Reply run_keep(SignatureStore& store, std::string_view command, std::string_view text) {
  const json args = parse_args(command, text);
  const std::string kind =
      one_of(command, args, "kind", {"signature", "initials"}, "expected signature or initials");
  const std::string way =
      one_of(command, args, "way", {"draw", "type", "picture"}, "expected draw, type or picture");
  const std::string name = name_arg(command, args);
  const auto data = args.find("data");
  if (data == args.end() || !data->is_object())
    throw Refused{shell::invalid_args("data", command, "expected an object")};
  // data goes to the store as the page sent it; only its being an object is checked here.
  auto kept = store.keep(kind, name, way, *data);
  if (auto* failure = std::get_if<FileError>(&kept)) return shell::Reply::error(failure->text);
  return shell::Reply::json(dump({{"id", std::get<std::string>(kept)}}));
}

shell::Reply run_rename(SignatureStore& store, std::string_view command, std::string_view text) {
  const json args = parse_args(command, text);
  // The store reads the kept file first, so an id that is well formed but no longer kept is
  // refused there.
  return done(store.rename(id_arg(command, args), name_arg(command, args)));
}

shell::Reply run_delete(SignatureStore& store, std::string_view command, std::string_view text) {
  const json args = parse_args(command, text);
  // Deleting an id whose file is already gone replies null, as a success.
  return done(store.remove(id_arg(command, args)));
}

using Run = shell::Reply (*)(SignatureStore&, std::string_view command, std::string_view args);

shell::Command command(SignatureStore& store, std::string name, Run run) {
  // The lambda holds store by reference, so the store must outlive the set; name is copied in so
  // it stays valid after this returns.
  return shell::answered_command(name, kSignaturesLane, [&store, run, name](std::string_view args) {
    try {
      return run(store, name, args);
    } catch (const Refused& refused) {
      return shell::Reply::error(refused.text);
    }
  });
}

}  // namespace

shell::CommandSet signature_commands(std::string_view window, SignatureStore& store) {
  shell::CommandSet set;
  set.add(command(store, "signature_list", run_list), window);
  set.add(command(store, "signature_keep", run_keep), window);
  set.add(command(store, "signature_rename", run_rename), window);
  set.add(command(store, "signature_delete", run_delete), window);
  return set;
}

}  // namespace velloria
