#pragma once
// Holds the page's calls against the grants: the one access decision of every call. It owns the
// permission manifests and the resolved grants; both are read-only once it is made, so any thread
// may consult it.
#include <string_view>

#include "core/result.h"
#include "window_shell/permissions.h"

namespace orvessa {

class AccessResolver {
 public:
  AccessResolver() = default;  // no data: refuses every plug-in call
  AccessResolver(AccessManifestSet manifests, AccessGrants grants);

  // Allowed: a grant of the key matches the window label and no denial of the key does; otherwise
  // a failure naming the command and the window. The caller has made sure that the call comes
  // from the application's own page. The application's own commands (names that are not
  // "plugin:NAME|COMMAND") stand outside the grants unless an application manifest
  // (kAppManifestKey) exists; the built-in data has none.
  Status check(std::string_view command_key, std::string_view window_label) const;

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
