/*
 * Helpers that read typed members of a call's JSON argument object and send a command's outcome
 * back to the page. member treats a non-object, a missing key and a JSON null alike as absent.
 * Each reader therefore has three outcomes: absent, wrong kind, or a value, and every failure text
 * names the key. answer resolves the call with serialised JSON or rejects it with the text after
 * the call's key.
 */
#include "window_shell/plugins/plugin_arguments.h"

#include "window_shell/plugin_key.h"

namespace orvessa::plugin_args {
namespace {

constexpr std::string_view kText = "a text";
constexpr std::string_view kTexts = "a list of texts";

Failure wrong_kind(std::string_view key, std::string_view kind) {
  return fail("invalid argument " + std::string(key) + ": expected " + std::string(kind));
}

// When the arguments are not an object, every key counts as absent, so the required readers report
// a missing argument rather than a wrong kind.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

}  // namespace

Failure missing_argument(std::string_view key) { return fail("missing required argument " + std::string(key)); }

Result<std::optional<std::string>> optional_text(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = member(object, key);
  // Absence is success with an empty optional, so the caller can tell it apart from a failure.
  if (value == nullptr) return std::optional<std::string>{};
  if (!value->is_string()) return wrong_kind(key, kText);
  return std::optional<std::string>{value->get<std::string>()};
}

Result<std::optional<bool>> optional_flag(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = member(object, key);
  if (value == nullptr) return std::optional<bool>{};
  if (!value->is_boolean()) return wrong_kind(key, "true or false");
  return std::optional<bool>{value->get<bool>()};
}

Result<std::string> required_text(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = member(object, key);
  if (value == nullptr) return missing_argument(key);
  if (!value->is_string()) return wrong_kind(key, kText);
  return value->get<std::string>();
}

Result<std::vector<std::string>> required_texts(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = member(object, key);
  if (value == nullptr) return missing_argument(key);
  if (!value->is_array()) return wrong_kind(key, kTexts);
  std::vector<std::string> texts;
  for (const auto& item : *value) {
    // A single non-text item fails the whole list: ["a", 1] fails, while [] gives an empty list.
    if (!item.is_string()) return wrong_kind(key, kTexts);
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

Result<nlohmann::json> optional_object(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = member(object, key);
  // An absent object gives {}, so callers can look up members without checking for null first.
  if (value == nullptr) return nlohmann::json::object();
  if (!value->is_object()) return wrong_kind(key, "an object");
  return *value;
}

void answer(PluginCall& call, std::string_view plugin, const Result<nlohmann::json>& result) {
  if (result.ok()) {
    // The value is sent as serialised JSON text; a null result is sent as "null".
    call.responder.resolve(result.value().dump());
  } else {
    // The rejection text is plugin_key(plugin, command), then ": ", then the failure's own text.
    call.responder.reject(plugin_key(plugin, call.command) + ": " + result.error());
  }
}

Failure not_implemented() { return fail("not implemented by this shell"); }

}  // namespace orvessa::plugin_args
