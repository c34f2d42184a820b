#include "window_shell/plugin_list.h"

namespace orvessa {

// The dialog, fs and shell plug-ins join here, in that order, as their classes land in plugins/.
std::vector<PluginPtr> make_shell_plugins() { return {}; }

}  // namespace orvessa
