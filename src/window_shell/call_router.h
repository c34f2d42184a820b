#pragma once
// Routes one page call from the window labelled `window_label`. The bridge has made sure that the
// call comes from the application's own page. The access resolver decides once whether the window
// may make the call; then "plugin:NAME|COMMAND" goes to the plug-in NAME and every other name to
// the command handler. Every call is answered exactly once.
#include <string_view>

#include "core/command_call.h"
#include "window_shell/shell_app.h"

namespace orvessa {

void route_call(ShellApp& app, CommandCall call, std::string_view window_label);

}  // namespace orvessa
