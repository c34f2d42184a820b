#pragma once
// Holds the page's calls of plug-in commands ("plugin:NAME|COMMAND") against the grants. It owns
// the permission manifests and the resolved grants; both are read-only once it is made, so any
// thread may consult it.
#include <string_view>

#include "core/result.h"
#include "window_shell/permissions.h"

namespace orvessa {

class AccessResolver {
 public:
  AccessResolver() = default;  // no data: refuses every plug-in call
  AccessResolver(AccessManifestSet manifests, AccessGrants grants);

  // Allowed: the call comes from the application's own page, a grant of the key matches the
  // window label, and no denial of the key does. Otherwise a failure naming the command and the
  // window. Names without the "plugin:" prefix are the application's own commands: they stand
  // outside the grants unless an application manifest ("__app-acl__") exists, which it does not.
  Status check(std::string_view command_key, std::string_view window_label, bool from_local_page) const;

  bool has_app_manifest() const { return has_app_manifest_; }
  const AccessManifestSet& manifests() const { return manifests_; }
  const AccessGrants& grants() const { return grants_; }
  // The plug-in's global scope, or nothing when no grant gives it one.
  const AccessScope* global_scope(std::string_view plugin) const;

  friend bool operator==(const AccessResolver&, const AccessResolver&) = default;

 private:
  AccessManifestSet manifests_;
  AccessGrants grants_;
  bool has_app_manifest_ = false;
};

}  // namespace orvessa
