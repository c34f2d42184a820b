// "plugin:NAME|COMMAND": made from its parts and split back, and the names that are not one.
#include "window_shell/plugin_key.h"

#include <string>

#include <gtest/gtest.h>

namespace orvessa {
namespace {

TEST(PluginKey, MakesAndSplitsTheKey) {
  EXPECT_EQ(plugin_key("dialog", "open"), "plugin:dialog|open");
  const auto key = split_plugin_key("plugin:fs|read_text_file");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->plugin, "fs");
  EXPECT_EQ(key->command, "read_text_file");
  const std::string made = plugin_key("window", "inner_size");
  const auto round = split_plugin_key(made);
  ASSERT_TRUE(round);
  EXPECT_EQ(plugin_key(round->plugin, round->command), "plugin:window|inner_size");
}

TEST(PluginKey, TellsMalformedKeysFromTheApplicationsOwnNames) {
  struct Case {
    const char* name;
    bool plugin_key;
  };
  constexpr Case cases[] = {
      {"set_jwt", false},
      {"", false},
      {"Plugin:dialog|open", false},
      {"plugin", false},
      {"plugin:", true},
      {"plugin:dialog", true},
      {"plugin:|open", true},
      {"plugin:dialog|", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_plugin_key(c.name), c.plugin_key) << c.name;
    EXPECT_FALSE(split_plugin_key(c.name)) << c.name;
  }
  // The command is everything after the first bar.
  const auto key = split_plugin_key("plugin:a|b|c");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->plugin, "a");
  EXPECT_EQ(key->command, "b|c");
}

}  // namespace
}  // namespace orvessa
