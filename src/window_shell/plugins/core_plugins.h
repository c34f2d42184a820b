#pragma once
// The shell's core plug-ins: app, event, image, menu, path, resources, tray, webview, window.
// They answer what this shell carries out (the application's name and versions, the windows'
// and web views' state, path arithmetic, ...); any other command answers "not implemented by
// this shell" under its key.
#include <string_view>
#include <vector>

#include "window_shell/plugin.h"
#include "window_shell/shell_services.h"

namespace orvessa {

// The version of this window shell, answered by "plugin:app|orvessa_shell_version".
inline constexpr std::string_view kShellVersion = "0.1.0";

// One plug-in for each core name, in the order above. The builder registers them beside the
// program's own plug-ins.
std::vector<PluginPtr> make_core_plugins();

}  // namespace orvessa
