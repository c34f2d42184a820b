/*
 * Parses the dialog arguments into option structs, shows the dialog through services.dialogs() and
 * answers from the dialog's callback. Every argument is validated before a dialog is asked for, so
 * malformed arguments are answered at once and no dialog appears. The PluginCall moves into a
 * shared_ptr so the callback, which may run later, can still answer it. open and save answer paths
 * or null, message answers null, and ask and confirm answer a boolean.
 */
#include "window_shell/plugins/dialog_plugin.h"

#include <memory>

#include "window_shell/plugins/plugin_arguments.h"

namespace orvessa {
namespace {

using namespace plugin_args;
constexpr std::string_view kName = "dialog";

Result<std::vector<DialogFileFilter>> read_filters(const nlohmann::json& options) {
  // One shared message for every malformed filters value, so the failure does not say which item
  // or member was wrong.
  const auto invalid = [] { return fail("invalid argument filters: expected a list of {name, extensions}"); };
  std::vector<DialogFileFilter> filters;
  // An absent or null "filters" gives an empty list rather than an error.
  if (!options.contains("filters") || options["filters"].is_null()) return filters;
  const nlohmann::json& list = options["filters"];
  if (!list.is_array()) return invalid();
  for (const auto& item : list) {
    auto name = required_text(item, "name");
    auto extensions = required_texts(item, "extensions");
    // Any item that lacks name or extensions, or has the wrong kind, fails the whole list with the
    // generic message instead of the specific failure.
    if (!item.is_object() || !name || !extensions) return invalid();
    filters.push_back({std::move(name).value(), std::move(extensions).value()});
  }
  return filters;
}

// Reads title, defaultPath and filters for both open and save. It writes into `into` only after
// all three succeed, so on failure the target keeps its earlier values.
template <class Options>
Status read_common(const nlohmann::json& options, Options& into) {
  auto title = optional_text(options, "title");
  if (!title) return title.failure();
  auto default_path = optional_text(options, "defaultPath");
  if (!default_path) return default_path.failure();
  auto filters = read_filters(options);
  if (!filters) return filters.failure();
  into.title = std::move(title).value();
  into.default_path = std::move(default_path).value();
  into.filters = std::move(filters).value();
  return Done{};
}

// A Linux path may hold any bytes, and JSON carries only UTF-8: a path that is not valid UTF-8
// is answered as an error that shows it (invalid bytes replaced), never as another path.
Result<nlohmann::json> path_answer(const std::string& path) {
  nlohmann::json text = path;
  // dump() throws type_error for invalid UTF-8 under its default strict handler. The dumped text
  // is thrown away because only that check matters here. The error text is then dumped with the
  // replace handler, so building it cannot throw.
  try {
    (void)text.dump();
  } catch (const nlohmann::json::type_error&) {
    return fail("the chosen path is not valid UTF-8: " +
                text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  return text;
}

// One path, a list (multiple) or null when nothing was chosen.
Result<nlohmann::json> open_answer(const std::optional<std::vector<std::string>>& paths, bool multiple) {
  // A cancelled dialog (no paths) answers null in both modes. In single mode an empty list also
  // answers null, while in multiple mode it answers an empty array.
  if (!paths || (!multiple && paths->empty())) return nlohmann::json(nullptr);
  nlohmann::json texts = nlohmann::json::array();
  for (const std::string& path : *paths) {
    auto text = path_answer(path);
    // Single mode answers the first path alone, so {"/a", "/b"} gives "/a". Multiple mode stops at
    // the first path that is not UTF-8 and answers that error instead of the list.
    if (!text || !multiple) return text;
    texts.push_back(std::move(text).value());
  }
  return texts;
}

// The responder moves into the dialog's callback, which std::function needs to be copyable.
std::shared_ptr<PluginCall> hold(PluginCall& call) { return std::make_shared<PluginCall>(std::move(call)); }

// The "options" object of open: directory, multiple, title, defaultPath, filters
// ([{name, extensions}]). Fails naming a member of the wrong kind.
Result<OpenDialogOptions> read_open_options(const nlohmann::json& options) {
  OpenDialogOptions result;
  auto directory = optional_flag(options, "directory");
  if (!directory) return directory.failure();
  auto multiple = optional_flag(options, "multiple");
  if (!multiple) return multiple.failure();
  // directory and multiple default to false when absent.
  result.directory = directory.value().value_or(false);
  result.multiple = multiple.value().value_or(false);
  if (Status common = read_common(options, result); !common) return common.failure();
  return result;
}

Result<SaveDialogOptions> read_save_options(const nlohmann::json& options) {
  SaveDialogOptions result;
  if (Status common = read_common(options, result); !common) return common.failure();
  return result;
}

// message, title, kind ("info", "warning", "error"), okLabel and cancelLabel.
Result<MessageDialogOptions> read_message_options(const nlohmann::json& arguments, MessageButtons buttons) {
  MessageDialogOptions result;
  result.buttons = buttons;
  auto text = required_text(arguments, "message");
  if (!text) return text.failure();
  result.message = std::move(text).value();
  auto title = optional_text(arguments, "title");
  if (!title) return title.failure();
  auto kind = optional_text(arguments, "kind");
  if (!kind) return kind.failure();
  auto ok_label = optional_text(arguments, "okLabel");
  if (!ok_label) return ok_label.failure();
  auto cancel_label = optional_text(arguments, "cancelLabel");
  if (!cancel_label) return cancel_label.failure();
  result.title = std::move(title).value();
  result.ok_label = std::move(ok_label).value();
  result.cancel_label = std::move(cancel_label).value();
  // An absent kind means "info". Any other text fails; for example, "question" answers the invalid
  // argument error. Title and labels stay empty optionals when they are not given.
  const std::string kind_text = kind.value().value_or("info");
  if (kind_text == "info") {
    result.kind = MessageKind::info;
  } else if (kind_text == "warning") {
    result.kind = MessageKind::warning;
  } else if (kind_text == "error") {
    result.kind = MessageKind::error;
  } else {
    return fail("invalid argument kind: expected \"info\", \"warning\" or \"error\", not \"" + kind_text + "\"");
  }
  return result;
}

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return kName; }
  Status initialise(const PluginSetup&) override { return Done{}; }

  // The three message commands differ only in their buttons. An unknown command answers "no such
  // command" here, not not_implemented() as the core and fs plug-ins do.
  void handle(PluginCall call, ShellServices& services) override {
    if (call.command == "open") return open(call, services);
    if (call.command == "save") return save(call, services);
    if (call.command == "message") return message(call, services, MessageButtons::ok);
    if (call.command == "ask") return message(call, services, MessageButtons::yes_no);
    if (call.command == "confirm") return message(call, services, MessageButtons::ok_cancel);
    answer(call, kName, fail("no such command"));
  }

 private:
  static void open(PluginCall& call, ShellServices& services) {
    auto raw = optional_object(call.arguments, "options");
    // A malformed "options" member becomes a failed Result of the same type, so the check below
    // handles both kinds of failure.
    auto options = raw ? read_open_options(raw.value()) : Result<OpenDialogOptions>(raw.failure());
    if (!options) return answer(call, kName, options.failure());
    // multiple is copied out because the callback must capture it by value; options is a local
    // that goes out of scope when open returns.
    const bool multiple = options.value().multiple;
    // After hold, `call` is moved from, so only `held` may be used from here on, including for the
    // window label.
    auto held = hold(call);
    services.dialogs().open(held->window_label, options.value(),
                            [held, multiple](std::optional<std::vector<std::string>> paths) {
                              answer(*held, kName, open_answer(paths, multiple));
                            });
  }

  static void save(PluginCall& call, ShellServices& services) {
    auto raw = optional_object(call.arguments, "options");
    auto options = raw ? read_save_options(raw.value()) : Result<SaveDialogOptions>(raw.failure());
    if (!options) return answer(call, kName, options.failure());
    auto held = hold(call);
    services.dialogs().save(held->window_label, options.value(), [held](std::optional<std::string> path) {
      // A cancelled save dialog answers null; a chosen path goes through the same UTF-8 check as
      // open.
      answer(*held, kName, path ? path_answer(*path) : nlohmann::json(nullptr));
    });
  }

  static void message(PluginCall& call, ShellServices& services, MessageButtons buttons) {
    auto options = read_message_options(call.arguments, buttons);
    if (!options) return answer(call, kName, options.failure());
    auto held = hold(call);
    services.dialogs().message(held->window_label, options.value(), [held, buttons](bool chosen) {
      // message has only an OK button, so its answer is always null. ask and confirm answer the
      // user's choice.
      answer(*held, kName, buttons == MessageButtons::ok ? nlohmann::json(nullptr) : nlohmann::json(chosen));
    });
  }
};

}  // namespace

PluginPtr make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace orvessa
