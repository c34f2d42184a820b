/*
 * Answers one page call. route() turns away malformed plug-in names and asks the access resolver
 * once. It then sends "plugin:NAME|COMMAND" to route_plugin_call() and every other name to
 * route_command(). route_call() wraps the whole path so that a thrown exception becomes a
 * rejection.
 */
#include "window_shell/call_router.h"

#include <exception>
#include <optional>
#include <string>

#include "window_shell/plugin_key.h"

namespace orvessa {
namespace {

std::string command_not_found(const CommandCall& call) { return "Command " + call.command + " not found"; }

std::string plugin_refusal(std::string_view plugin, std::string_view why) {
  return "plugin " + std::string(plugin) + " " + std::string(why);
}

void route_plugin_call(ShellApp& app, CommandCall& call, const PluginKey& key, std::string_view window_label) {
  Plugin* plugin = app.find_plugin(key.plugin);
  if (plugin == nullptr) return call.responder.reject(plugin_refusal(key.plugin, "not found"));
  if (app.services == nullptr)
    return call.responder.reject(plugin_refusal(key.plugin, "cannot run: the shell's services are not available"));
  // A plug-in takes only JSON arguments, so a bytes payload is refused before anything is moved.
  auto* arguments = std::get_if<nlohmann::json>(&call.arguments);
  if (arguments == nullptr)
    return call.responder.reject(plugin_refusal(key.plugin, "expects JSON arguments, not a bytes payload"));
  // The arguments and the responder move into the plug-in call, so from here on only the plug-in
  // answers.
  PluginCall plugin_call{std::string(key.command), std::move(*arguments), std::string(window_label),
                         std::move(call.responder)};
  plugin->handle(std::move(plugin_call), *app.services);
}

void route_command(ShellApp& app, CommandCall& call) {
  CommandServices services{app.state, *app.tasks};
  // A false return leaves the call untouched, so its responder is still here to send the "not
  // found" answer.
  if (!app.handler(call, services)) call.responder.reject(command_not_found(call));
}

void route(ShellApp& app, CommandCall& call, std::string_view window_label) {
  const std::optional<PluginKey> plugin = split_plugin_key(call.command);
  // A name that is_plugin_key accepts but split_plugin_key cannot split is answered as not found
  // before the resolver is consulted.
  if (!plugin && is_plugin_key(call.command)) return call.responder.reject(command_not_found(call));
  if (auto allowed = app.context.resolver.check(call.command, window_label); !allowed)
    return call.responder.reject(allowed.error());
  if (plugin)
    route_plugin_call(app, call, *plugin, window_label);
  else
    route_command(app, call);
}

}  // namespace

void route_call(ShellApp& app, CommandCall call, std::string_view window_label) {
  // A fault inside a handler or plug-in answers the call with its text instead of ending the
  // program; a responder already taken is left alone (it answers by itself when dropped).
  try {
    route(app, call, window_label);
  } catch (const std::exception& error) {
    call.responder.reject(error.what());
  } catch (...) {
    call.responder.reject("Command " + call.command + " failed");
  }
}

}  // namespace orvessa
