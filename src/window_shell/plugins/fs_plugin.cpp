/*
 * Checks fs calls against the path scope but carries none of them out. Resource commands fail on
 * their "rid". Path commands collect their named path arguments, check each one against the scope
 * taken in initialise, and answer not_implemented() only when every path passes. Unknown commands
 * answer not_implemented() too.
 */
#include "window_shell/plugins/fs_plugin.h"

#include <array>
#include <memory>

#include "window_shell/plugins/fs_scope.h"
#include "window_shell/plugins/plugin_arguments.h"

namespace orvessa {
namespace {

using namespace plugin_args;
constexpr std::string_view kName = "fs";

enum class Takes { paths, path_list, resource };

struct FsCommand {
  std::string_view name;
  Takes takes;
  // named_paths skips empty slots. For Takes::path_list, slot 0 names one argument that holds a
  // list of paths.
  std::array<std::string_view, 2> path_arguments;  // unused slots are empty
};

// The array size matches the 24 entries. find_command searches the entries one by one, so their
// alphabetical order is not relied on.
constexpr std::array<FsCommand, 24> kCommands = {{
    {"copy_file", Takes::paths, {"fromPath", "toPath"}},
    {"create", Takes::paths, {"path", {}}},
    {"exists", Takes::paths, {"path", {}}},
    {"fstat", Takes::resource, {}},
    {"ftruncate", Takes::resource, {}},
    {"lstat", Takes::paths, {"path", {}}},
    {"mkdir", Takes::paths, {"path", {}}},
    {"open", Takes::paths, {"path", {}}},
    {"read", Takes::resource, {}},
    {"read_dir", Takes::paths, {"path", {}}},
    {"read_file", Takes::paths, {"path", {}}},
    {"read_text_file", Takes::paths, {"path", {}}},
    {"read_text_file_lines", Takes::paths, {"path", {}}},
    {"read_text_file_lines_next", Takes::resource, {}},
    {"remove", Takes::paths, {"path", {}}},
    {"rename", Takes::paths, {"oldPath", "newPath"}},
    {"seek", Takes::resource, {}},
    {"stat", Takes::paths, {"path", {}}},
    {"truncate", Takes::paths, {"path", {}}},
    {"unwatch", Takes::resource, {}},
    {"watch", Takes::path_list, {"paths", {}}},
    {"write", Takes::resource, {}},
    {"write_file", Takes::paths, {"path", {}}},
    {"write_text_file", Takes::paths, {"path", {}}},
}};

const FsCommand* find_command(std::string_view name) {
  for (const FsCommand& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

Result<std::vector<std::string>> named_paths(const FsCommand& command, const nlohmann::json& arguments) {
  if (command.takes == Takes::path_list) return required_texts(arguments, command.path_arguments[0]);
  std::vector<std::string> paths;
  for (const std::string_view argument : command.path_arguments) {
    if (argument.empty()) continue;
    // The first missing or malformed argument fails the call; for example, rename with only
    // "oldPath" fails on "newPath".
    auto path = required_text(arguments, argument);
    if (!path) return path.failure();
    paths.push_back(std::move(path).value());
  }
  return paths;
}

class FsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return kName; }
  Status initialise(const PluginSetup& setup) override {
    // The scope is taken once, at set-up, from the global scope the grants hold for "fs".
    scope_ = fs_scope_from(setup.global_scope);
    return Done{};
  }

  void handle(PluginCall call, ShellServices&) override { answer(call, kName, run(call)); }

 private:
  Result<nlohmann::json> run(const PluginCall& call) const {
    const FsCommand* command = find_command(call.command);
    if (command == nullptr) return not_implemented();
    if (command->takes == Takes::resource) {
      // "rid" must be a whole number. No resource is ever opened here, so any such rid fails; for
      // example, {"rid": 3} answers "unknown resource id 3".
      const bool has_rid =
          call.arguments.is_object() && call.arguments.contains("rid") && call.arguments["rid"].is_number_integer();
      if (!has_rid) return missing_argument("rid");
      return fail("unknown resource id " + call.arguments["rid"].dump());
    }
    auto paths = named_paths(*command, call.arguments);
    if (!paths) return paths.failure();
    // Paths are checked in argument order, and the first refused path's failure is the answer.
    // copy_file and rename therefore need both of their paths to pass.
    for (const std::string& path : paths.value()) {
      if (Status allowed = check_fs_path(scope_, path); !allowed) return allowed.failure();
    }
    // Only reachable through a grant with a path scope, which this build has none of.
    return not_implemented();
  }

  FsScope scope_;  // from the grants, taken when the plug-in is set up
};

}  // namespace

PluginPtr make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace orvessa
