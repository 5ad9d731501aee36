// The regional settings the page is handed: the variables as they were set,
// an unset one told apart from an empty one.
#include "regional/commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/permissions.h"

namespace velloria {
namespace {

nlohmann::json settings(TimeLocale locale) {
  shell::CommandSet set = regional_commands("main", locale);
  EXPECT_EQ(set.commands.size(), 1u);
  shell::PermissionTable table{set.permissions, "velloria://localhost"};
  EXPECT_EQ(shell::check_permission(table, "regional_settings", {"main", "velloria://localhost"}),
            std::nullopt);
  shell::Reply reply;
  shell::Call call;
  call.command = "regional_settings";
  call.args = "{}";
  call.respond = [&reply](shell::Reply r) { reply = std::move(r); };
  set.commands[0].run(call);
  EXPECT_TRUE(reply.ok);
  return nlohmann::json::parse(reply.body);
}

TEST(RegionalSettings, HandsTheTimeVariablesAsSet) {
  EXPECT_EQ(
      settings({std::nullopt, "de_DE.UTF-8", "en_US.UTF-8"}),
      nlohmann::json({{"LC_ALL", nullptr}, {"LC_TIME", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}}));
  EXPECT_EQ(settings({"", std::nullopt, std::nullopt}),
            nlohmann::json({{"LC_ALL", ""}, {"LC_TIME", nullptr}, {"LANG", nullptr}}));
}

}  // namespace
}  // namespace velloria
