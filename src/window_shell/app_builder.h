#pragma once
// Assembles the application: managed state, plug-ins, the command handler; build() checks and
// initialises them against the application context.
#include <memory>
#include <vector>

#include "core/result.h"
#include "core/task_spawner.h"
#include "window_shell/command_handler.h"
#include "window_shell/managed_state.h"
#include "window_shell/plugin.h"
#include "window_shell/shell_app.h"

namespace orvessa {

class AppBuilder {
 public:
  // One value per type; a second registration of a type is refused.
  template <class T>
  Status manage(std::unique_ptr<T> value) {
    return state_.manage(std::move(value));
  }

  // Kept in order and initialised in that order by build().
  AppBuilder& plugin(PluginPtr plugin);

  // Replaces the default handler, which handles no name.
  AppBuilder& invoke_handler(CommandHandler handler);

  // The runtime that task commands run on; the default is the backend's TaskRuntime.
  AppBuilder& task_runtime(std::unique_ptr<TaskSpawner> runtime);

  // Adds the shell's core plug-ins (app, event, image, menu, path, resources, tray, webview,
  // window) before the registered ones, initialises all in order with their settings from the
  // configuration's plug-in section and their global scope from the context's grants, makes the
  // default menu, and hands everything over.
  // Fails on a plug-in name registered twice or a plug-in that fails to initialise; the builder
  // is spent either way.
  Result<ShellApp> build(ApplicationContext context);

 private:
  ManagedState state_;
  std::vector<PluginPtr> plugins_;
  CommandHandler handler_ = handle_no_command;
  std::unique_ptr<TaskSpawner> tasks_;
};

}  // namespace orvessa
