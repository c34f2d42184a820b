#pragma once
// The permission data of the shell's permission namespaces: one AccessManifest per key ("core",
// "core:app", ..., "dialog", "fs", "shell"). The records are plain data that the shell's access
// resolver takes over; build_access_manifests() makes the built-in set.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvessa {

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

// Where an application's own permission data would stand. The built-in set has none.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";

// The 13 built-in manifests, in ascending key order.
AccessManifestSet build_access_manifests();

// Lookups: by key, then by identifier ("default" names the default set).
const AccessManifest* find_manifest(const AccessManifestSet& set, std::string_view key);
const AccessPermission* find_permission(const AccessManifest& manifest, std::string_view identifier);
const AccessPermissionSet* find_permission_set(const AccessManifest& manifest, std::string_view identifier);

}  // namespace orvessa
