#pragma once
// The page's grants: which plug-in commands ("plugin:NAME|COMMAND") the page may call, from which
// windows, with which scopes: the shell's grant records (window_shell/permissions.h), filled by
// resolving the built-in capability against the permission manifests.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "window_shell/permissions.h"

namespace orvessa {

// A capability: the windows it covers on the local page, and the manifest entries it names
// ("key:identifier", e.g. "fs:read-files"; "dialog:default" names a default set).
struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
};

// The built-in capability of the window "main": generated from config/capability.json when the
// program is built (tools/embed_capability.cpp).
Capability builtin_capability();

// Follows every entry of the capability through sets to permissions and turns what they allow,
// deny and scope into grants. Fails naming an entry that no manifest holds, a window pattern that
// does not parse, or a set that contains itself.
Result<AccessGrants> resolve_capability(const Capability& capability, const AccessManifestSet& manifests);

// "core:window" + "title" -> "plugin:window|title"; "fs" + "open" -> "plugin:fs|open".
std::string command_key(std::string_view manifest_key, std::string_view command);

}  // namespace orvessa
