#pragma once
// The file-system plug-in ("fs"). Every path a call names is held, before anything else happens,
// against the scope that the plug-in takes from its global scope in the grants when it is set up.
// The built-in grants give it no path, so every path-bearing call is refused with a text naming
// the path; calls on open files answer an unknown resource, since nothing can be opened.
#include "window_shell/plugin.h"
#include "window_shell/shell_services.h"

namespace orvessa {

PluginPtr make_fs_plugin();

}  // namespace orvessa
