#pragma once
// Fake shell services for plug-in tests: dialogs the test answers by hand, a link opener that
// records what it was asked to open, one window "main" with a fixed state, and a helper that
// calls a plug-in and keeps its answer. Header-only: the support library does not link the shell.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "window_shell/plugin.h"
#include "window_shell/shell_services.h"

namespace orvessa::fake_shell {

class FakeDialogs : public DialogService {
 public:
  void open(std::string_view window, const OpenDialogOptions& options, PathsDone done) override {
    window_label = window;
    last_open = options;
    pending_paths = std::move(done);
  }
  void save(std::string_view window, const SaveDialogOptions& options, PathDone done) override {
    window_label = window;
    last_save = options;
    pending_path = std::move(done);
  }
  void message(std::string_view window, const MessageDialogOptions& options, ChoiceDone done) override {
    window_label = window;
    last_message = options;
    pending_choice = std::move(done);
  }

  std::string window_label;
  std::optional<OpenDialogOptions> last_open;
  std::optional<SaveDialogOptions> last_save;
  std::optional<MessageDialogOptions> last_message;
  PathsDone pending_paths;
  PathDone pending_path;
  ChoiceDone pending_choice;
};

class FakeLinks : public LinkOpener {
 public:
  Status open(const std::string& uri) override {
    opened.push_back(uri);
    if (refuse) return fail("no handler for " + uri);
    return Done{};
  }
  std::vector<std::string> opened;
  bool refuse = false;
};

class FakeServices : public ShellServices {
 public:
  FakeServices() {
    main.label = "main";
    main.title = "Orvessa";
    main.inner_size = {1600, 1200};
    main.outer_size = {1600, 1262};
    main.inner_position = {10, 72};
    main.outer_position = {10, 10};
    main.scale_factor = 2.0;
    main.visible = main.resizable = main.decorated = main.closable = main.enabled = true;
    main.focused = true;
    main.theme = "dark";
  }
  DialogService& dialogs() override { return fake_dialogs; }
  LinkOpener& links() override { return fake_links; }
  std::string app_name() const override { return "Orvessa"; }
  std::string app_version() const override { return "0.1.0"; }
  std::vector<std::string> window_labels() const override { return {"main"}; }
  std::optional<WindowState> window_state(std::string_view label) const override {
    if (label == "main") return main;
    return std::nullopt;
  }
  Status toggle_maximize(std::string_view label) override {
    toggled.emplace_back(label);
    return Done{};
  }

  FakeDialogs fake_dialogs;
  FakeLinks fake_links;
  WindowState main;
  std::vector<std::string> toggled;
};

// One call and where its answer lands.
struct Answer {
  std::optional<CallReply> reply;
  bool is_value(const nlohmann::json& expected) const {
    return reply && !reply->is_error && nlohmann::json::parse(reply->text) == expected;
  }
  // The error text, or a marker that shows what came instead.
  std::string error() const {
    if (reply && reply->is_error) return reply->text;
    return "<no error: " + (reply ? reply->text : std::string("no answer")) + ">";
  }
};

inline std::shared_ptr<Answer> call(Plugin& plugin, ShellServices& services, std::string command,
                                    nlohmann::json arguments = nlohmann::json::object(), std::string window = "main") {
  auto answer = std::make_shared<Answer>();
  PluginCall plugin_call{std::move(command), std::move(arguments), std::move(window),
                         CallResponder([answer](CallReply reply) { answer->reply = std::move(reply); })};
  plugin.handle(std::move(plugin_call), services);
  return answer;
}

}  // namespace orvessa::fake_shell
