#include "window_shell/call_router.h"

#include <exception>
#include <string_view>

namespace orvessa {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

void route_plugin_call(ShellApp& app, CommandCall& call, const CallOrigin& origin) {
  const std::string_view key = call.command;
  const auto rest = key.substr(plugin_prefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) {
    call.responder.reject("Command " + call.command + " not found");
    return;
  }
  auto allowed = app.context.resolver.check(key, origin.window_label, origin.from_local_page);
  if (!allowed) {
    call.responder.reject(allowed.error());
    return;
  }
  const auto plugin_name = rest.substr(0, bar);
  Plugin* plugin = app.find_plugin(plugin_name);
  if (plugin == nullptr) {
    call.responder.reject("plugin " + std::string(plugin_name) + " not found");
    return;
  }
  if (app.services == nullptr) {
    call.responder.reject("plugin " + std::string(plugin_name) + " cannot run: the shell's services are not available");
    return;
  }
  auto* arguments = std::get_if<nlohmann::json>(&call.arguments);
  if (arguments == nullptr) {
    call.responder.reject("plugin " + std::string(plugin_name) + " expects JSON arguments, not a bytes payload");
    return;
  }
  PluginCall plugin_call{std::string(rest.substr(bar + 1)), std::move(*arguments), origin.window_label,
                         std::move(call.responder)};
  plugin->handle(std::move(plugin_call), *app.services);
}

void route_command(ShellApp& app, CommandCall& call, const CallOrigin& origin) {
  if (!origin.from_local_page) {
    call.responder.reject("Command " + call.command + " refused: the call does not come from the application's page");
    return;
  }
  CommandServices services{app.state, *app.tasks};
  if (!app.handler(call, services)) call.responder.reject("Command " + call.command + " not found");
}

}  // namespace

void route_call(ShellApp& app, CommandCall call, const CallOrigin& origin) {
  // A fault inside a handler or plug-in answers the call with its text instead of ending the
  // program; a responder already taken is left alone (it answers by itself when dropped).
  try {
    if (std::string_view(call.command).starts_with(plugin_prefix))
      route_plugin_call(app, call, origin);
    else
      route_command(app, call, origin);
  } catch (const std::exception& error) {
    call.responder.reject(error.what());
  } catch (...) {
    call.responder.reject("Command " + call.command + " failed");
  }
}

}  // namespace orvessa
