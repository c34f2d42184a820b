#pragma once
// The shell plug-in ("shell"): open hands an http, https or mailto address to the system (a
// non-empty host after "http://" or "https://", anything after "mailto:"; no blanks or control
// characters). It runs no programs.
#include "window_shell/plugin.h"
#include "window_shell/shell_services.h"

namespace orvessa {

PluginPtr make_shell_plugin();

}  // namespace orvessa
