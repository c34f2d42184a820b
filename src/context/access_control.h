#pragma once
// The page's access data: the plug-ins' permission manifests and the resolved grants, handed to
// the shell's access resolver.
#include "window_shell/access_resolver.h"

namespace orvessa {

AccessResolver build_access_resolver();

}  // namespace orvessa
