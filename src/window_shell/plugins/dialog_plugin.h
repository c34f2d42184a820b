#pragma once
// The native-dialog plug-in ("dialog"): open (files or folders), save, message, ask, confirm, on
// the shell's DialogService.
#include "window_shell/plugin.h"
#include "window_shell/shell_services.h"

namespace orvessa {

// Reads the "options" object of open: directory, multiple, title, defaultPath, filters
// ([{name, extensions}]). Fails naming a member of the wrong kind.
Result<OpenDialogOptions> read_open_options(const nlohmann::json& options);
Result<SaveDialogOptions> read_save_options(const nlohmann::json& options);
// Reads message, title, kind ("info", "warning", "error"), okLabel and cancelLabel.
Result<MessageDialogOptions> read_message_options(const nlohmann::json& arguments, MessageButtons buttons);

PluginPtr make_dialog_plugin();

}  // namespace orvessa
