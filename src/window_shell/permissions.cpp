/*
 * Lookups into the permission records. Each one returns a pointer into the container it was given,
 * or null when the key or identifier is absent, so the pointer stays valid only while that set or
 * manifest lives.
 */
#include "window_shell/permissions.h"

namespace orvessa {

const AccessManifest* find_manifest(const AccessManifestSet& set, std::string_view key) {
  const auto found = set.find(key);
  return found == set.end() ? nullptr : &found->second;
}

const AccessPermission* find_permission(const AccessManifest& manifest, std::string_view identifier) {
  const auto found = manifest.permissions.find(identifier);
  return found == manifest.permissions.end() ? nullptr : &found->second;
}

const AccessPermissionSet* find_permission_set(const AccessManifest& manifest, std::string_view identifier) {
  // "default" is never looked up in permission_sets; it answers the optional default set, and null
  // when the manifest has none.
  if (identifier == "default") return manifest.default_set ? &*manifest.default_set : nullptr;
  const auto found = manifest.permission_sets.find(identifier);
  return found == manifest.permission_sets.end() ? nullptr : &found->second;
}

}  // namespace orvessa
