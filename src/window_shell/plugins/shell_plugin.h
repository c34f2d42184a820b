#pragma once
// The shell plug-in ("shell"): open hands an http, https or mailto address to the system. It runs
// no programs.
#include <string_view>

#include "window_shell/plugin.h"
#include "window_shell/shell_services.h"

namespace orvessa {

// Accepts "http://HOST...", "https://HOST..." (scheme in any case, a non-empty host) and
// "mailto:SOMETHING"; refuses everything else, and any address holding a space or a control
// character, with a text that names the address.
Status check_openable_address(std::string_view address);

PluginPtr make_shell_plugin();

}  // namespace orvessa
