/*
 * Each call builds a fresh set of the dialog, fs and shell plug-ins, and the push order below is
 * the order in which they register.
 */
#include "window_shell/plugin_list.h"

#include "window_shell/plugins/dialog_plugin.h"
#include "window_shell/plugins/fs_plugin.h"
#include "window_shell/plugins/shell_plugin.h"

namespace orvessa {

std::vector<PluginPtr> make_shell_plugins() {
  std::vector<PluginPtr> plugins;
  plugins.push_back(make_dialog_plugin());
  plugins.push_back(make_fs_plugin());
  plugins.push_back(make_shell_plugin());
  return plugins;
}

}  // namespace orvessa
