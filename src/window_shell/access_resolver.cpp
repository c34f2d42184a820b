/*
 * Decides whether a window may call a command: denials are checked before allowances, and only
 * grants for local pages whose window or web-view patterns match the window label count.
 */
#include "window_shell/access_resolver.h"

#include <algorithm>
#include <string>
#include <utility>

#include "window_shell/plugin_key.h"

namespace orvessa {
namespace {

// A remote grant never matches: the shell answers calls from its own page only. Web views carry
// the label of their window here, so a web-view pattern is matched against it too.
bool grant_matches(const CommandGrant& grant, std::string_view window_label) {
  if (grant.context.kind != ExecutionContext::Kind::local) return false;
  const auto matches = [&](const GlobPattern& pattern) { return pattern.matches(window_label); };
  return std::any_of(grant.windows.begin(), grant.windows.end(), matches) ||
         std::any_of(grant.webviews.begin(), grant.webviews.end(), matches);
}

// Looks up the grants of one command key; a key with no entry matches nothing.
bool any_grant_matches(const CommandGrantMap& map, std::string_view key, std::string_view window_label) {
  const auto found = map.find(key);
  if (found == map.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(),
                     [&](const CommandGrant& grant) { return grant_matches(grant, window_label); });
}

}  // namespace

AccessResolver::AccessResolver(AccessManifestSet manifests, AccessGrants grants)
    : manifests_(std::move(manifests)),
      grants_(std::move(grants)),
      has_app_manifest_(manifests_.find(kAppManifestKey) != manifests_.end()) {}

Status AccessResolver::check(std::string_view command_key, std::string_view window_label) const {
  // A key that is_plugin_key rejects is let through unchecked unless a manifest is stored under
  // kAppManifestKey.
  if (!is_plugin_key(command_key) && !has_app_manifest_) return Done{};
  const auto refused = [&](std::string_view why) {
    return fail(std::string(command_key) + " not allowed on window '" + std::string(window_label) + "'" +
                std::string(why));
  };
  // A matching denial wins even when an allowance also matches, giving a message such as "K not
  // allowed on window 'main': it is denied".
  if (any_grant_matches(grants_.denied_commands, command_key, window_label)) return refused(": it is denied");
  if (!any_grant_matches(grants_.allowed_commands, command_key, window_label)) return refused("");
  return Done{};
}

// Returns a pointer into grants_, valid while the resolver lives, or null when the plug-in has no
// global scope.
const AccessScope* AccessResolver::global_scope(std::string_view plugin) const {
  const auto found = grants_.global_scope.find(plugin);
  return found == grants_.global_scope.end() ? nullptr : &found->second;
}

}  // namespace orvessa
