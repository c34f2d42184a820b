// Resolving a capability against permission manifests, and the grants of the built-in one.
#include "context/access_grants.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "context/access_manifests.h"

namespace orvessa {
namespace {

// The 113 command keys the page's grants allow; the five marked keys carry two grants.
const std::set<std::string> kDoubleKeys = {"plugin:fs|exists", "plugin:fs|read_file", "plugin:fs|read_text_file",
                                           "plugin:fs|read_text_file_lines", "plugin:fs|read_text_file_lines_next"};

// Builds the expected command keys in the form plugin:<plugin>|<command>. The counts per plugin
// are 3, 5, 4, 24, 5, 22, 8, 1, 1, 11, 4 and 25, which add up to 113.
std::vector<std::string> expected_keys() {
  // A table, laid out by hand.
  // clang-format off
  const std::vector<std::pair<std::string, std::vector<std::string>>> by_plugin = {
      {"app", {"name", "version", "orvessa_shell_version"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs", {"copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read", "read_dir",
              "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "remove", "rename",
              "scope-app-index", "scope-app-recursive", "seek", "stat", "truncate", "write", "write_file",
              "write_text_file"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"shell", {"open"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
                  "inner_size", "internal_toggle_maximize", "is_closable", "is_decorated", "is_enabled", "is_focused",
                  "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
                  "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
                  "scale_factor", "theme", "title"}},
  };
  // clang-format on
  std::vector<std::string> keys;
  for (const auto& [plugin, commands] : by_plugin) {
    for (const auto& command : commands) keys.push_back("plugin:" + plugin + "|" + command);
  }
  // Sorted because the test compares this list with allowed_commands as it iterates, so that map
  // must give its keys in sorted order.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Resolves the built-in capability against the built-in manifests. It expects 113 keys with 118
// grants, which is 113 plus one extra for each of the 5 keys in kDoubleKeys. Every grant is local,
// for window "main" only, with no webviews and no scope. It also expects no denials, no command
// scopes, and a single global scope entry for fs that is empty.
TEST(BuiltinGrantsTest, AllowTheKeyListWithOneOrTwoGrantsOfTheMainWindowOnTheLocalPage) {
  const AccessManifestSet manifests = build_access_manifests();
  auto resolved = resolve_capability(builtin_capability(), manifests);
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  const AccessGrants& grants = resolved.value();

  std::vector<std::string> keys;
  std::size_t total = 0;
  for (const auto& [key, list] : grants.allowed_commands) {
    keys.push_back(key);
    total += list.size();
    EXPECT_EQ(list.size(), kDoubleKeys.contains(key) ? 2u : 1u) << key;
    for (const CommandGrant& grant : list) {
      EXPECT_EQ(grant.context.kind, ExecutionContext::Kind::local) << key;
      ASSERT_EQ(grant.windows.size(), 1u) << key;
      EXPECT_EQ(grant.windows[0].text(), "main");
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_FALSE(grant.scope.has_value());
    }
    // A key with two grants must have two equal grants.
    if (list.size() == 2) {
      EXPECT_EQ(list[0], list[1]) << key;
    }
  }
  EXPECT_EQ(keys, expected_keys());
  EXPECT_EQ(keys.size(), 113u);
  EXPECT_EQ(total, 118u);

  EXPECT_TRUE(grants.denied_commands.empty());
  EXPECT_TRUE(grants.command_scopes.empty());
  ASSERT_EQ(grants.global_scope.size(), 1u);
  ASSERT_TRUE(grants.global_scope.contains("fs"));
  EXPECT_EQ(grants.global_scope.at("fs"), AccessScope{});
}

TEST(BuiltinGrantsTest, CapabilityFileAgreesWithTheBuiltInConstants) {
  // The path is taken from this source file's own location, so the test finds
  // config/capability.json from any working directory.
  const auto path = std::filesystem::path(__FILE__).parent_path() / "../../../config/capability.json";
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  const nlohmann::json document = nlohmann::json::parse(file);
  const Capability capability = builtin_capability();
  EXPECT_EQ(document.at("identifier"), capability.identifier);
  EXPECT_EQ(document.at("description"), capability.description);
  EXPECT_EQ(document.at("local"), true);
  EXPECT_EQ(document.at("windows").get<std::vector<std::string>>(), capability.windows);
  EXPECT_EQ(document.at("permissions").get<std::vector<std::string>>(), capability.permissions);
  // Exactly five top-level keys, so the file has nothing beyond the five compared above.
  EXPECT_EQ(document.size(), 5u);  // nothing the constants leave out
}

// A small manifest set for the resolution rules the built-in data does not exercise.
AccessManifestSet sample_manifests() {
  // Each permission lists, in order, an identifier, a description, allowed commands, denied
  // commands, allowed scope values and denied scope values, followed by two further fields that
  // are left empty here.
  AccessManifest tools;
  tools.permissions["allow-run"] = {"allow-run", "Allows run.", {"run"}, {}, {}, {}, {}, {}};
  tools.permissions["deny-run"] = {"deny-run", "Refuses run.", {}, {"run"}, {}, {}, {}, {}};
  // Has both a command and a scope, so its scope must end up in command_scopes, linked from the
  // read grant.
  tools.permissions["scoped-read"] = {"scoped-read",
                                      "Reads below a path.",
                                      {"read"},
                                      {},
                                      std::vector<AccessScopeValue>{AccessScopeValue{std::string("$HOME/**")}},
                                      {},
                                      {},
                                      {}};
  // Has a scope and no commands, so its values must end up in global_scope under tools.
  tools.permissions["home"] = {"home",
                               "Widens the scope.",
                               {},
                               {},
                               std::vector<AccessScopeValue>{AccessScopeValue{std::string("$HOME")}},
                               std::vector<AccessScopeValue>{AccessScopeValue{std::string("$HOME/.ssh")}},
                               {},
                               {}};
  // loop lists itself so it fails; twice names allow-run twice so duplicates are tested.
  tools.permission_sets["loop"] = {"loop", "Contains itself.", {"allow-run", "loop"}};
  tools.permission_sets["twice"] = {"twice", "Reaches one permission twice.", {"allow-run", "allow-run"}};
  // The default set reaches across manifests: core:extra:default names the default set under the
  // key core:extra.
  tools.default_set = AccessPermissionSet{"default", "Defaults.", {"allow-run", "core:extra:default"}};
  AccessManifest extra;
  extra.permissions["allow-ping"] = {"allow-ping", "Allows ping.", {"ping"}, {}, {}, {}, {}, {}};
  extra.default_set = AccessPermissionSet{"default", "Defaults.", {"allow-ping"}};
  // The second manifest's key itself contains a colon, so a permission name is split at its last
  // colon.
  return AccessManifestSet{{"tools", tools}, {"core:extra", extra}};
}

// The window list defaults to "main"; window entries are glob patterns.
Capability capability_of(std::vector<std::string> permissions, std::vector<std::string> windows = {"main"}) {
  return Capability{"test", "A test capability.", std::move(windows), std::move(permissions)};
}

// tools:default reaches allow-run and, through core:extra:default, allow-ping. The core:extra key
// is named by its bare plugin "extra".
TEST(ResolveCapabilityTest, FollowsSetsAcrossKeysAndNamesCoreSubKeysByTheirPlugin) {
  auto grants = resolve_capability(capability_of({"tools:default"}), sample_manifests());
  ASSERT_TRUE(grants.ok()) << grants.error();
  std::vector<std::string> keys;
  for (const auto& [key, list] : grants.value().allowed_commands) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"plugin:extra|ping", "plugin:tools|run"}));
}

// allow-run is reached twice through tools:twice and once more by name, yet it yields one grant.
TEST(ResolveCapabilityTest, APermissionReachedTwiceGrantsOnce) {
  auto grants = resolve_capability(capability_of({"tools:twice", "tools:allow-run"}), sample_manifests());
  ASSERT_TRUE(grants.ok()) << grants.error();
  EXPECT_EQ(grants.value().allowed_commands.at("plugin:tools|run").size(), 1u);
}

// deny-run puts run into denied_commands, and run must be absent from allowed_commands. The scopes
// of scoped-read and home land in different maps.
TEST(ResolveCapabilityTest, DeniedCommandsAndScopesLandInTheirMaps) {
  auto grants =
      resolve_capability(capability_of({"tools:deny-run", "tools:scoped-read", "tools:home"}), sample_manifests());
  ASSERT_TRUE(grants.ok()) << grants.error();
  const AccessGrants& g = grants.value();
  ASSERT_TRUE(g.denied_commands.contains("plugin:tools|run"));
  EXPECT_FALSE(g.allowed_commands.contains("plugin:tools|run"));
  const CommandGrant& read = g.allowed_commands.at("plugin:tools|read").at(0);
  ASSERT_TRUE(read.scope.has_value());
  EXPECT_EQ(g.command_scopes.at(*read.scope).allowed,
            std::vector<AccessScopeValue>{AccessScopeValue{std::string("$HOME/**")}});
  const AccessScope& global = g.global_scope.at("tools");
  EXPECT_EQ(global.allowed, std::vector<AccessScopeValue>{AccessScopeValue{std::string("$HOME")}});
  EXPECT_EQ(global.denied, std::vector<AccessScopeValue>{AccessScopeValue{std::string("$HOME/.ssh")}});
}

// fs:deny-default gives no command either way, yet fs still gets a global scope entry, and that
// entry is empty.
TEST(ResolveCapabilityTest, FsDenyDefaultContributesNoCommandAndAnEmptyGlobalScope) {
  auto grants = resolve_capability(capability_of({"fs:deny-default"}), build_access_manifests());
  ASSERT_TRUE(grants.ok()) << grants.error();
  EXPECT_TRUE(grants.value().allowed_commands.empty());
  EXPECT_TRUE(grants.value().denied_commands.empty());
  EXPECT_EQ(grants.value().global_scope.at("fs"), AccessScope{});
}

// Each failure is matched by a part of its text: no colon, an empty identifier, an unknown key, an
// unknown identifier, a set that contains itself, and a window glob that does not parse.
TEST(ResolveCapabilityTest, FailuresNameWhatIsWrong) {
  struct Case {
    Capability capability;
    std::string fragment;
  };
  const Case cases[] = {
      {capability_of({"nothing"}), "'nothing' is not of the form key:identifier"},
      {capability_of({"tools:"}), "'tools:' is not of the form"},
      {capability_of({"absent:default"}), "no permission data under the key 'absent'"},
      {capability_of({"tools:allow-fly"}), "no permission or set tools:allow-fly"},
      {capability_of({"tools:loop"}), "permission set tools:loop contains itself"},
      {capability_of({"tools:allow-run"}, {"ma[in"}), "invalid glob pattern 'ma[in'"},
  };
  for (const Case& c : cases) {
    auto grants = resolve_capability(c.capability, sample_manifests());
    ASSERT_FALSE(grants.ok()) << c.fragment;
    EXPECT_NE(grants.error().find(c.fragment), std::string::npos) << grants.error();
  }
}

TEST(CommandKeyTest, CoreSubKeysUseTheirBareNames) {
  // A key with the core: prefix loses that prefix, so core:window gives plugin:window; other keys
  // are used as they are.
  EXPECT_EQ(command_key("core:window", "title"), "plugin:window|title");
  EXPECT_EQ(command_key("dialog", "open"), "plugin:dialog|open");
}

}  // namespace
}  // namespace orvessa
