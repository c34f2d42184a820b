// The plug-ins' commands, driven through fake shell services: dialogs answered by the test, a
// link opener that records, and one window's state.
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_shell_services.h"
#include "window_shell/plugins/core_plugins.h"
#include "window_shell/plugins/dialog_plugin.h"
#include "window_shell/plugins/fs_plugin.h"
#include "window_shell/plugins/fs_scope.h"
#include "window_shell/plugins/shell_plugin.h"

namespace orvessa {
namespace {

using fake_shell::call;
using fake_shell::FakeServices;
using nlohmann::json;

// ---- dialog

TEST(DialogPluginTest, OpenPassesTheOptionsAndAnswersOnlyWhenTheUserHasChosen) {
  // The fake services record each dialog request and hold the answer back until the test supplies
  // one through a `pending_*` call.
  FakeServices services;
  const PluginPtr dialog = make_dialog_plugin();
  // Keys arrive in camel case as the page sends them. "defaultPath" must reach `default_path`, and
  // the filter extensions must keep their order.
  const json options = {{"directory", true},
                        {"multiple", false},
                        {"title", "Choose"},
                        {"defaultPath", "/home"},
                        {"filters", {{{"name", "Text"}, {"extensions", {"txt", "md"}}}}}};
  // `call` returns a handle whose reply stays empty until the fake dialog is answered.
  auto answer = call(*dialog, services, "open", {{"options", options}});
  ASSERT_TRUE(services.fake_dialogs.last_open.has_value());
  const OpenDialogOptions& seen = *services.fake_dialogs.last_open;
  EXPECT_TRUE(seen.directory);
  EXPECT_FALSE(seen.multiple);
  EXPECT_EQ(seen.title, "Choose");
  EXPECT_EQ(seen.default_path, "/home");
  ASSERT_EQ(seen.filters.size(), 1u);
  EXPECT_EQ(seen.filters[0].extensions, (std::vector<std::string>{"txt", "md"}));
  // The dialog is tied to the window the call came from, which the fake `call` gives as "main".
  EXPECT_EQ(services.fake_dialogs.window_label, "main");
  EXPECT_FALSE(answer->reply.has_value());  // still waiting for the user
  services.fake_dialogs.pending_paths(std::vector<std::string>{"/home/ada/notes"});
  // With "multiple" false, a single chosen path is answered as a plain string.
  EXPECT_TRUE(answer->is_value("/home/ada/notes"));
}

TEST(DialogPluginTest, OpenAnswersAPathAListOrNull) {
  struct Case {
    bool multiple;
    std::optional<std::vector<std::string>> chosen;
    json expected;
  };
  // A cancelled dialog answers null whether or not "multiple" is set, and so does an empty list
  // when "multiple" is false. With "multiple" set, every chosen path comes back as an array in
  // order.
  const Case cases[] = {
      {false, std::nullopt, nullptr},
      {true, std::nullopt, nullptr},
      {false, std::vector<std::string>{"/a"}, "/a"},
      {false, std::vector<std::string>{}, nullptr},
      {true, std::vector<std::string>{"/a", "/b c"}, json::array({"/a", "/b c"})},
  };
  for (const Case& c : cases) {
    FakeServices services;
    const PluginPtr dialog = make_dialog_plugin();
    auto answer = call(*dialog, services, "open", {{"options", {{"multiple", c.multiple}}}});
    services.fake_dialogs.pending_paths(c.chosen);
    EXPECT_TRUE(answer->is_value(c.expected)) << c.expected << " got " << answer->error();
  }
}

TEST(DialogPluginTest, DefaultsWithoutOptionsAndRefusesIllTypedOnesBeforeShowingAnything) {
  FakeServices services;
  const PluginPtr dialog = make_dialog_plugin();
  // With no "options" argument at all, the dialog still opens, with directory and multiple off.
  call(*dialog, services, "open");
  ASSERT_TRUE(services.fake_dialogs.last_open.has_value());
  EXPECT_FALSE(services.fake_dialogs.last_open->directory);
  EXPECT_FALSE(services.fake_dialogs.last_open->multiple);

  struct Case {
    json arguments;
    std::string error;
  };
  // Each case breaks one option's type. The error names the full plug-in key and the argument. The
  // filter case leaves out "extensions".
  const Case cases[] = {
      {{{"options", "folder"}}, "plugin:dialog|open: invalid argument options: expected an object"},
      {{{"options", {{"directory", "yes"}}}}, "plugin:dialog|open: invalid argument directory: expected true or false"},
      {{{"options", {{"title", 3}}}}, "plugin:dialog|open: invalid argument title: expected a text"},
      {{{"options", {{"filters", {{{"name", "x"}}}}}}},
       "plugin:dialog|open: invalid argument filters: expected a list of {name, extensions}"},
  };
  for (const Case& c : cases) {
    // Fresh services for each case, so `last_open` shows whether this call alone opened a dialog.
    FakeServices fresh;
    auto answer = call(*dialog, fresh, "open", c.arguments);
    EXPECT_EQ(answer->error(), c.error);
    // Ill-typed options are refused before any dialog is shown.
    EXPECT_FALSE(fresh.fake_dialogs.last_open.has_value());
  }
}

TEST(DialogPluginTest, SaveAnswersThePathOrNull) {
  FakeServices services;
  const PluginPtr dialog = make_dialog_plugin();
  auto chosen = call(*dialog, services, "save", {{"options", {{"defaultPath", "/tmp/out.txt"}}}});
  EXPECT_EQ(services.fake_dialogs.last_save->default_path, "/tmp/out.txt");
  services.fake_dialogs.pending_path(std::string("/tmp/x.txt"));
  EXPECT_TRUE(chosen->is_value("/tmp/x.txt"));
  // The same services are reused, and a save with no options is cancelled, so the answer is null.
  auto cancelled = call(*dialog, services, "save");
  services.fake_dialogs.pending_path(std::nullopt);
  EXPECT_TRUE(cancelled->is_value(nullptr));
}

TEST(DialogPluginTest, AnswersAnErrorForAChosenPathThatIsNotUtf8) {
  // The lone byte 0xE9 is not valid UTF-8. The error shows it as U+FFFD and quotes the whole path.
  const std::string expected = "plugin:dialog|open: the chosen path is not valid UTF-8: \"/home/caf\uFFFD\"";
  for (const bool multiple : {false, true}) {
    FakeServices services;
    const PluginPtr dialog = make_dialog_plugin();
    auto answer = call(*dialog, services, "open", {{"options", {{"directory", true}, {"multiple", multiple}}}});
    // With "multiple" set, one bad path makes the whole answer an error, even though "/tmp" is
    // fine.
    services.fake_dialogs.pending_paths(std::vector<std::string>{"/home/caf\xe9", "/tmp"});
    EXPECT_EQ(answer->error(), expected) << multiple;
  }
  FakeServices services;
  const PluginPtr dialog = make_dialog_plugin();
  auto saved = call(*dialog, services, "save");
  services.fake_dialogs.pending_path(std::string("/home/caf\xe9"));
  EXPECT_EQ(saved->error(), "plugin:dialog|save: the chosen path is not valid UTF-8: \"/home/caf\uFFFD\"");
}

// "message" shows OK and always answers null. "ask" shows yes/no and "confirm" shows OK/cancel,
// and both answer the user's choice as true or false.
TEST(DialogPluginTest, MessageAskAndConfirmShowTheirButtonsAndAnswerTheChoice) {
  struct Case {
    const char* command;
    MessageButtons buttons;
    bool choice;
    json expected;
  };
  const Case cases[] = {
      {"message", MessageButtons::ok, true, nullptr},     {"ask", MessageButtons::yes_no, true, true},
      {"ask", MessageButtons::yes_no, false, false},      {"confirm", MessageButtons::ok_cancel, false, false},
      {"confirm", MessageButtons::ok_cancel, true, true},
  };
  for (const Case& c : cases) {
    FakeServices services;
    const PluginPtr dialog = make_dialog_plugin();
    auto answer = call(*dialog, services, c.command,
                       {{"message", "Delete it?"}, {"title", "Orvessa"}, {"kind", "warning"}, {"okLabel", "Delete"}});
    ASSERT_TRUE(services.fake_dialogs.last_message.has_value()) << c.command;
    const MessageDialogOptions& seen = *services.fake_dialogs.last_message;
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.message, "Delete it?");
    EXPECT_EQ(seen.kind, MessageKind::warning);
    EXPECT_EQ(seen.ok_label, "Delete");
    services.fake_dialogs.pending_choice(c.choice);
    EXPECT_TRUE(answer->is_value(c.expected)) << c.command << ": " << answer->error();
  }
  FakeServices services;
  const PluginPtr dialog = make_dialog_plugin();
  EXPECT_EQ(call(*dialog, services, "ask")->error(), "plugin:dialog|ask: missing required argument message");
  // "kind" accepts only the three named kinds, and the error quotes the rejected value.
  EXPECT_EQ(call(*dialog, services, "message", {{"message", "x"}, {"kind", "fatal"}})->error(),
            "plugin:dialog|message: invalid argument kind: expected \"info\", \"warning\" or \"error\", not \"fatal\"");
}

// ---- shell

TEST(ShellPluginTest, OpensOnlyHttpHttpsAndMailtoAddresses) {
  struct Case {
    const char* address;
    bool allowed;
  };
  // The scheme is matched without regard to case. http and https need "//" and a non-empty host,
  // and userinfo is allowed only in front of a host. mailto needs something after the colon.
  // Spaces, line breaks, other schemes and bare program paths are refused.
  constexpr Case cases[] = {
      {"https://pinata.cloud/docs", true},
      {"http://localhost:8080/x?y#z", true},
      {"HTTPS://Example.org", true},
      {"mailto:ada@example.org", true},
      {"https://user@host/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org", false},
      {"/usr/bin/xterm", false},
      {"https:example.org", false},
      {"https://", false},
      {"https:///path", false},
      {"https://user@/", false},
      {"mailto:", false},
      {"https://a.org/ b", false},
      {"https://a.org/\n", false},
      {"", false},
      {"xdg-open", false},
  };
  for (const Case& c : cases) {
    FakeServices services;
    const PluginPtr shell = make_shell_plugin();
    auto answer = call(*shell, services, "open", {{"path", c.address}});
    if (c.allowed) {
      EXPECT_TRUE(answer->is_value(nullptr)) << c.address << ": " << answer->error();
      // An allowed address reaches the link opener unchanged, exactly once.
      EXPECT_EQ(services.fake_links.opened, std::vector<std::string>{c.address});
    } else {
      const std::string refusal = "plugin:shell|open: only http, https and mailto addresses may be opened, not '";
      EXPECT_EQ(answer->error(), refusal + c.address + "'");
      // A refused address never reaches the link opener.
      EXPECT_TRUE(services.fake_links.opened.empty()) << c.address;
    }
  }
}

TEST(ShellPluginTest, ReportsTheSystemsRefusalAndRunsNoPrograms) {
  FakeServices services;
  // `refuse` makes the fake opener report that the system has no handler, which comes back as "no
  // handler for ADDRESS".
  services.fake_links.refuse = true;
  const PluginPtr shell = make_shell_plugin();
  EXPECT_EQ(call(*shell, services, "open", {{"path", "https://a.org"}})->error(),
            "plugin:shell|open: no handler for https://a.org");
  EXPECT_EQ(call(*shell, services, "open")->error(), "plugin:shell|open: missing required argument path");
  // "execute" is answered as not implemented, so no program is ever started.
  EXPECT_EQ(call(*shell, services, "execute", {{"program", "sh"}})->error(),
            "plugin:shell|execute: not implemented by this shell");
}

// ---- fs

TEST(FsPluginTest, RefusesEveryPathWhenNoScopeAllowsOne) {
  struct Case {
    const char* command;
    json arguments;
    std::string error;
  };
  // Arguments are checked before the scope. "rename" reports its missing "newPath" rather than
  // refusing "/a", and "copy_file" reports its first path. Resource ids are looked up, so an
  // unknown one is an error. A relative path is refused like any other.
  const Case cases[] = {
      {"read_file", {{"path", "/etc/passwd"}}, "plugin:fs|read_file: path not allowed: /etc/passwd"},
      {"write_text_file", {{"path", "/tmp/x"}, {"data", "y"}}, "plugin:fs|write_text_file: path not allowed: /tmp/x"},
      {"exists", {{"path", "relative.txt"}}, "plugin:fs|exists: path not allowed: relative.txt"},
      {"copy_file", {{"fromPath", "/a"}, {"toPath", "/b"}}, "plugin:fs|copy_file: path not allowed: /a"},
      {"rename", {{"oldPath", "/a"}}, "plugin:fs|rename: missing required argument newPath"},
      {"watch", {{"paths", {"/home"}}}, "plugin:fs|watch: path not allowed: /home"},
      {"mkdir", json::object(), "plugin:fs|mkdir: missing required argument path"},
      {"read", {{"rid", 3}}, "plugin:fs|read: unknown resource id 3"},
      {"seek", json::object(), "plugin:fs|seek: missing required argument rid"},
      {"scope-app-index", json::object(), "plugin:fs|scope-app-index: not implemented by this shell"},
  };
  // No scope at all, and the built-in grants' global "fs" scope with both lists empty.
  const AccessScope empty_scope;
  // No scope and an empty scope must behave the same: with nothing allowed, every path is refused.
  for (const AccessScope* scope : {static_cast<const AccessScope*>(nullptr), &empty_scope}) {
    const PluginPtr fs = make_fs_plugin();
    ASSERT_TRUE(fs->initialise(PluginSetup{json(), scope}).ok());
    FakeServices services;
    for (const Case& c : cases) {
      const std::string error = call(*fs, services, c.command, c.arguments)->error();
      // Only the start of each error is compared, because a refusal may carry a trailing
      // explanation such as the one in the next test.
      EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    }
  }
}

TEST(FsPluginTest, APathAllowedByTheScopeGetsPastTheCheck) {
  FakeServices services;
  const AccessScopeValue allowed{AccessScopeValue::Map{{"path", AccessScopeValue{std::string("/srv/**")}}}};
  // The allowed entry uses the map form with "path"; the denied entry is a plain text.
  const AccessScope scope{{allowed}, {AccessScopeValue{std::string("/srv/secret/**")}}};
  const PluginPtr fs = make_fs_plugin();
  ASSERT_TRUE(fs->initialise(PluginSetup{json(), &scope}).ok());
  EXPECT_EQ(call(*fs, services, "read_file", {{"path", "/srv/a/b.txt"}})->error(),
            "plugin:fs|read_file: not implemented by this shell");
  // A denial wins over an allowance that also covers the path.
  EXPECT_EQ(call(*fs, services, "read_file", {{"path", "/srv/secret/key"}})->error(),
            "plugin:fs|read_file: path not allowed: /srv/secret/key (no file-system scope allows it)");
  // The path is normalised before matching, so ".." leaving "/srv" ends up at "/etc/passwd" and is
  // refused.
  EXPECT_EQ(call(*fs, services, "read_file", {{"path", "/srv/../etc/passwd"}})->error(),
            "plugin:fs|read_file: path not allowed: /srv/../etc/passwd (no file-system scope allows it)");
}

TEST(FsScopeTest, PatternsMatchWholeSegments) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  constexpr Case cases[] = {
      {"/data", "/data", true},
      {"/data", "/data/x", false},
      {"/data/*", "/data/x", true},
      {"/data/*", "/data/x/y", false},
      {"/data/*", "/data", false},
      {"/data/**", "/data", true},
      {"/data/**", "/data/x/y/z", true},
      {"/data/**", "/database", false},
      {"/data/*.txt", "/data/a.txt", true},
      {"/data/*.txt", "/data/a.md", false},
      {"/data/**", "/data/../etc", false},
      {"/data/**", "/data/./x/../y", true},
      {"/data/**", "data/x", false},
      {"$HOME/**", "/home/ada/x", true},
      {"$HOME", "/home/ada", true},
      {"$UNKNOWN/**", "/home/ada/x", false},
      {"/data//x", "/data/x", true},
  };
  const FsVariables variables = {{"HOME", "/home/ada"}};
  for (const Case& c : cases) {
    // Each case prints its pattern and path if it fails.
    EXPECT_EQ(fs_pattern_matches(c.pattern, c.path, variables), c.matches) << c.pattern << " vs " << c.path;
  }
}

TEST(FsScopeTest, TakesPathEntriesOfEitherShape) {
  // An allowed entry may be a plain text or a map with "path". Maps without "path" and entries
  // that are not text are skipped, and denied entries are collected as plain texts.
  const AccessScope scope{{AccessScopeValue{std::string("/a")},
                           AccessScopeValue{AccessScopeValue::Map{{"path", AccessScopeValue{std::string("/b")}}}},
                           AccessScopeValue{AccessScopeValue::Map{{"other", AccessScopeValue{std::string("/c")}}}},
                           AccessScopeValue{std::int64_t{4}}},
                          {AccessScopeValue{std::string("/a/private")}}};
  const FsScope taken = fs_scope_from(&scope);
  EXPECT_EQ(taken.allowed, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(taken.denied, (std::vector<std::string>{"/a/private"}));
  // A null scope gives empty lists, which refuse every path.
  EXPECT_TRUE(fs_scope_from(nullptr).allowed.empty());
}

// ---- core

Plugin& core(std::vector<PluginPtr>& plugins, std::string_view name) {
  // Finds a core plug-in by name and throws on a miss, so a typo in a case table stops the test
  // instead of reading a null pointer.
  for (const PluginPtr& plugin : plugins) {
    if (plugin->name() == name) return *plugin;
  }
  throw std::runtime_error("no core plug-in " + std::string(name));
}

TEST(CorePluginsTest, AreTheNineCoreNames) {
  std::vector<std::string> names;
  // The order here is the order `make_core_plugins` returns, which the builder test also expects
  // at the front of the app's list.
  for (const PluginPtr& plugin : make_core_plugins()) names.emplace_back(plugin->name());
  EXPECT_EQ(names, (std::vector<std::string>{"app", "event", "image", "menu", "path", "resources", "tray", "webview",
                                             "window"}));
}

TEST(CorePluginsTest, AnswerTheApplicationAndWindowQueries) {
  FakeServices services;
  auto plugins = make_core_plugins();
  struct Case {
    const char* plugin;
    const char* command;
    json arguments;
    json expected;
  };
  // The fake services describe one window, "main", with fixed geometry. The outer height is 62
  // more than the inner height, and the inner y of 72 is the outer y of 10 plus those 62. A call
  // without "label" means "main".
  const Case cases[] = {
      {"app", "name", json::object(), "Orvessa"},
      {"app", "version", json::object(), "0.1.0"},
      {"app", "orvessa_shell_version", json::object(), std::string(kShellVersion)},
      {"window", "title", json::object(), "Orvessa"},
      {"window", "title", {{"label", "main"}}, "Orvessa"},
      {"window", "inner_size", json::object(), {{"width", 1600}, {"height", 1200}}},
      {"window", "outer_size", json::object(), {{"width", 1600}, {"height", 1262}}},
      {"window", "inner_position", json::object(), {{"x", 10}, {"y", 72}}},
      {"window", "outer_position", json::object(), {{"x", 10}, {"y", 10}}},
      {"window", "scale_factor", json::object(), 2.0},
      {"window", "theme", json::object(), "dark"},
      {"window", "is_focused", json::object(), true},
      {"window", "is_maximized", json::object(), false},
      {"window", "is_resizable", json::object(), true},
      {"window", "is_fullscreen", json::object(), false},
      {"window", "get_all_windows", json::object(), json::array({"main"})},
      {"window", "internal_toggle_maximize", json::object(), nullptr},
      {"webview", "get_all_webviews", json::object(), json::array({{{"label", "main"}, {"windowLabel", "main"}}})},
      {"webview", "webview_size", json::object(), {{"width", 1600}, {"height", 1200}}},
      {"webview", "webview_position", json::object(), {{"x", 0}, {"y", 0}}},
  };
  for (const Case& c : cases) {
    auto answer = call(core(plugins, c.plugin), services, c.command, c.arguments);
    EXPECT_TRUE(answer->is_value(c.expected)) << c.plugin << "|" << c.command << ": " << answer->error();
  }
  // The maximize toggle answers null, and the fake records which window it acted on.
  EXPECT_EQ(services.toggled, std::vector<std::string>{"main"});
}

TEST(CorePluginsTest, UnknownWindowsAndCommandsTheShellDoesNotCarryOutAnswerErrorsNamingThem) {
  FakeServices services;
  auto plugins = make_core_plugins();
  struct Case {
    const char* plugin;
    const char* command;
    json arguments;
    std::string error;
  };
  // Each error names the plug-in key. An unknown label is quoted, a label that is not text is
  // rejected as an argument, and commands this shell does not carry out say so. Developer tools
  // are refused for the named window.
  const Case cases[] = {
      {"window", "title", {{"label", "other"}}, "plugin:window|title: no window labelled 'other'"},
      {"window", "title", {{"label", 7}}, "plugin:window|title: invalid argument label: expected a text"},
      {"window", "current_monitor", json::object(), "plugin:window|current_monitor: not implemented by this shell"},
      {"menu", "new", json::object(), "plugin:menu|new: not implemented by this shell"},
      {"tray", "new", json::object(), "plugin:tray|new: not implemented by this shell"},
      {"event", "listen", json::object(), "plugin:event|listen: not implemented by this shell"},
      {"webview", "internal_toggle_devtools", json::object(),
       "plugin:webview|internal_toggle_devtools: developer tools are not available for window 'main'"},
      {"path", "resolve_directory", json::object(), "plugin:path|resolve_directory: not implemented by this shell"},
      {"path", "basename", json::object(), "plugin:path|basename: missing required argument path"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(core(plugins, c.plugin), services, c.command, c.arguments)->error(), c.error);
  }
}

TEST(CorePluginsTest, PathCommands) {
  FakeServices services;
  auto plugins = make_core_plugins();
  Plugin& path = core(plugins, "path");
  struct Case {
    const char* command;
    json arguments;
    json expected;  // null: an error is expected
  };
  // basename drops a trailing slash and an optional "ext", and fails on "/". dirname fails for a
  // bare name and for "/". extname gives only the last extension and fails without one. normalize
  // turns the empty path into ".". In join, an absolute part resets the result.
  const Case cases[] = {
      {"basename", {{"path", "/a/b.txt"}}, "b.txt"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, "b"},
      {"basename", {{"path", "/a/b/"}}, "b"},
      {"basename", {{"path", "/"}}, nullptr},
      {"dirname", {{"path", "/a/b"}}, "/a"},
      {"dirname", {{"path", "/a/b/"}}, "/a"},
      {"dirname", {{"path", "b"}}, nullptr},
      {"dirname", {{"path", "/"}}, nullptr},
      {"extname", {{"path", "/a/b.tar.gz"}}, "gz"},
      {"extname", {{"path", "/a/b"}}, nullptr},
      {"is_absolute", {{"path", "/a"}}, true},
      {"is_absolute", {{"path", "a"}}, false},
      {"normalize", {{"path", "/a/./b/../c//d/"}}, "/a/c/d"},
      {"normalize", {{"path", ""}}, "."},
      {"join", {{"paths", {"/a", "b", "../c"}}}, "/a/c"},
      {"join", {{"paths", {"a", "/b"}}}, "/b"},
      {"resolve", {{"paths", {"/x", "y"}}}, "/x/y"},
  };
  for (const Case& c : cases) {
    auto answer = call(path, services, c.command, c.arguments);
    if (c.expected.is_null()) {
      EXPECT_TRUE(answer->reply && answer->reply->is_error) << c.command << " " << c.arguments;
    } else {
      EXPECT_TRUE(answer->is_value(c.expected)) << c.command << " " << c.arguments << ": " << answer->error();
    }
  }
  // A relative path is resolved against the current directory, so only the leading slash can be
  // checked.
  auto resolved = call(path, services, "resolve", {{"paths", {"rel"}}});
  ASSERT_TRUE(resolved->reply && !resolved->reply->is_error);
  EXPECT_TRUE(json::parse(resolved->reply->text).get<std::string>().starts_with("/"));
}

}  // namespace
}  // namespace orvessa
