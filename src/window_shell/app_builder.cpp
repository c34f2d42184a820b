/*
 * Turns the builder's plug-ins, state, handler and task runtime into a ShellApp. build() puts the
 * core plug-ins before the registered ones and refuses empty slots and repeated names. It
 * initialises every plug-in in order with its settings and global scope, and only then moves
 * anything into the app; find_plugin() later searches that same list.
 */
#include "window_shell/app_builder.h"

#include <set>
#include <string>

#include "core/task_runtime.h"
#include "window_shell/plugins/core_plugins.h"

namespace orvessa {

// Linear search that returns the first match; build() has already made the names unique.
Plugin* ShellApp::find_plugin(std::string_view name) const {
  for (const auto& plugin : plugins)
    if (plugin->name() == name) return plugin.get();
  return nullptr;
}

AppBuilder& AppBuilder::plugin(PluginPtr plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  // An empty function falls back to handle_no_command, so the kept handler is never empty.
  handler_ = handler ? std::move(handler) : CommandHandler(handle_no_command);
  return *this;
}

AppBuilder& AppBuilder::task_runtime(std::unique_ptr<TaskSpawner> runtime) {
  tasks_ = std::move(runtime);
  return *this;
}

Result<ShellApp> AppBuilder::build(ApplicationContext context) {
  // The shell's own core plug-ins come first, then the program's in registration order.
  auto registered = std::move(plugins_);
  plugins_ = make_core_plugins();
  for (auto& plugin : registered) plugins_.push_back(std::move(plugin));

  const auto refused = [](const Plugin& plugin, const std::string& why) {
    return fail("plug-in " + std::string(plugin.name()) + " " + why);
  };
  std::set<std::string, std::less<>> names;
  for (const auto& plugin : plugins_) {
    if (!plugin) return fail("a plug-in slot is empty");
    // emplace reports false when the name is already in the set, for example a registered plug-in
    // named like a core one.
    if (!names.emplace(plugin->name()).second) return refused(*plugin, "is registered twice");
  }

  // A plug-in with no section in the configuration gets this null JSON value; being static, it
  // outlives the setup.
  static const nlohmann::json kNoSettings;  // immutable null
  const auto& settings = context.configuration.plugins;
  for (const auto& plugin : plugins_) {
    const auto found = settings.find(std::string(plugin->name()));
    const PluginSetup setup{found == settings.end() ? kNoSettings : found->second,
                            context.resolver.global_scope(plugin->name())};
    auto status = plugin->initialise(setup);
    if (!status) return refused(*plugin, "failed to initialise: " + status.error());
  }

  ShellApp app;
  // Reads the product while the context is still here; the next line moves it into the app.
  app.menu = default_app_menu(context.product.name, to_string(context.product.version));
  app.context = std::move(context);
  app.state = std::move(state_);
  app.plugins = std::move(plugins_);
  app.handler = std::move(handler_);
  app.tasks = tasks_ ? std::move(tasks_) : std::make_unique<TaskRuntime>();
  return app;
}

}  // namespace orvessa
