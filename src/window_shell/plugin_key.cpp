/*
 * Builds and splits the "plugin:NAME|COMMAND" names. split_plugin_key returns views into its
 * argument, so the string it was given must outlive the result.
 */
#include "window_shell/plugin_key.h"

namespace orvessa {
namespace {

constexpr std::string_view kPrefix = "plugin:";
constexpr char kBar = '|';

}  // namespace

std::string plugin_key(std::string_view plugin, std::string_view command) {
  std::string key(kPrefix);
  key += plugin;
  key += kBar;
  key += command;
  return key;
}

bool is_plugin_key(std::string_view name) { return name.starts_with(kPrefix); }

std::optional<PluginKey> split_plugin_key(std::string_view name) {
  if (!is_plugin_key(name)) return std::nullopt;
  const std::string_view rest = name.substr(kPrefix.size());
  const auto bar = rest.find(kBar);
  // The split is at the first "|", so "plugin:a|b|c" gives plugin "a" and command "b|c". bar == 0
  // rejects "plugin:|open", and bar + 1 == size rejects "plugin:dialog|".
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return std::nullopt;
  return PluginKey{rest.substr(0, bar), rest.substr(bar + 1)};
}

}  // namespace orvessa
