#pragma once
// The native-dialog plug-in ("dialog"): open (files or folders), save, message, ask, confirm, on
// the shell's DialogService.
#include "window_shell/plugin.h"
#include "window_shell/shell_services.h"

namespace orvessa {

PluginPtr make_dialog_plugin();

}  // namespace orvessa
