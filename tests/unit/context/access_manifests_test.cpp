// The built-in permission manifests: their keys, the kinds of entries and the counts per key.
#include "context/access_manifests.h"

#include <cstddef>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace orvessa {
namespace {

// Turns each underscore into a dash so a command name can be compared with the dashed form used in
// permission identifiers; for example "set_title" becomes "set-title".
std::string dashed(std::string text) {
  for (char& c : text) c = c == '_' ? '-' : c;
  return text;
}

// A tally of the JSON objects in a value tree and the sum of their member counts.
struct JsonCount {
  std::size_t objects = 0;
  std::size_t members = 0;
};

// Counts recursively: an object adds itself and its direct member count, and any object or array
// then adds its children's tallies, so arrays count only through their contents.
JsonCount count_objects(const nlohmann::json& value) {
  JsonCount count;
  if (value.is_object()) {
    count.objects = 1;
    count.members = value.size();
  }
  // Iterating an object visits its member values, not its keys, so a nested object under a key is
  // reached here and counted once.
  if (value.is_structured()) {
    for (const auto& child : value) {
      const JsonCount inner = count_objects(child);
      count.objects += inner.objects;
      count.members += inner.members;
    }
  }
  return count;
}

// Sums the allowed-scope entries of every permission; a permission without an allowed scope adds
// nothing.
std::size_t scope_entries(const AccessManifest& manifest) {
  std::size_t total = 0;
  for (const auto& [id, permission] : manifest.permissions) {
    if (permission.allowed_scope) total += permission.allowed_scope->size();
  }
  return total;
}

// A command pair is "allow-C'" allowing exactly C, or "deny-C'" denying exactly C.
std::set<std::string> paired_commands(const AccessManifest& manifest) {
  // A command is collected on one side only when the identifier exactly matches its dashed name;
  // permissions with several commands or mixed allow and deny lists are skipped.
  std::set<std::string> allowed;
  std::set<std::string> denied;
  for (const auto& [id, p] : manifest.permissions) {
    if (id.starts_with("allow-") && p.allowed_commands.size() == 1 && p.denied_commands.empty() &&
        id == "allow-" + dashed(p.allowed_commands[0])) {
      allowed.insert(p.allowed_commands[0]);
    } else if (id.starts_with("deny-") && p.denied_commands.size() == 1 && p.allowed_commands.empty() &&
               id == "deny-" + dashed(p.denied_commands[0])) {
      denied.insert(p.denied_commands[0]);
    }
  }
  // Keeps only the commands that have both an allow permission and a deny permission, so an
  // unmatched allow or deny does not count as a pair.
  std::set<std::string> both;
  for (const auto& command : allowed) {
    if (denied.contains(command)) both.insert(command);
  }
  return both;
}

// The expected figures for one manifest key, in the same order as the keys appear in the manifest
// set.
struct KeyCounts {
  const char* key;
  std::size_t permissions;
  std::size_t pairs;
  std::size_t sets;
  std::size_t default_members;
  std::size_t scope_entries;
  std::size_t schema_objects;  // 0: no schema
  std::size_t schema_members;
};

// Rows must stay in byte order of their keys, because the first test compares them with the set's
// iteration order. Each column adds up to the totals checked below; for example the permission
// column gives 14+8+10+44+16+2+22+32+138+10+134+10 = 440.
constexpr KeyCounts kTable[] = {
    {"core", 0, 0, 0, 9, 0, 0, 0},           {"core:app", 14, 7, 0, 3, 0, 0, 0},
    {"core:event", 8, 4, 0, 4, 0, 0, 0},     {"core:image", 10, 5, 0, 5, 0, 0, 0},
    {"core:menu", 44, 22, 0, 22, 0, 0, 0},   {"core:path", 16, 8, 0, 8, 0, 0, 0},
    {"core:resources", 2, 1, 0, 1, 0, 0, 0}, {"core:tray", 22, 11, 0, 11, 0, 0, 0},
    {"core:webview", 32, 16, 0, 4, 0, 0, 0}, {"core:window", 138, 69, 0, 25, 0, 0, 0},
    {"dialog", 10, 5, 0, 5, 0, 0, 0},        {"fs", 134, 24, 151, 3, 145, 5, 12},
    {"shell", 10, 5, 0, 1, 0, 24, 59},
};

class ManifestsTest : public ::testing::Test {
 protected:
  // Each test gets its own freshly built set, so no test can see another's changes.
  AccessManifestSet set = build_access_manifests();
  // Uses at(), so a set without "fs" fails the calling test with an exception instead of reading a
  // missing entry.
  const AccessManifest& fs() { return set.at("fs"); }
};

TEST_F(ManifestsTest, KeysAreTheThirteenInByteOrderWithoutAppData) {
  std::vector<std::string> keys;
  // Collects the keys in the set's own iteration order, so the comparison checks order as well as
  // membership.
  for (const auto& [key, manifest] : set) keys.push_back(key);
  std::vector<std::string> expected;
  for (const KeyCounts& row : kTable) expected.emplace_back(row.key);
  EXPECT_EQ(keys, expected);
  // The application's own manifest key must not be present among the built-in manifests, while an
  // ordinary key like "dialog" must be found.
  EXPECT_EQ(find_manifest(set, kAppManifestKey), nullptr);
  EXPECT_NE(find_manifest(set, "dialog"), nullptr);
}

// Checks each key against its row, then checks that the per-key figures sum to fixed totals, so a
// change in one key shows up in both places.
TEST_F(ManifestsTest, CountsPerKeyAndInTotal) {
  std::size_t permissions = 0, pairs = 0, sets = 0, members = 0, entries = 0, schema_members = 0;
  for (const KeyCounts& row : kTable) {
    SCOPED_TRACE(row.key);
    const AccessManifest& manifest = set.at(row.key);
    EXPECT_EQ(manifest.permissions.size(), row.permissions);
    EXPECT_EQ(paired_commands(manifest).size(), row.pairs);
    EXPECT_EQ(manifest.permission_sets.size(), row.sets);
    // An ASSERT inside the loop ends the whole test, not just this row, so later keys go unchecked
    // once one key lacks a default set.
    ASSERT_TRUE(manifest.default_set.has_value());
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_FALSE(manifest.default_set->description.empty());
    EXPECT_EQ(manifest.default_set->members.size(), row.default_members);
    EXPECT_EQ(scope_entries(manifest), row.scope_entries);
    // A zero in the schema-objects column means the key must have no global scope schema at all;
    // only "fs" (12 members) and "shell" (59) have one, which makes up the 71 summed below.
    if (row.schema_objects == 0) {
      EXPECT_FALSE(manifest.global_scope_schema.has_value());
    } else {
      ASSERT_TRUE(manifest.global_scope_schema.has_value());
      const JsonCount count = count_objects(*manifest.global_scope_schema);
      EXPECT_EQ(count.objects, row.schema_objects);
      EXPECT_EQ(count.members, row.schema_members);
      schema_members += count.members;
    }
    permissions += manifest.permissions.size();
    pairs += paired_commands(manifest).size();
    sets += manifest.permission_sets.size();
    members += manifest.default_set->members.size();
    entries += scope_entries(manifest);
  }
  EXPECT_EQ(permissions, 440u);
  EXPECT_EQ(pairs, 177u);
  EXPECT_EQ(sets, 151u);
  EXPECT_EQ(members, 101u);
  EXPECT_EQ(entries, 145u);
  EXPECT_EQ(schema_members, 71u);
}

// Holds for every key: the map key and the stored identifier agree, every permission has a
// non-empty description, and none carries a denied scope, platforms or further number.
TEST_F(ManifestsTest, EveryPermissionHasItsMapKeyAsIdentifierADescriptionAndNoUnusedFields) {
  for (const auto& [key, manifest] : set) {
    for (const auto& [id, p] : manifest.permissions) {
      SCOPED_TRACE(key + " " + id);
      EXPECT_EQ(p.identifier, id);
      ASSERT_TRUE(p.description.has_value());
      EXPECT_FALSE(p.description->empty());
      EXPECT_FALSE(p.denied_scope.has_value());
      EXPECT_FALSE(p.platforms.has_value());
      EXPECT_FALSE(p.further_number.has_value());
    }
    for (const auto& [id, s] : manifest.permission_sets) EXPECT_EQ(s.identifier, id);
  }
}

TEST_F(ManifestsTest, KeysOtherThanFsHoldOnlyCommandPairsWithDescriptionsNamingTheCommand) {
  for (const auto& [key, manifest] : set) {
    if (key == "fs") continue;
    SCOPED_TRACE(key);
    // Twice the number of pairs equals the permission count only if every permission is one half
    // of an allow/deny pair.
    EXPECT_EQ(manifest.permissions.size(), 2 * paired_commands(manifest).size());
    for (const auto& [id, p] : manifest.permissions) {
      // Each permission here has exactly one command on one side, so its description must contain
      // that command's name and fit on a single line.
      const std::string& command = p.allowed_commands.empty() ? p.denied_commands.at(0) : p.allowed_commands.at(0);
      EXPECT_NE(p.description->find(command), std::string::npos) << id;
      EXPECT_EQ(p.description->find('\n'), std::string::npos) << id;
    }
  }
}

TEST_F(ManifestsTest, DefaultSetsNameAllowPermissionsOfTheirKeyAndCoreNamesTheNineSubKeys) {
  std::vector<std::string> core_members;
  for (const KeyCounts& row : kTable) {
    const std::string key = row.key;
    if (key.starts_with("core:")) core_members.push_back(key + ":default");
    // "core" lists the sub-key defaults and "fs" lists permission sets, so neither fits the
    // allow-permission check below.
    if (key == "core" || key == "fs") continue;
    for (const std::string& member : set.at(key).default_set->members) {
      EXPECT_TRUE(member.starts_with("allow-")) << key << " " << member;
      EXPECT_NE(find_permission(set.at(key), member), nullptr) << key << " " << member;
    }
  }
  // The core default set must list "core:app:default" through "core:window:default" in table
  // order.
  EXPECT_EQ(set.at("core").default_set->members, core_members);
  for (const std::string& member : core_members) {
    // Splits at the last colon, so "core:app:default" gives the manifest key "core:app" and the
    // set name "default".
    const auto colon = member.rfind(':');
    const AccessManifest* sub = find_manifest(set, member.substr(0, colon));
    ASSERT_NE(sub, nullptr) << member;
    EXPECT_NE(find_permission_set(*sub, member.substr(colon + 1)), nullptr) << member;
  }
  // The fs defaults name the access sets and the deny set rather than single permissions.
  EXPECT_EQ(fs().default_set->members,
            (std::vector<std::string>{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
  const AccessManifest& core = set.at("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_TRUE(core.permission_sets.empty());
  EXPECT_FALSE(core.global_scope_schema.has_value());
}

TEST_F(ManifestsTest, FsScopePermissionsCoverEachBaseFolderInThreeForms) {
  std::size_t scope_permissions = 0;
  for (const auto& [id, p] : fs().permissions) {
    if (!p.allowed_scope) continue;
    SCOPED_TRACE(id);
    ++scope_permissions;
    ASSERT_TRUE(id.starts_with("scope-"));
    EXPECT_TRUE(p.allowed_commands.empty());
    EXPECT_TRUE(p.denied_commands.empty());
    // The forms follow from the suffix: "-index" allows one entry per folder, the bare and
    // "-recursive" forms two. The three app forms cover five folders, so scope-app-index has 5
    // entries and scope-app-recursive 10.
    const bool index = id.ends_with("-index");
    const bool recursive = id.ends_with("-recursive");
    const bool app = id == "scope-app" || id == "scope-app-index" || id == "scope-app-recursive";
    const std::size_t per_folder = index ? 1 : 2;
    EXPECT_EQ(p.allowed_scope->size(), per_folder * (app ? 5 : 1));
    for (std::size_t i = 0; i < p.allowed_scope->size(); ++i) {
      const auto* map = std::get_if<AccessScopeValue::Map>(&(*p.allowed_scope)[i].value);
      ASSERT_NE(map, nullptr);
      ASSERT_EQ(map->size(), 1u);
      const auto* path = std::get_if<std::string>(&map->at("path").value);
      ASSERT_NE(path, nullptr);
      EXPECT_TRUE(path->starts_with("$"));
      const std::string tail = per_folder == 1 || i % 2 == 0 ? "" : recursive ? "/**" : "/*";
      // Compares everything from the first slash onward, and a path without a slash counts as an
      // empty tail.
      const auto slash = path->find('/');
      EXPECT_EQ(slash == std::string::npos ? "" : path->substr(slash), tail) << *path;
    }
  }
  // 25 folders in three forms give 75 scope permissions. Their entries total 24 × (1+2+2) + 5 ×
  // (1+2+2) = 145, matching the fs row.
  EXPECT_EQ(scope_permissions, 75u);
  // The plain "scope" permission grants neither commands nor a scope.
  const AccessPermission* scope = find_permission(fs(), "scope");
  ASSERT_NE(scope, nullptr);
  EXPECT_TRUE(scope->allowed_commands.empty());
  EXPECT_FALSE(scope->allowed_scope.has_value());
}

TEST_F(ManifestsTest, FsGroupingPermissionsAndAccessSets) {
  // These two names must exist only as permissions, never as permission sets.
  for (const char* id : {"read-files", "write-files"}) {
    EXPECT_NE(find_permission(fs(), id), nullptr) << id;
    EXPECT_EQ(find_permission_set(fs(), id), nullptr) << id;
  }
  std::size_t groupings = 0;
  for (const auto& [id, p] : fs().permissions) {
    // A grouping bundles several allowed commands without a scope; exactly eight exist.
    if (!p.allowed_scope && p.allowed_commands.size() > 1) ++groupings;
  }
  EXPECT_EQ(groupings, 8u);

  struct Access {
    const char* name;
    const char* grouping;
    const char* scope_suffix;
  };
  // Each access pairs a grouping permission with a scope form. For example "allow-home-meta" must
  // have exactly the members {"read-meta", "scope-home-index"}, in that order.
  constexpr Access kAccesses[] = {
      {"meta", "read-meta", "-index"}, {"meta-recursive", "read-meta", "-recursive"},
      {"read", "read-all", ""},        {"read-recursive", "read-all", "-recursive"},
      {"write", "write-all", ""},      {"write-recursive", "write-all", "-recursive"},
  };
  constexpr const char* kFolders[] = {
      "app",     "appcache", "appconfig", "appdata",  "applocaldata", "applog",   "audio", "cache",     "config",
      "data",    "desktop",  "document",  "download", "exe",          "font",     "home",  "localdata", "log",
      "picture", "public",   "resource",  "runtime",  "temp",         "template", "video"};
  std::size_t checked = 0;
  for (const char* folder : kFolders) {
    for (const Access& access : kAccesses) {
      const std::string id = std::string("allow-") + folder + "-" + access.name;
      const AccessPermissionSet* s = find_permission_set(fs(), id);
      ASSERT_NE(s, nullptr) << id;
      EXPECT_FALSE(s->description.empty());
      const std::string scope = std::string("scope-") + folder + access.scope_suffix;
      EXPECT_EQ(s->members, (std::vector<std::string>{access.grouping, scope})) << id;
      EXPECT_NE(find_permission(fs(), access.grouping), nullptr);
      EXPECT_NE(find_permission(fs(), scope), nullptr) << scope;
      ++checked;
    }
  }
  // 25 folders times 6 accesses gives 150 access sets, plus "deny-default" makes the 151 of the fs
  // row.
  EXPECT_EQ(checked + 1, fs().permission_sets.size());  // the access sets and "deny-default"

  const AccessPermissionSet* deny_default = find_permission_set(fs(), "deny-default");
  ASSERT_NE(deny_default, nullptr);
  // Both members must be permissions that grant no commands and no scope.
  EXPECT_EQ(deny_default->members, (std::vector<std::string>{"deny-webview-data-linux", "deny-webview-data-windows"}));
  for (const std::string& member : deny_default->members) {
    const AccessPermission* p = find_permission(fs(), member);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->allowed_commands.empty() && p->denied_commands.empty() && !p->allowed_scope) << member;
  }
}

TEST_F(ManifestsTest, FsSchemaAdmitsAPathTextOrAnObjectRequiringPath) {
  const nlohmann::json& schema = *fs().global_scope_schema;
  ASSERT_TRUE(schema.contains("anyOf"));
  bool text = false;
  bool object = false;
  // Passes if any one alternative is a plain string and any one is an object whose required list
  // is exactly ["path"] with a string-typed path.
  for (const auto& alternative : schema["anyOf"]) {
    // value() falls back to the given default when "type" is absent, so an alternative without a
    // type matches neither case.
    text = text || alternative.value("type", "") == "string";
    object = object || (alternative.value("type", "") == "object" &&
                        alternative.value("required", nlohmann::json::array()) == nlohmann::json::array({"path"}) &&
                        alternative["properties"]["path"]["type"] == "string");
  }
  EXPECT_TRUE(text);
  EXPECT_TRUE(object);
}

// Building depends on nothing else, so a second build must compare equal to the fixture's set.
TEST_F(ManifestsTest, BuildingTwiceGivesEqualSets) { EXPECT_EQ(build_access_manifests(), set); }

}  // namespace
}  // namespace orvessa
