#pragma once
// Reading a plug-in call's named arguments with errors that name the argument and the command,
// and answering a call from a command's result.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "window_shell/plugin.h"

namespace orvessa::plugin_args {

// "missing required argument KEY".
Failure missing_argument(std::string_view key);

// An absent or null member gives nothing; a member of another kind fails.
Result<std::optional<std::string>> optional_text(const nlohmann::json& object, std::string_view key);
Result<std::optional<bool>> optional_flag(const nlohmann::json& object, std::string_view key);
Result<std::string> required_text(const nlohmann::json& object, std::string_view key);
Result<std::vector<std::string>> required_texts(const nlohmann::json& object, std::string_view key);

// The object under `key` (an empty object when absent or null); fails when it is another kind.
Result<nlohmann::json> optional_object(const nlohmann::json& object, std::string_view key);

// Answers the call: the value as JSON, or the failure's text after the call's key, so that every
// error names the command ("plugin:fs|read_file: ...").
void answer(PluginCall& call, std::string_view plugin, const Result<nlohmann::json>& result);

// The failure for a command this shell does not carry out, though a grant may allow it.
Failure not_implemented();

}  // namespace orvessa::plugin_args
