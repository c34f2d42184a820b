#pragma once
// The file-system plug-in ("fs"). Every path a call names is held against the plug-in's scope
// (ShellServices::plugin_scope("fs")) before anything else happens. The built-in grants give it
// no path, so every path-bearing call is refused with a text naming the path; calls on open
// files answer an unknown resource, since nothing can be opened.
#include "window_shell/plugin.h"
#include "window_shell/shell_services.h"

namespace orvessa {

PluginPtr make_fs_plugin();

}  // namespace orvessa
