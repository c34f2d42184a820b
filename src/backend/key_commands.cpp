/*
 * Token and key commands: the state helpers take one lock of AppState just long enough to copy a
 * value in or out, and the key steps hand over to the keeper functions when a KeyKeeper is given,
 * which order every store access under key_keeping_lock. Without a keeper the key lives in memory
 * only. Command bodies read their argument, run the matching step and answer JSON text: "null" for
 * the setters, a JSON string for the export.
 */
#include "backend/key_commands.h"

#include <mutex>

#include "backend/argument_reader.h"
#include "backend/json_text.h"
#include "backend/key_text.h"
#include "backend/progress_log.h"

namespace orvessa {

void set_jwt(AppState& state, std::string jwt) {
  std::lock_guard hold(state.token_lock);
  state.token = std::move(jwt);
  print_line("JWT set successfully");
}

Result<std::string> export_encryption_key(AppState& state) {
  std::lock_guard hold(state.encryption_key_lock);
  if (!state.encryption_key) return fail("Encryption key not set");
  return encode_key_text(*state.encryption_key);
}

Status import_encryption_key(AppState& state, std::string_view key_hex) {
  auto decoded = decode_key_text(key_hex);  // before the lock: a bad text never touches the state
  if (!decoded) return fail("Invalid key: " + decoded.error());
  std::lock_guard hold(state.encryption_key_lock);
  state.encryption_key = std::move(decoded).value();
  print_line("Encryption key imported successfully");
  return Done{};
}

// With a keeper the random source goes to the keeper step too, which uses it only when the store
// keeps no key.
Result<Bytes> take_or_make_encryption_key(AppState& state, RandomFill random, KeyKeeper* keeper) {
  if (keeper != nullptr) return take_or_make_kept_encryption_key(state, *keeper, random);
  std::lock_guard hold(state.encryption_key_lock);
  if (!state.encryption_key) {
    // The whole check, draw and store run under one hold of the lock, so two uploads that find no
    // key cannot both make one; the draw fills a local buffer, so the held key is set only after a
    // successful draw.
    Bytes fresh(32);
    auto drawn = random(fresh);
    if (!drawn) return drawn.failure();  // nothing stored: the next upload tries again
    state.encryption_key = std::move(fresh);
    print_line("Generated new encryption key");
  }
  return *state.encryption_key;
}

Result<Bytes> take_encryption_key(AppState& state, KeyKeeper* keeper) {
  // With a keeper the store is asked before "Encryption key not set" is answered.
  if (keeper != nullptr) return take_held_or_kept_encryption_key(state, *keeper);
  std::lock_guard hold(state.encryption_key_lock);
  if (!state.encryption_key) return fail("Encryption key not set");
  return *state.encryption_key;
}

Result<std::string> take_token(AppState& state) {
  std::lock_guard hold(state.token_lock);
  if (!state.token) return fail("JWT not set");
  return *state.token;
}

Result<std::string> set_jwt_command(const CommandCall& call, BackendServices& services) {
  auto jwt = read_text_argument(call, "jwt");
  if (!jwt) return jwt.failure();
  set_jwt(services.state, std::move(jwt).value());
  // "null" is the JSON answer of a command that gives back no value.
  return std::string("null");
}

namespace {

Result<std::string> exported_key_text(BackendServices& services) {
  if (services.key_keeper == nullptr) return export_encryption_key(services.state);
  // When no key is held, the export asks the store as a download does, so it can give the key that
  // a restart would load.
  auto key = take_held_or_kept_encryption_key(services.state, *services.key_keeper);
  if (!key) return key.failure();
  return encode_key_text(key.value());
}

Status import_key_text(BackendServices& services, std::string_view key_hex) {
  if (services.key_keeper == nullptr) return import_encryption_key(services.state, key_hex);
  // Decoded before the keeper is reached, so a bad text never touches the store or the held key.
  auto decoded = decode_key_text(key_hex);
  if (!decoded) return fail("Invalid key: " + decoded.error());
  return import_kept_encryption_key(services.state, *services.key_keeper, std::move(decoded).value());
}

}  // namespace

Result<std::string> export_encryption_key_command(const CommandCall&, BackendServices& services) {
  auto text = exported_key_text(services);
  if (!text) return text.failure();
  // Wrapping the text in a json value makes it a quoted JSON string: key bytes 0xAB 0x01 answer
  // "\"ab01\"".
  return compact_json_text(nlohmann::json(text.value()));
}

Result<std::string> import_encryption_key_command(const CommandCall& call, BackendServices& services) {
  auto key_hex = read_text_argument(call, "keyHex");
  if (!key_hex) return key_hex.failure();
  auto imported = import_key_text(services, key_hex.value());
  if (!imported) return imported.failure();
  return std::string("null");
}

}  // namespace orvessa
