// The file-system plug-in's manifest: its command pairs, the scope permissions and access sets
// over its base folders, and the grouping permissions that tie commands to them.
#include <array>

#include "context/access_manifests_tables.h"

namespace orvessa::manifest_tables {
namespace {

// The tables are laid out by hand.
// clang-format off
const std::vector<std::string_view> kFsCommands = {
    "copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open",
    "read", "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
    "remove", "rename", "seek", "stat", "truncate", "unwatch", "watch", "write", "write_file", "write_text_file"};

// The base folders; each has the path variable "$" + its upper-case name, except "app", which
// stands for the application's five own folders.
constexpr std::array<std::string_view, 25> kBaseFolders = {
    "app", "appcache", "appconfig", "appdata", "applocaldata", "applog", "audio", "cache", "config",
    "data", "desktop", "document", "download", "exe", "font", "home", "localdata", "log", "picture",
    "public", "resource", "runtime", "temp", "template", "video"};

// These are the five folders "app" stands for; their order, not that of kBaseFolders, sets the
// order of the path entries in every scope-app permission.
constexpr std::array<std::string_view, 5> kAppFolders = {"appconfig", "appdata", "applocaldata", "appcache",
                                                         "applog"};

// One permission allowing a list of names; it carries no scope, so it grants paths only together
// with a scope permission.
struct Grouping {
  std::string_view identifier;
  std::string_view description;
  std::vector<std::string_view> commands;
};

const std::vector<Grouping> kGroupings = {
    {"create-app-specific-dirs", "Allows creating the application's own folders.", {"mkdir", "scope-app-index"}},
    {"read-all", "Allows every reading command: folders, files, their metadata and watching them.",
     {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"}},
    {"read-app-specific-dirs-recursive", "Allows reading the application's own folders and all they hold.",
     {"read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "exists",
      "scope-app-recursive"}},
    {"read-dirs", "Allows listing folders.", {"read_dir", "exists"}},
    {"read-files", "Allows reading files and their metadata.",
     {"read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "seek",
      "stat", "lstat", "fstat", "exists"}},
    {"read-meta", "Allows reading the metadata of files and folders and listing folders.",
     {"read_dir", "stat", "lstat", "fstat", "exists"}},
    {"write-all", "Allows every writing command, folders included.",
     {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
      "write_text_file"}},
    {"write-files", "Allows creating, changing, moving and removing files.",
     {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
      "write_text_file"}},
};

// One kind of access set: grouping names the permission that brings the commands, and scope_suffix
// picks which of the folder's three scope permissions joins it.
struct Access {
  std::string_view name;
  std::string_view grouping;
  std::string_view scope_suffix;  // "", "-index" or "-recursive"
  std::string_view wording;
};

// Six sets for each of the 25 base folders, so 150 access sets in all.
constexpr std::array<Access, 6> kAccesses = {{
    {"meta", "read-meta", "-index", "the metadata of"},
    {"meta-recursive", "read-meta", "-recursive", "the metadata of, recursively,"},
    {"read", "read-all", "", "reading"},
    {"read-recursive", "read-all", "-recursive", "reading, recursively,"},
    {"write", "write-all", "", "writing"},
    {"write-recursive", "write-all", "-recursive", "writing, recursively,"},
}};
// clang-format on

std::string variable(std::string_view folder) {
  // Upper-cases ASCII lower-case letters and keeps every other character: "appdata" gives
  // "$APPDATA", "applocaldata" gives "$APPLOCALDATA".
  std::string text = "$";
  for (const char c : folder) text += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

// The object form of a scope entry, {"path": path}, which the fs schema accepts beside a bare
// string.
AccessScopeValue path_entry(std::string path) {
  return AccessScopeValue{AccessScopeValue::Map{{"path", AccessScopeValue{std::move(path)}}}};
}

// The folders a base name covers: itself, or the five application folders for "app".
std::vector<std::string_view> covered(std::string_view folder) {
  if (folder == "app") return {kAppFolders.begin(), kAppFolders.end()};
  return {folder};
}

void add_scope_permissions(AccessManifest& manifest, std::string_view folder) {
  const std::string base = "scope-" + std::string(folder);
  // "app" is worded as a group because its entries use the five folders' variables instead of one
  // of its own.
  const std::string where = folder == "app" ? "the application's own folders" : "the folder " + variable(folder);
  struct Form {
    std::string_view suffix;
    std::vector<std::string_view> tails;
    std::string description;
  };
  const std::array<Form, 3> forms = {{
      {"", {"", "/*"}, "Allows " + where + " and the entries directly inside."},
      {"-index", {""}, "Allows " + where + " alone, to list or inspect."},
      {"-recursive", {"", "/**"}, "Allows " + where + " and everything beneath."},
  }};
  for (const Form& form : forms) {
    AccessPermission permission;
    permission.identifier = base + std::string(form.suffix);
    permission.description = form.description;
    std::vector<AccessScopeValue> entries;
    for (const std::string_view covered_folder : covered(folder)) {
      for (const std::string_view tail : form.tails) {
        entries.push_back(path_entry(variable(covered_folder) + std::string(tail)));
      }
    }
    permission.allowed_scope = std::move(entries);
    manifest.permissions.emplace(permission.identifier, std::move(permission));
  }
}

// Pairs a grouping with a scope permission, such as "allow-home-read-recursive" = {"read-all",
// "scope-home-recursive"}; plain read and write use the suffix "" and so "scope-home". Members
// hold no colon, so resolution looks them up under the fs key.
void add_access_sets(AccessManifest& manifest, std::string_view folder) {
  const std::string where = folder == "app" ? "the application's own folders" : "the folder " + variable(folder);
  for (const Access& access : kAccesses) {
    AccessPermissionSet set;
    set.identifier = "allow-" + std::string(folder) + "-" + std::string(access.name);
    set.description = "Allows " + std::string(access.wording) + " " + where + ".";
    set.members = {std::string(access.grouping), "scope-" + std::string(folder) + std::string(access.scope_suffix)};
    manifest.permission_sets.emplace(set.identifier, std::move(set));
  }
}

// This permission has neither commands nor scope, so reaching it adds no commands and no path
// entries.
void add_description_only(AccessManifest& manifest, std::string identifier, std::string description) {
  AccessPermission permission;
  permission.identifier = std::move(identifier);
  permission.description = std::move(description);
  manifest.permissions.emplace(permission.identifier, std::move(permission));
}

}  // namespace

// Builds everything except the default set and the schema from the tables above; the permission
// named "scope" itself carries no entries.
AccessManifest build_fs_manifest() {
  AccessManifest manifest;
  add_command_pairs(manifest, "fs", kFsCommands);
  for (const Grouping& grouping : kGroupings) {
    AccessPermission permission;
    permission.identifier = std::string(grouping.identifier);
    permission.description = std::string(grouping.description);
    for (const std::string_view command : grouping.commands) permission.allowed_commands.emplace_back(command);
    manifest.permissions.emplace(permission.identifier, std::move(permission));
  }
  for (const std::string_view folder : kBaseFolders) {
    add_scope_permissions(manifest, folder);
    add_access_sets(manifest, folder);
  }
  add_description_only(manifest, "scope", "The file-system scope itself; a capability adds its own path entries.");
  add_description_only(manifest, "deny-webview-data-linux",
                       "Keeps the web view's own data folder on Linux out of the page's reach.");
  add_description_only(manifest, "deny-webview-data-windows",
                       "Keeps the web view's own data folder on Windows out of the page's reach.");

  // Its two members are description-only permissions, so following this set adds no denied paths
  // and no denied commands.
  AccessPermissionSet deny_default;
  deny_default.identifier = "deny-default";
  deny_default.description = "Keeps the web view's own data folders out of the page's reach.";
  deny_default.members = {"deny-webview-data-linux", "deny-webview-data-windows"};
  manifest.permission_sets.emplace(deny_default.identifier, std::move(deny_default));

  // Its members are two groupings and deny-default, and none of them is a scope permission, so on
  // their own they add allowed names but no paths.
  AccessPermissionSet defaults;
  defaults.identifier = "default";
  defaults.description = "What the page may do with files by default: create and read the application's own folders.";
  defaults.members = {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"};
  manifest.default_set = std::move(defaults);
  // The JSON schema for one fs scope entry, parsed from its text each time fs_scope_schema is
  // called.
  manifest.global_scope_schema = fs_scope_schema();
  return manifest;
}

}  // namespace orvessa::manifest_tables
