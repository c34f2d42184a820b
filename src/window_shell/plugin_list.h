#pragma once
// The shell's plug-ins that start-up registers, in registration order: native dialog, file
// system, shell (opening files and links with the system).
#include <vector>

#include "window_shell/plugin.h"

namespace orvessa {

std::vector<PluginPtr> make_shell_plugins();

}  // namespace orvessa
