#pragma once
// A built application: everything the platform layer needs to run it. Made by AppBuilder::build.
#include <memory>
#include <string>
#include <vector>

#include "core/task_spawner.h"
#include "window_shell/app_menu_model.h"
#include "window_shell/application_context.h"
#include "window_shell/command_handler.h"
#include "window_shell/managed_state.h"
#include "window_shell/plugin.h"

namespace orvessa {

struct ShellApp {
  ApplicationContext context;
  ManagedState state;
  std::vector<PluginPtr> plugins;  // initialised, in registration order
  CommandHandler handler = handle_no_command;
  std::unique_ptr<TaskSpawner> tasks;
  MenuModel menu;
  // Platform services for plug-ins; set by the platform layer when it runs (null before).
  ShellServices* services = nullptr;

  Plugin* find_plugin(std::string_view name) const;
};

}  // namespace orvessa
