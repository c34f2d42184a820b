// Assembles the 13 manifests from the command tables, the file-system tables and the schemas.
#include "context/access_manifests.h"

#include <algorithm>

#include "context/access_manifests_tables.h"

namespace orvessa {

namespace manifest_tables {

// Identifiers use dashes while commands keep underscores: "read_dir" gives the permission
// "allow-read-dir", which allows the command "read_dir".
std::string dashed(std::string_view command) {
  std::string text(command);
  std::replace(text.begin(), text.end(), '_', '-');
  return text;
}

// Each command gets two permissions, one allowing it and one denying it; the plug-in name appears
// only in the descriptions.
void add_command_pairs(AccessManifest& manifest, std::string_view plugin,
                       const std::vector<std::string_view>& commands) {
  for (const std::string_view command : commands) {
    const std::string name(command);
    AccessPermission allow;
    allow.identifier = "allow-" + dashed(command);
    allow.description = "Allows the " + name + " command of the " + std::string(plugin) + " plug-in.";
    allow.allowed_commands = {name};
    AccessPermission deny;
    deny.identifier = "deny-" + dashed(command);
    deny.description = "Refuses the " + name + " command of the " + std::string(plugin) + " plug-in.";
    deny.denied_commands = {name};
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
  }
}

// The default set's members are the allow- identifiers of the key's default commands, each
// resolved under the same key; only the shell key also gets a global scope schema.
AccessManifest build_command_manifest(const CommandKey& key) {
  AccessManifest manifest;
  add_command_pairs(manifest, key.plugin, key.commands);
  AccessPermissionSet defaults;
  defaults.identifier = "default";
  defaults.description = "What the page may call of the " + std::string(key.plugin) + " plug-in by default.";
  for (const std::string_view command : key.default_commands) defaults.members.push_back("allow-" + dashed(command));
  manifest.default_set = std::move(defaults);
  if (key.key == "shell") manifest.global_scope_schema = shell_scope_schema();
  return manifest;
}

// This manifest holds no permissions, only a default set whose members are the default sets of
// every core: key, such as "core:app:default", which resolution follows under "core:app".
AccessManifest build_core_manifest() {
  AccessManifest manifest;
  AccessPermissionSet defaults;
  defaults.identifier = "default";
  defaults.description = "The default sets of all the shell's core plug-ins.";
  for (const CommandKey& key : command_keys()) {
    if (key.key.starts_with("core:")) defaults.members.push_back(std::string(key.key) + ":default");
  }
  manifest.default_set = std::move(defaults);
  return manifest;
}

}  // namespace manifest_tables

AccessManifestSet build_access_manifests() {
  using namespace manifest_tables;
  AccessManifestSet set;
  set.emplace("core", build_core_manifest());
  // Each command key adds its manifest under its own key; the fs manifest, which has no command
  // key, is added just before shell.
  for (const CommandKey& key : command_keys()) {
    if (key.key == "shell") set.emplace("fs", build_fs_manifest());  // keeps the build in key order
    set.emplace(std::string(key.key), build_command_manifest(key));
  }
  return set;
}

}  // namespace orvessa
