#pragma once
// The page's access data: the plug-ins' permission manifests and the grants of the built-in
// capability, handed to the shell's access resolver.
#include "window_shell/access_resolver.h"

namespace orvessa {

// Builds the manifests, resolves the built-in capability against them and makes the resolver.
// Throws RequiredParseError when the built-in data does not resolve (a window pattern that does
// not parse, an entry that names nothing), so that start-up fails instead of running unguarded.
AccessResolver build_access_resolver();

}  // namespace orvessa
