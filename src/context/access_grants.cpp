/*
 * Resolves a capability into grants by walking each entry depth-first through permission sets down
 * to single permissions. One Resolution object holds the state shared by all entries: the sets on
 * the current path, the permissions already counted, the grants built and the next scope number. A
 * permission without commands widens its plug-in's global scope; any other becomes one grant per
 * command, and those grants share one numbered scope.
 */
#include "context/access_grants.h"

#include <set>

#include "window_shell/plugin_key.h"

namespace orvessa {
namespace {

struct EntryName {
  std::string key;
  std::string identifier;
};

// "core:app:default" -> {"core:app", "default"}: the identifier follows the last colon.
Result<EntryName> split_entry(std::string_view entry) {
  const auto colon = entry.rfind(':');
  // Rejects a missing colon and an empty key or identifier, so "fs", ":x" and "fs:" all fail,
  // while "a::b" gives the key "a:" and the identifier "b".
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == entry.size()) {
    return fail("capability entry '" + std::string(entry) + "' is not of the form key:identifier");
  }
  return EntryName{std::string(entry.substr(0, colon)), std::string(entry.substr(colon + 1))};
}

// "core:window" -> "window"; "fs" -> "fs".
std::string_view plugin_name(std::string_view manifest_key) {
  // Only the "core:" prefix is dropped; the result names the plug-in in global scopes and command
  // keys.
  return manifest_key.starts_with("core:") ? manifest_key.substr(5) : manifest_key;
}

class Resolution {
 public:
  Resolution(const Capability& capability, const AccessManifestSet& manifests)
      : capability_(capability), manifests_(manifests) {}

  // A set name is tried before a permission name, so an identifier that names both resolves as the
  // set.
  Status follow(const std::string& key, const std::string& identifier) {
    const std::string full = key + ":" + identifier;
    const auto manifest = manifests_.find(key);
    if (manifest == manifests_.end()) return fail("no permission data under the key '" + key + "' (" + full + ")");
    if (const AccessPermissionSet* set = find_permission_set(manifest->second, identifier)) {
      // open_sets_ holds only the sets on the current path, so a set reached by two separate paths
      // is walked twice, while a set met again inside itself fails.
      if (open_sets_.contains(full)) return fail("permission set " + full + " contains itself");
      open_sets_.insert(full);
      for (const std::string& member : set->members) {
        Status step = Done{};
        // A member with a colon names an entry under another key, such as "core:app:default" in
        // the core manifest; a member without one stays under this key.
        if (member.find(':') != std::string::npos) {
          auto name = split_entry(member);
          if (!name) return name.failure();
          step = follow(name.value().key, name.value().identifier);
        } else {
          step = follow(key, member);
        }
        if (!step) return step;
      }
      open_sets_.erase(full);
      return Done{};
    }
    if (const AccessPermission* permission = find_permission(manifest->second, identifier)) {
      // reached_ lives as long as the whole resolution, so a permission named by two entries adds
      // its grants only once.
      if (!reached_.insert(full).second) return Done{};  // reached before through another set
      return contribute(key, *permission);
    }
    return fail("no permission or set " + full);
  }

  AccessGrants take() { return std::move(grants_); }

 private:
  // Every grant gets a local context and all the capability's windows as glob patterns, parsed
  // again for each command; one bad pattern fails the whole resolution.
  Result<CommandGrant> make_grant(std::optional<std::uint64_t> scope) const {
    CommandGrant grant;
    grant.context.kind = ExecutionContext::Kind::local;
    for (const std::string& window : capability_.windows) {
      auto pattern = GlobPattern::parse(window);
      if (!pattern) return pattern.failure();
      grant.windows.push_back(std::move(pattern).value());
    }
    grant.scope = scope;
    return grant;
  }

  Status contribute(const std::string& key, const AccessPermission& permission) {
    const bool has_commands = !permission.allowed_commands.empty() || !permission.denied_commands.empty();
    const bool has_scope = permission.allowed_scope || permission.denied_scope;
    std::optional<std::uint64_t> scope_number;
    AccessScope scope;
    if (permission.allowed_scope) scope.allowed = *permission.allowed_scope;
    if (permission.denied_scope) scope.denied = *permission.denied_scope;
    if (!has_commands) {
      // A permission without commands widens or narrows its plug-in's scope for every command.
      AccessScope& global = grants_.global_scope[std::string(plugin_name(key))];
      global.allowed.insert(global.allowed.end(), scope.allowed.begin(), scope.allowed.end());
      global.denied.insert(global.denied.end(), scope.denied.begin(), scope.denied.end());
      return Done{};
    }
    // A scope counts when either optional is present, even if empty; all grants of this permission
    // share its number, and numbering starts at 1.
    if (has_scope) {
      scope_number = next_scope_++;
      grants_.command_scopes.emplace(*scope_number, std::move(scope));
    }
    for (const std::string& command : permission.allowed_commands) {
      auto grant = make_grant(scope_number);
      if (!grant) return grant.failure();
      grants_.allowed_commands[command_key(key, command)].push_back(std::move(grant).value());
    }
    for (const std::string& command : permission.denied_commands) {
      auto grant = make_grant(scope_number);
      if (!grant) return grant.failure();
      grants_.denied_commands[command_key(key, command)].push_back(std::move(grant).value());
    }
    return Done{};
  }

  const Capability& capability_;
  const AccessManifestSet& manifests_;
  AccessGrants grants_;
  std::set<std::string> open_sets_;
  std::set<std::string> reached_;
  std::uint64_t next_scope_ = 1;
};

}  // namespace

std::string command_key(std::string_view manifest_key, std::string_view command) {
  return plugin_key(plugin_name(manifest_key), command);
}

Result<AccessGrants> resolve_capability(const Capability& capability, const AccessManifestSet& manifests) {
  Resolution resolution(capability, manifests);
  // Entries are followed in order, and the first failure ends the resolution and returns its text
  // with no grants.
  for (const std::string& entry : capability.permissions) {
    auto name = split_entry(entry);
    if (!name) return name.failure();
    if (Status step = resolution.follow(name.value().key, name.value().identifier); !step) return step.failure();
  }
  return resolution.take();
}

}  // namespace orvessa
