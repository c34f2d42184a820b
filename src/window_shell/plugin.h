#pragma once
// A plug-in of the window shell: answers the page's calls of "plugin:NAME|COMMAND" after the
// access resolver has allowed them.
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/command_call.h"
#include "core/result.h"
#include "window_shell/permissions.h"

namespace orvessa {

class ShellServices;  // platform services a plug-in may use (dialogs, opening links, the window)

struct PluginCall {
  std::string command;       // the part after "|"
  nlohmann::json arguments;  // the page's argument object
  std::string window_label;  // the calling window
  CallResponder responder;   // answer exactly once (possibly later, from the main thread)
};

// What a plug-in is set up with when the application is built.
struct PluginSetup {
  const nlohmann::json& settings;   // its entry of the configuration's plug-in section (null: none)
  const AccessScope* global_scope;  // its global scope from the grants (null: none)
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called once, in registration order, when the application is built.
  virtual Status initialise(const PluginSetup& setup) = 0;
  // Runs on the main thread. Answers the call (now or later).
  virtual void handle(PluginCall call, ShellServices& services) = 0;
};

using PluginPtr = std::unique_ptr<Plugin>;

}  // namespace orvessa
