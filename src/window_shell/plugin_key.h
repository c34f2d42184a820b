#pragma once
// How the page names a plug-in's command: "plugin:NAME|COMMAND". Every other name is one of the
// application's own commands.
#include <optional>
#include <string>
#include <string_view>

namespace orvessa {

struct PluginKey {
  std::string_view plugin;   // "dialog"
  std::string_view command;  // "open"
};

// "dialog" + "open" -> "plugin:dialog|open".
std::string plugin_key(std::string_view plugin, std::string_view command);

// True for any name that starts with "plugin:", whether or not it is well formed.
bool is_plugin_key(std::string_view name);

// The two parts, viewing into `name`. Nothing when the name is not a plug-in key, or lacks the
// "|", the plug-in's name or the command.
std::optional<PluginKey> split_plugin_key(std::string_view name);

}  // namespace orvessa
