/*
 * Core plug-ins as table-driven command maps: a CorePlugin looks up the call's command by name and
 * answers with that entry's Result, or not_implemented() when no entry exists. Entries take a
 * CallView (the arguments, the caller's label and the services) and return JSON synchronously.
 * Window and webview entries find their target through target_window, which defaults to the
 * calling window. Path entries read "path" or "paths" and pass them to path_commands. The plug-ins
 * built with empty tables answer every command as not implemented.
 */
#include "window_shell/plugins/core_plugins.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "window_shell/plugins/path_commands.h"
#include "window_shell/plugins/plugin_arguments.h"

namespace orvessa {
namespace {

using namespace plugin_args;
using nlohmann::json;

// Holds references borrowed from the PluginCall, so it is only valid while one command runs inside
// handle and must not be stored by a command.
struct CallView {
  const json& arguments;
  std::string_view window_label;
  ShellServices& services;
};

using CoreCommand = std::function<Result<json>(const CallView&)>;
using CommandTable = std::map<std::string, CoreCommand, std::less<>>;

class CorePlugin final : public Plugin {
 public:
  CorePlugin(std::string_view name, CommandTable commands) : name_(name), commands_(std::move(commands)) {}

  std::string_view name() const override { return name_; }
  Status initialise(const PluginSetup&) override { return Done{}; }

  // The call is answered exactly once and before handle returns, on both the not-found and the
  // found path; std::less<> lets find take the command string without building a key.
  void handle(PluginCall call, ShellServices& services) override {
    const auto found = commands_.find(call.command);
    if (found == commands_.end()) return answer(call, name_, not_implemented());
    answer(call, name_, found->second(CallView{call.arguments, call.window_label, services}));
  }

 private:
  std::string name_;
  CommandTable commands_;
};

// ---- app

CommandTable app_commands() {
  // name and version come from the services; orvessa_shell_version answers the compile-time
  // kShellVersion, copied into a std::string for the JSON value.
  return {
      {"name", [](const CallView& call) -> Result<json> { return json(call.services.app_name()); }},
      {"version", [](const CallView& call) -> Result<json> { return json(call.services.app_version()); }},
      {"orvessa_shell_version", [](const CallView&) -> Result<json> { return json(std::string(kShellVersion)); }},
  };
}

// ---- window and webview: the window named by "label", the calling one by default

Result<WindowState> target_window(const CallView& call) {
  // A failure from optional_text passes on unchanged. An absent "label" falls back to the caller's
  // own label.
  auto label = optional_text(call.arguments, "label");
  if (!label) return label.failure();
  const std::string wanted = label.value().value_or(std::string(call.window_label));
  auto state = call.services.window_state(wanted);
  // For example, {"label": "settings"} with no such window answers "no window labelled
  // 'settings'".
  if (!state) return fail("no window labelled '" + wanted + "'");
  return *state;
}

json size_json(const WindowSize& size) { return {{"width", size.width}, {"height", size.height}}; }
json position_json(const WindowPosition& position) { return {{"x", position.x}, {"y", position.y}}; }

// Turns a reader of WindowState into a command; the reader cannot fail, so the only error such a
// command gives is the target lookup's.
CoreCommand window_query(std::function<json(const WindowState&)> read) {
  return [read = std::move(read)](const CallView& call) -> Result<json> {
    auto state = target_window(call);
    if (!state) return state.failure();
    return read(state.value());
  };
}

// Takes a pointer to a bool member of WindowState. For example, &WindowState::focused gives a
// command that answers true or false from state.focused.
CoreCommand window_flag(bool WindowState::*flag) {
  return window_query([flag](const WindowState& state) { return json(state.*flag); });
}

CommandTable window_commands() {
  // get_all_windows ignores "label" and lists every label. theme answers null when the state's
  // theme text is empty.
  return {
      {"get_all_windows", [](const CallView& call) -> Result<json> { return json(call.services.window_labels()); }},
      {"title", window_query([](const WindowState& s) { return json(s.title); })},
      {"inner_size", window_query([](const WindowState& s) { return size_json(s.inner_size); })},
      {"outer_size", window_query([](const WindowState& s) { return size_json(s.outer_size); })},
      {"inner_position", window_query([](const WindowState& s) { return position_json(s.inner_position); })},
      {"outer_position", window_query([](const WindowState& s) { return position_json(s.outer_position); })},
      {"scale_factor", window_query([](const WindowState& s) { return json(s.scale_factor); })},
      {"theme", window_query([](const WindowState& s) { return s.theme.empty() ? json(nullptr) : json(s.theme); })},
      {"is_focused", window_flag(&WindowState::focused)},
      {"is_fullscreen", window_flag(&WindowState::fullscreen)},
      {"is_maximized", window_flag(&WindowState::maximized)},
      {"is_minimized", window_flag(&WindowState::minimized)},
      {"is_visible", window_flag(&WindowState::visible)},
      {"is_resizable", window_flag(&WindowState::resizable)},
      {"is_decorated", window_flag(&WindowState::decorated)},
      {"is_closable", window_flag(&WindowState::closable)},
      {"is_maximizable", window_flag(&WindowState::maximizable)},
      {"is_minimizable", window_flag(&WindowState::minimizable)},
      {"is_enabled", window_flag(&WindowState::enabled)},
      {"internal_toggle_maximize",
       [](const CallView& call) -> Result<json> {
         auto state = target_window(call);
         if (!state) return state.failure();
         // Toggles by the label from the resolved state rather than the raw argument. A failure
         // from the services passes through, and success answers null.
         Status done = call.services.toggle_maximize(state.value().label);
         if (!done) return done.failure();
         return json(nullptr);
       }},
  };
}

// Each window holds one web view that fills it and carries the window's label.
CommandTable webview_commands() {
  // get_all_webviews gives one entry per window label, with "label" equal to "windowLabel", which
  // follows from one web view filling each window.
  return {
      {"get_all_webviews",
       [](const CallView& call) -> Result<json> {
         json views = json::array();
         for (const std::string& label : call.services.window_labels()) {
           views.push_back({{"label", label}, {"windowLabel", label}});
         }
         return views;
       }},
      {"webview_position", window_query([](const WindowState&) {
         // The web view fills its window, so its position is always {0, 0} and its size is the
         // window's inner size.
         return position_json({0, 0});
       })},
      {"webview_size", window_query([](const WindowState& s) { return size_json(s.inner_size); })},
      {"internal_toggle_devtools",
       [](const CallView& call) -> Result<json> {
         auto state = target_window(call);
         if (!state) return state.failure();
         // Same flow as internal_toggle_maximize: a failure from the services passes through, and
         // success answers null.
         Status done = call.services.toggle_devtools(state.value().label);
         if (!done) return done.failure();
         return json(nullptr);
       }},
  };
}

// ---- path

CoreCommand on_path(std::function<Result<json>(const std::string&, const json&)> run) {
  // "path" is required. The whole argument object is still passed on, so an entry can read extra
  // members such as "ext".
  return [run = std::move(run)](const CallView& call) -> Result<json> {
    auto path = required_text(call.arguments, "path");
    if (!path) return path.failure();
    return run(path.value(), call.arguments);
  };
}

// Takes a plain function pointer. join and resolve return text directly, so only a missing or
// malformed "paths" can fail.
CoreCommand on_paths(std::string (*run)(const std::vector<std::string>&)) {
  return [run](const CallView& call) -> Result<json> {
    auto paths = required_texts(call.arguments, "paths");
    if (!paths) return paths.failure();
    return json(run(paths.value()));
  };
}

// Converts a Result<std::string> into a Result<json>, passing any failure through untouched.
Result<json> as_json(Result<std::string> text) {
  if (!text) return text.failure();
  return json(std::move(text).value());
}

CommandTable path_commands_table() {
  return {
      {"basename", on_path([](const std::string& path, const json& arguments) -> Result<json> {
         auto ext = optional_text(arguments, "ext");
         if (!ext) return ext.failure();
         // An absent "ext" passes an empty string to basename.
         return as_json(path_commands::basename(path, ext.value().value_or("")));
       })},
      {"dirname", on_path([](const std::string& path, const json&) { return as_json(path_commands::dirname(path)); })},
      {"extname", on_path([](const std::string& path, const json&) { return as_json(path_commands::extname(path)); })},
      {"is_absolute", on_path([](const std::string& path, const json&) -> Result<json> {
         return json(path_commands::is_absolute(path));
       })},
      {"normalize", on_path([](const std::string& path, const json&) -> Result<json> {
         return json(path_commands::normalize(path));
       })},
      {"join", on_paths(&path_commands::join)},
      {"resolve", on_paths(&path_commands::resolve)},
  };
}

}  // namespace

// Nine plug-ins in the header's order. event, image, menu, resources and tray have empty tables,
// so every call to them answers not_implemented().
std::vector<PluginPtr> make_core_plugins() {
  std::vector<PluginPtr> plugins;
  plugins.push_back(std::make_unique<CorePlugin>("app", app_commands()));
  plugins.push_back(std::make_unique<CorePlugin>("event", CommandTable{}));
  plugins.push_back(std::make_unique<CorePlugin>("image", CommandTable{}));
  plugins.push_back(std::make_unique<CorePlugin>("menu", CommandTable{}));
  plugins.push_back(std::make_unique<CorePlugin>("path", path_commands_table()));
  plugins.push_back(std::make_unique<CorePlugin>("resources", CommandTable{}));
  plugins.push_back(std::make_unique<CorePlugin>("tray", CommandTable{}));
  plugins.push_back(std::make_unique<CorePlugin>("webview", webview_commands()));
  plugins.push_back(std::make_unique<CorePlugin>("window", window_commands()));
  return plugins;
}

}  // namespace orvessa
