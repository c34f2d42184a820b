// The shell's access resolver over the built-in grants, and the glob patterns of window labels.
#include "window_shell/access_resolver.h"

#include <gtest/gtest.h>

#include "context/access_control.h"

namespace orvessa {
namespace {

// One access check and its expected result. A null error means the call must be allowed.
struct CheckCase {
  const char* key;
  const char* window;
  const char* error;  // nullptr: allowed
};

// Against the built-in grants, window labels must match "main" exactly and with the same case, so
// "main2", "Main" and "" are refused. Keys match whole, so a trailing space is refused, and the
// error quotes the key verbatim, which is where the double space comes from. Names without the
// "plugin:" prefix pass for any window, because this resolver has no application manifest.
constexpr CheckCase kCases[] = {
    {"plugin:dialog|open", "main", nullptr},
    {"plugin:dialog|open", "other", "plugin:dialog|open not allowed on window 'other'"},
    {"plugin:dialog|open", "main2", "plugin:dialog|open not allowed on window 'main2'"},
    {"plugin:dialog|open", "Main", "plugin:dialog|open not allowed on window 'Main'"},
    {"plugin:dialog|open", "", "plugin:dialog|open not allowed on window ''"},
    // Keys outside the grants: other shell and webview commands, unknown plug-ins, near misses.
    {"plugin:shell|execute", "main", "plugin:shell|execute not allowed on window 'main'"},
    {"plugin:shell|spawn", "main", "plugin:shell|spawn not allowed on window 'main'"},
    {"plugin:webview|create_webview", "main", "plugin:webview|create_webview not allowed on window 'main'"},
    {"plugin:window|set_title", "main", "plugin:window|set_title not allowed on window 'main'"},
    {"plugin:fs|watch", "main", "plugin:fs|watch not allowed on window 'main'"},
    {"plugin:dialog|open ", "main", "plugin:dialog|open  not allowed on window 'main'"},
    {"plugin:core:window|title", "main", "plugin:core:window|title not allowed on window 'main'"},
    {"plugin:nothing|open", "main", "plugin:nothing|open not allowed on window 'main'"},
    // Keys with two grants behave like the others.
    {"plugin:fs|read_file", "main", nullptr},
    {"plugin:fs|read_text_file_lines_next", "main", nullptr},
    {"plugin:fs|read_file", "other", "plugin:fs|read_file not allowed on window 'other'"},
    {"plugin:fs|write_file", "main", nullptr},
    {"plugin:shell|open", "main", nullptr},
    {"plugin:window|title", "main", nullptr},
    {"plugin:app|orvessa_shell_version", "main", nullptr},
    // The application's own commands stand outside the grants.
    {"set_jwt", "main", nullptr},
    {"read_directory", "other", nullptr},
    {"list_pinata_files", "main", nullptr},
};

TEST(AccessResolverTest, BuiltInGrantsAllowTheMainWindowOnly) {
  // Built from the built-in grants alone, so no application manifest is present and the
  // application's own names stay unchecked.
  const AccessResolver resolver = build_access_resolver();
  EXPECT_FALSE(resolver.has_app_manifest());
  for (const CheckCase& c : kCases) {
    const Status status = resolver.check(c.key, c.window);
    if (c.error == nullptr) {
      EXPECT_TRUE(status.ok()) << c.key << " from " << c.window << ": " << status.error();
    } else {
      // Asserted rather than expected, so `error()` is never read from a status that turned out
      // ok.
      ASSERT_FALSE(status.ok()) << c.key << " from " << c.window;
      EXPECT_EQ(status.error(), c.error);
    }
  }
}

TEST(AccessResolverTest, AnEmptyResolverRefusesPluginCallsButNotTheApplicationsOwn) {
  // A default-constructed resolver holds no grants at all, yet it still lets names outside the
  // "plugin:" form through.
  const AccessResolver resolver;
  EXPECT_FALSE(resolver.check("plugin:dialog|open", "main").ok());
  EXPECT_TRUE(resolver.check("set_jwt", "main").ok());
}

// A grants set with one grant for one key, limited to windows matching `pattern` and filed as a
// denial or an allowance. `.value()` assumes the pattern parses.
AccessGrants grants_for(const std::string& key, const std::string& pattern, bool denied) {
  CommandGrant grant;
  grant.windows.push_back(GlobPattern::parse(pattern).value());
  AccessGrants grants;
  (denied ? grants.denied_commands : grants.allowed_commands)[key].push_back(grant);
  return grants;
}

// An allowance for every window plus a denial for "sec*": "main" escapes the denial and passes,
// while "second" matches it and is refused. The refusal carries the ": it is denied" suffix.
TEST(AccessResolverTest, ADenialWinsOverAnAllowance) {
  AccessGrants grants = grants_for("plugin:dialog|open", "*", false);
  // Takes the denial grant that was built for a throwaway key "x" and files it under the real key.
  grants.denied_commands["plugin:dialog|open"].push_back(grants_for("x", "sec*", true).denied_commands.at("x")[0]);
  const AccessResolver resolver(AccessManifestSet{}, grants);
  EXPECT_TRUE(resolver.check("plugin:dialog|open", "main").ok());
  const Status refused = resolver.check("plugin:dialog|open", "second");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "plugin:dialog|open not allowed on window 'second': it is denied");
}

// A grant tied to a remote context does not allow the call even though its window pattern is "*".
// A grant with only webview patterns is checked against the same label, where "?" stands for
// exactly one character.
TEST(AccessResolverTest, RemoteGrantsNeverMatchAndWebviewPatternsDo) {
  CommandGrant remote;
  remote.context = {ExecutionContext::Kind::remote, "https://example.org/*"};
  remote.windows.push_back(GlobPattern::parse("*").value());
  CommandGrant by_webview;
  by_webview.webviews.push_back(GlobPattern::parse("panel-?").value());
  AccessGrants grants;
  grants.allowed_commands["plugin:dialog|open"] = {remote};
  grants.allowed_commands["plugin:dialog|save"] = {by_webview};
  const AccessResolver resolver(AccessManifestSet{}, grants);
  EXPECT_FALSE(resolver.check("plugin:dialog|open", "main").ok());
  EXPECT_TRUE(resolver.check("plugin:dialog|save", "panel-1").ok());
  EXPECT_FALSE(resolver.check("plugin:dialog|save", "panel-12").ok());
}

// An empty manifest under `kAppManifestKey` is enough to put the application's own names under the
// grants. "set_jwt" has a grant for "main"; "read_directory" has none and is refused.
TEST(AccessResolverTest, AnApplicationManifestPutsTheOwnCommandsUnderTheGrants) {
  AccessManifestSet manifests;
  manifests[std::string(kAppManifestKey)] = AccessManifest{};
  const AccessResolver resolver(manifests, grants_for("set_jwt", "main", false));
  EXPECT_TRUE(resolver.has_app_manifest());
  EXPECT_TRUE(resolver.check("set_jwt", "main").ok());
  EXPECT_FALSE(resolver.check("read_directory", "main").ok());
}

// Patterns match the whole label. "*" matches the empty label and slashes too. The long run of "a"
// against the five-star pattern checks that a label with no final "b" fails. A "]" placed first in
// a bracket is literal, "!" negates a bracket, and a backslash makes the next character literal.
TEST(GlobPatternTest, MatchesLabels) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  constexpr Case cases[] = {
      {"main", "main", true},
      {"main", "mainx", false},
      {"main", "mai", false},
      {"main", "", false},
      {"", "", true},
      {"*", "", true},
      {"*", "anything/at all", true},
      {"m*n", "main", true},
      {"m*n", "mains", false},
      {"*-*-end", "a-b-c-end", true},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"?ain", "main", true},
      {"?ain", "ain", false},
      {"win-[0-9]", "win-7", true},
      {"win-[0-9]", "win-x", false},
      {"win-[!0-9]", "win-x", true},
      {"win-[!0-9]", "win-7", false},
      {"[]x]", "]", true},
      {"a\\*", "a*", true},
      {"a\\*", "ab", false},
  };
  for (const Case& c : cases) {
    auto pattern = GlobPattern::parse(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.error();
    EXPECT_EQ(pattern.value().matches(c.label), c.matches) << c.pattern << " vs " << c.label;
  }
}

TEST(GlobPatternTest, RefusesBrokenPatterns) {
  // An unclosed bracket, a trailing backslash, a reversed range and a lone "[" are all refused at
  // parse time.
  for (const char* text : {"ma[in", "main\\", "[z-a]", "["}) {
    auto pattern = GlobPattern::parse(text);
    ASSERT_FALSE(pattern.ok()) << text;
    // The error must begin with the standard prefix that quotes the pattern text.
    EXPECT_EQ(pattern.error().find(std::string("invalid glob pattern '") + text + "'"), 0u) << pattern.error();
  }
}

}  // namespace
}  // namespace orvessa
