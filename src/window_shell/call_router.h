#pragma once
// Routes one page call: "plugin:NAME|COMMAND" to the plug-in NAME after the access resolver has
// allowed it, every other name to the command handler. Every call is answered exactly once.
#include <string>

#include "core/command_call.h"
#include "window_shell/shell_app.h"

namespace orvessa {

struct CallOrigin {
  std::string window_label;
  bool from_local_page = false;  // the main frame shows the application's own page
};

void route_call(ShellApp& app, CommandCall call, const CallOrigin& origin);

}  // namespace orvessa
