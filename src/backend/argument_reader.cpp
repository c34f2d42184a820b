/*
 * Reads typed arguments from a command call whose arguments hold either JSON or a bytes payload.
 * The two required readers share find_argument, which gives a pointer into the call's JSON object.
 * They then check the value's shape and wrap any error with the key and the command's name. The
 * optional listed-file reader looks the key up itself, so that a bytes payload or an absent key
 * counts as not given rather than as an error.
 */
#include "backend/argument_reader.h"

#include <variant>

#include "backend/json_text.h"

namespace orvessa {
namespace {

Failure wrapped(const CommandCall& call, std::string_view key, const std::string& reason) {
  return fail("invalid args `" + std::string(key) + "` for command `" + call.command + "`: " + reason);
}

// The member under key, or the wrapped error for a bytes payload or a missing key.
Result<const nlohmann::json*> find_argument(const CommandCall& call, std::string_view key) {
  const auto* json = std::get_if<nlohmann::json>(&call.arguments);
  const auto refused = [&](std::string_view why) {
    return wrapped(call, key, "command " + call.command + " " + std::string(why));
  };
  if (json == nullptr) {
    return refused("expected a value for key " + std::string(key) + " but the IPC call used a bytes payload");
  }
  if (json->is_object()) {
    const auto found = json->find(key);
    // The pointer points into call.arguments, so it is valid only while the call lives and is not
    // changed.
    if (found != json->end()) return &*found;
  }
  // A JSON value that is not an object ends here too, reported as a missing key.
  return refused("missing required key " + std::string(key));
}

}  // namespace

Result<std::string> read_text_argument(const CommandCall& call, std::string_view key) {
  auto found = find_argument(call, key);
  if (!found) return found.failure();
  const nlohmann::json& value = *found.value();
  if (!value.is_string()) {
    return wrapped(call, key, invalid_type_text(value, "a string"));
  }
  return value.get<std::string>();
}

Result<PinataFile> read_pinata_file_argument(const CommandCall& call, std::string_view key) {
  auto found = find_argument(call, key);
  if (!found) return found.failure();
  auto file = read_pinata_file(*found.value());
  if (!file) return wrapped(call, key, file.error());
  return file;
}

Result<ListedFileArgument> read_optional_listed_file_argument(const CommandCall& call, std::string_view key) {
  const auto* json = std::get_if<nlohmann::json>(&call.arguments);
  // A bytes payload, a non-object value and an absent key all give `given` false with no error,
  // where the required readers would fail.
  if (json == nullptr || !json->is_object() || !json->contains(key)) return ListedFileArgument{};
  const nlohmann::json& value = json->at(key);
  if (value.is_null()) return ListedFileArgument{true, std::nullopt};
  auto file = read_listed_file(value);
  if (!file) return wrapped(call, key, file.error());
  return ListedFileArgument{true, file.value()};
}

}  // namespace orvessa
