#pragma once
// The shell's permission records. Manifests: per permission namespace ("core", "core:app", ...,
// "dialog", "fs", "shell"), the permissions and sets that allow or deny plug-in commands and carry
// scopes. Grants: what resolving a capability against the manifests gives, the data the access
// resolver decides by. The application fills them (context/access_manifests.h, access_grants.h).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "window_shell/glob_pattern.h"

namespace orvessa {

// ---- manifests

// One scope entry: null, boolean, number (whole or floating), text, list or map ordered by key.
struct AccessScopeValue {
  using List = std::vector<AccessScopeValue>;
  using Map = std::map<std::string, AccessScopeValue>;
  std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map> value;

  friend bool operator==(const AccessScopeValue&, const AccessScopeValue&) = default;
};

struct AccessPermission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<AccessScopeValue>> allowed_scope;
  std::optional<std::vector<AccessScopeValue>> denied_scope;
  std::optional<std::vector<std::uint8_t>> platforms;
  std::optional<std::uint64_t> further_number;

  friend bool operator==(const AccessPermission&, const AccessPermission&) = default;
};

// A named group. A member is the bare identifier of a permission or set of the same key, or
// "key:identifier" for one of another key.
struct AccessPermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;

  friend bool operator==(const AccessPermissionSet&, const AccessPermissionSet&) = default;
};

struct AccessManifest {
  std::optional<AccessPermissionSet> default_set;
  std::map<std::string, AccessPermission, std::less<>> permissions;
  std::map<std::string, AccessPermissionSet, std::less<>> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;

  friend bool operator==(const AccessManifest&, const AccessManifest&) = default;
};

using AccessManifestSet = std::map<std::string, AccessManifest, std::less<>>;

// Where the application's own permission data stands. With a manifest under this key, the
// application's own commands are held against the grants like plug-in commands; without one they
// stand outside them.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";

// Lookups: by key, then by identifier ("default" names the default set).
const AccessManifest* find_manifest(const AccessManifestSet& set, std::string_view key);
const AccessPermission* find_permission(const AccessManifest& manifest, std::string_view identifier);
const AccessPermissionSet* find_permission_set(const AccessManifest& manifest, std::string_view identifier);

// ---- grants

// Where a call must come from: the application's own page, or a remote page whose address
// matches the pattern.
struct ExecutionContext {
  enum class Kind { local, remote } kind = Kind::local;
  std::string url_pattern;  // remote only

  friend bool operator==(const ExecutionContext&, const ExecutionContext&) = default;
};

struct CommandGrant {
  ExecutionContext context;
  std::vector<GlobPattern> windows;    // matched against the calling window's label
  std::vector<GlobPattern> webviews;   // matched against the calling web view's label
  std::optional<std::uint64_t> scope;  // into AccessGrants::command_scopes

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

}  // namespace orvessa
