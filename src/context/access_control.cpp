/*
 * Builds the page's access resolver at start-up from the built-in manifests and the built-in
 * capability resolved against them; a failed resolution becomes a RequiredParseError.
 */
#include "context/access_control.h"

#include "context/access_grants.h"
#include "context/access_manifests.h"
#include "context/configuration.h"

namespace orvessa {

AccessResolver build_access_resolver() {
  AccessManifestSet manifests = build_access_manifests();
  auto grants = resolve_capability(builtin_capability(), manifests);
  if (!grants) throw RequiredParseError("required resolution of the built-in capability failed: " + grants.error());
  return AccessResolver(std::move(manifests), std::move(grants).value());
}

}  // namespace orvessa
