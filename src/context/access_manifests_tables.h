#pragma once
// Internal to the manifest build: the compact tables the manifests are generated from, and the
// generators they share.
#include <string>
#include <string_view>
#include <vector>

#include "context/access_manifests.h"

namespace orvessa::manifest_tables {

// One key whose permissions are only allow/deny pairs of its commands.
struct CommandKey {
  std::string_view key;     // "core:window", "dialog"
  std::string_view plugin;  // the name the plug-in answers to: "window", "dialog"
  std::vector<std::string_view> commands;
  std::vector<std::string_view> default_commands;  // the default set's members, in stored order
};

// The keys made only of command pairs, in key order ("core" and "fs" excepted).
const std::vector<CommandKey>& command_keys();

// "read_text_file" -> "read-text-file"
std::string dashed(std::string_view command);

// Adds "allow-C'" and "deny-C'" for every command.
void add_command_pairs(AccessManifest& manifest, std::string_view plugin,
                       const std::vector<std::string_view>& commands);

AccessManifest build_core_manifest();
AccessManifest build_command_manifest(const CommandKey& key);
AccessManifest build_fs_manifest();

nlohmann::json fs_scope_schema();
nlohmann::json shell_scope_schema();

}  // namespace orvessa::manifest_tables
