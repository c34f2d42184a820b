#pragma once
// The page's grants: which plug-in commands ("plugin:NAME|COMMAND") the page may call, from which
// windows, with which scopes. They come from resolving the built-in capability against the
// permission manifests.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/result.h"
#include "context/access_manifests.h"
#include "window_shell/glob_pattern.h"

namespace orvessa {

// Where a call must come from: the application's own page, or a remote page whose address
// matches the pattern.
struct ExecutionContext {
  enum class Kind { local, remote } kind = Kind::local;
  std::string url_pattern;  // remote only

  friend bool operator==(const ExecutionContext&, const ExecutionContext&) = default;
};

struct CommandGrant {
  ExecutionContext context;
  std::vector<GlobPattern> windows;   // matched against the calling window's label
  std::vector<GlobPattern> webviews;  // matched against the calling web view's label
  std::optional<std::uint64_t> scope; // into AccessGrants::command_scopes

  friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

struct AccessScope {
  std::vector<AccessScopeValue> allowed;
  std::vector<AccessScopeValue> denied;

  friend bool operator==(const AccessScope&, const AccessScope&) = default;
};

using CommandGrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// The four parts, in the order the resolver takes them.
struct AccessGrants {
  CommandGrantMap allowed_commands;
  CommandGrantMap denied_commands;
  std::map<std::uint64_t, AccessScope> command_scopes;
  std::map<std::string, AccessScope, std::less<>> global_scope;  // by plug-in name

  friend bool operator==(const AccessGrants&, const AccessGrants&) = default;
};

// A capability: the windows it covers on the local page, and the manifest entries it names
// ("key:identifier", e.g. "fs:read-files"; "dialog:default" names a default set).
struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
};

// The built-in capability of the window "main" (mirrors config/capability.json).
Capability builtin_capability();

// Follows every entry of the capability through sets to permissions and turns what they allow,
// deny and scope into grants. Fails naming an entry that no manifest holds, a window pattern that
// does not parse, or a set that contains itself.
Result<AccessGrants> resolve_capability(const Capability& capability, const AccessManifestSet& manifests);

// "core:window" + "title" -> "plugin:window|title"; "fs" + "open" -> "plugin:fs|open".
std::string command_key(std::string_view manifest_key, std::string_view command);

}  // namespace orvessa
